#pragma once
// The lobby: the logged-on user (face, nickname, three balances), the paged room list and
// the row of buttons. The login scene pushes it; entering a room (a tap or quick start)
// stores g_GlobalUnits.current_server and pushes the game room scene on top of it; the
// back key and the return button pop it back to the login scene.
//
// The account dialogs and the tool-server session are AccountServices'; the game room scene
// is made by the factory the lobby is built with.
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

class RoomListView;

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
