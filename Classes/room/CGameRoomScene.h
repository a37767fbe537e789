#pragma once
// CGameRoomScene: the scene of one room server. A full-screen layer (not scaled
// itself: only its background is, since the table view scales itself) that runs a
// CRoomSession. It connects when it first enters the screen, so a failed connect pops
// the room itself, never the scene below it.
//
//   eng::Director::Shared().PushScene(CGameRoomScene::scene());  // current_server set
//
// The table view is made through the game-view factory (the table view registers
// it); without one, game messages stay held and no view is shown.
#include <cstdint>
#include <functional>
#include <map>

#include "Classes/room/RoomSession.h"
#include "engine/base/Object.h"
#include "engine/core/Layer.h"

namespace eng {
class Label;
class Menu;
class MenuItem;
class Scene;
class Sprite;
}  // namespace eng

class CGameRoomScene;

// The table view: one object that is an engine node (added to the room) and its CGameFrame.
struct GameViewParts {
  eng::Node* node = nullptr;
  CGameFrame* frame = nullptr;
};
using GameViewFactory = std::function<GameViewParts(CGameRoomScene& room)>;
// Opens the private-table window (a child with tag 108) and asks for the table list.
using PrivateTableOpener = std::function<void(CGameRoomScene& room)>;
// Logon finished again with the window still open (a reconnect): asks for the list again.
using PrivateTableRefresher = std::function<void(CGameRoomScene& room)>;
// A room record the session leaves to others: private-table rows (main 2, sub 308) and
// match records (main 7). The handler checks the record's size; false refuses it.
using RoomRecordHandler = std::function<bool(CGameRoomScene& room, CMD_Command command,
                                             const void* data, std::uint16_t size)>;

class CGameRoomScene : public eng::Layer, public CRoomSession {
 public:
  ENG_CREATABLE;
  static constexpr int kTagBackground = 1;
  static constexpr int kTagMatchMenu = 3;

  // A new scene holding a new room layer; null when the layer cannot be made.
  static eng::Scene* scene();
  // A new, initialized room layer (autoreleased); null when initialization fails.
  static CGameRoomScene* create();

  // Process-wide; replaces the previous factory. An empty one removes it.
  static void SetGameViewFactory(GameViewFactory factory);
  // Registers View::create() (an engine node deriving from CGameFrame).
  template <class View>
  static void UseGameView() {
    SetGameViewFactory([](CGameRoomScene&) {
      View* view = View::create();
      return GameViewParts{view, view};
    });
  }

  // Process-wide, like the view factory; the private-table work registers them.
  static void SetPrivateTableOpener(PrivateTableOpener opener);
  static void SetPrivateTableRefresher(PrivateTableRefresher refresher);
  // Process-wide, one per main command (2 or 7); an empty one removes it. Records without
  // a handler are taken and ignored.
  static void SetRecordHandler(std::uint16_t main_cmd, RoomRecordHandler handler);

  void OnEnter() override;
  // In a match room the back key does what the return button does; elsewhere nothing.
  void OnBackKey() override;

  float GetScreenOffsetX() const { return screen_offset_x; }
  float GetScreenOffsetY() const { return screen_offset_y; }
  eng::Node* GetGameViewNode() const;

  // The match widgets' labels (hidden until a match record shows them); row 0..3, null
  // outside that range.
  eng::Label* GetMatchRankLabel(int row) const;
  eng::Label* GetMatchNameLabel(int row) const;
  eng::Label* GetMatchStatusLabel() const { return status_label_; }

  // Match buttons (shown in match rooms only; inert while the table view is shown).
  void menuSignupMatch(eng::Node* sender);
  void menuQuiteMatch(eng::Node* sender);
  void menuReturnMatch(eng::Node* sender);

 protected:
  CGameRoomScene() = default;
  bool init();

  void ShowMessage(const std::string& utf8_text) override;
  void PopRoomScene() override;
  void ScheduleLoop(bool run) override;
  void ScheduleHeartbeat(float seconds) override;
  void UnscheduleHeartbeat() override;
  CGameFrame* CreateGameView() override;
  void DestroyGameView(CGameFrame* view) override;
  void OpenPrivateTables() override;
  bool OnRoomRecord(CMD_Command command, const void* data, std::uint16_t size) override;
  void RemovePrivateTableWindow() override;
  void UpdateMatchButtons(bool signed_up) override;
  void ShowMatchReturnButton() override;

 private:
  void BuildMatchWidgets(eng::Sprite* background);
  bool GameViewShown() const;

  bool connected_once_ = false;
  // The views this room made, by their frame.
  std::map<CGameFrame*, eng::Ref<eng::Node>> view_nodes_;
  eng::Label* rank_labels_[4] = {};
  eng::Label* name_labels_[4] = {};
  eng::Label* status_label_ = nullptr;
  eng::MenuItem* return_button_ = nullptr;
  eng::MenuItem* signup_button_ = nullptr;
  eng::MenuItem* quit_button_ = nullptr;
};
