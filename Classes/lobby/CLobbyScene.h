#pragma once
// The lobby: the logged-on user (face, nickname, three balances), the paged room list and
// the row of buttons. The login scene pushes it; entering a room (a tap or quick start)
// stores g_GlobalUnits.current_server and pushes the game room scene on top of it; the
// back key and the return button pop it back to the login scene.
//
// The account dialogs and the tool-server session come from other libraries: they plug
// in through LobbyServices (process-wide, set once at start-up); the game room scene is
// made by the factory the lobby is built with. A dialog whose factory
// is not set (or returns null) is not opened.
#include <cstdint>
#include <functional>

#include "Classes/net/ClientTcpSocket.h"
#include "Classes/ui/DialogInterfaces.h"
#include "engine/core/Layer.h"

namespace eng {
class CharAtlas;
class Label;
class Scene;
class Sprite;
}  // namespace eng

class CLobbyScene;
class RoomListView;

// Each factory builds a new dialog (autoreleased) with the lobby as its listener, or null.
struct LobbyServices {
  using DialogFactory = std::function<eng::Node*(CLobbyScene& lobby)>;
  DialogFactory user_info;         // UserInfoLayer (face button)
  DialogFactory shop;              // GameShopLayer (shop and the three add buttons)
  DialogFactory rank;              // GameRankLayer, tag 15
  DialogFactory bank;              // BankLayer, tag 16
  DialogFactory modify;            // ModifyLayer, tag 101 (menuUserInfoModify)
  DialogFactory modify_user_info;  // ModifyUserInfoLayer, tag 101 (ShowModifyUserInfoLayer)
  DialogFactory tip_modify;        // TipModifyLayer (entering with show_modify_tip set)
  // After the bank dialog was added, with a user logged on: SetUserScoreInfo(gold, deposit).
  std::function<void(eng::Node* bank, int32_t gold, int32_t deposit)> set_bank_score;
  // The tool-server session: the rank request, and a hook
  // run once the lobby is built (to attach the session to the layer).
  std::function<void(CLobbyScene& lobby)> send_request_rank;
  std::function<void(CLobbyScene& lobby)> built;
};

class CLobbyScene : public eng::Layer,
                    public InterfaceBackTouchable,
                    public ClientTcpSocketDelegate {
 public:
  ENG_CREATABLE;
  static constexpr int kTagRankDialog = 15;
  static constexpr int kTagBankDialog = 16;
  static constexpr int kTagModifyDialog = 101;
  static constexpr int kDialogDepth = 1;
  // Nodes, for tests and screenshots.
  static constexpr int kTagBackground = 1;
  static constexpr int kTagRoomListBack = 2;  // child of the background
  static constexpr int kTagMenu = 3;          // child of the background
  static constexpr int kTagRoomList = 4;      // child of the room-list backdrop
  enum ButtonTag {
    kButtonFace = 1,
    kButtonReturn,
    kButtonAddScore,
    kButtonAddIngot1,
    kButtonAddIngot2,
    kButtonRank,
    kButtonQuickStart,
    kButtonBank,
    kButtonShop,
    kButtonQuestion
  };

  static void SetServices(LobbyServices services);
  static const LobbyServices& Services();
  // Makes the game room scene entering a room pushes (app/ passes it in).
  using RoomFactory = std::function<eng::Scene*()>;

  // A new scene holding a new lobby layer; null when the lobby cannot be built.
  static eng::Scene* scene(RoomFactory room);
  static CLobbyScene* create(RoomFactory room);
  // Ends the sound engine.
  ~CLobbyScene() override;

  void DrawUserInfo();
  void OnEnterRoom(int index);
  void menuQuickStart(eng::Node* sender);
  void menuUserInfoCenter(eng::Node* sender);
  void menuShop(eng::Node* sender);
  void menuAddScore(eng::Node* sender);
  void menuAddIngot(eng::Node* sender);
  void menuBank(eng::Node* sender);
  void menuGamePhb(eng::Node* sender);
  void menuUserInfoModify(eng::Node* sender);
  void ShowModifyUserInfoLayer();
  void menuReturn(eng::Node* sender);
  void menuQuestion(eng::Node* sender) {}
  void SendRequestRank();

  void NagetiveNowMainView(bool enable, bool other) override;
  // Replies of the tool server reach the session of the lobby services, not the lobby.
  bool OnSocketRead(CMD_Command command, void* data, uint16_t size) override { return true; }

  void OnEnter() override;
  void OnBackKey() override;

  float scene_scale_x() const { return scene_scale_x_; }
  float scene_scale_y() const { return scene_scale_y_; }
  float offset_x() const { return offset_x_; }
  float offset_y() const { return offset_y_; }
  eng::Label* nickname_label() const { return nickname_label_; }
  eng::CharAtlas* gold_label() const { return gold_label_; }
  eng::CharAtlas* balance_label() const { return balance_label_; }
  eng::CharAtlas* tickets_label() const { return tickets_label_; }
  eng::Sprite* wan_mark() const { return wan_mark_; }
  RoomListView* room_list() const { return room_list_; }

 protected:
  CLobbyScene() = default;
  bool init();

 private:
  // Creates the dialog, places it at (-offset_x, -offset_y) and adds it; null if none.
  eng::Node* OpenDialog(const LobbyServices::DialogFactory& factory, int tag);
  void PushRoom();

  RoomFactory room_factory_;

  float scene_scale_x_ = 1, scene_scale_y_ = 1;
  float offset_x_ = 0, offset_y_ = 0;
  eng::Label* nickname_label_ = nullptr;
  eng::CharAtlas* gold_label_ = nullptr;
  eng::CharAtlas* balance_label_ = nullptr;
  eng::CharAtlas* tickets_label_ = nullptr;
  eng::Sprite* wan_mark_ = nullptr;
  RoomListView* room_list_ = nullptr;
};
