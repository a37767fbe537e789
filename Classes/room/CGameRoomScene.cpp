/*
 * Puts a room session on screen: the session base decides what happens, and the overrides here
 * carry it out with engine nodes, timers and message boxes. Building the scene only lays out the
 * background and the hidden match widgets; the connection starts on the first OnEnter. Match and
 * private-table records are passed on to free functions. The table view comes from the factory
 * given at creation and is tracked by its frame, the handle the session uses for it.
 */
#include "Classes/room/CGameRoomScene.h"

#include "Classes/room/MatchWidgets.h"
#include "Classes/room/PrivateTableRecords.h"
#include "Classes/room/PrivateTables.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/DeferredDelete.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Log.h"
#include "engine/ui/Menu.h"
#include "engine/ui/SystemMessageBox.h"

namespace {

// Each timer has its own key, so stopping the heartbeat leaves the server loop running and the
// other way round.
constexpr const char* kLoopKey = "GameServerLoop";
constexpr const char* kHeartbeatKey = "HeartBeatTime";
constexpr int kGameViewZ = 10;

}  // namespace

// Returns true for records it ignores as well; a false result can come only from the two handlers.
bool CGameRoomScene::OnRoomRecord(CMD_Command command, const void* data, std::uint16_t size) {
  // The handlers may remove children of the room.
  eng::Ref<eng::Node> keep(this);
  switch (command.main_cmd) {
    case MDM_GR_USER:
      // The session only hands over the private-table rows; any other sub is not ours.
      if (command.sub_cmd != SUB_GR_CREATE_TABLE_INFO) return true;
      return ::OnSocketSubLoadCreateRoom(*this, data, size);
    case MDM_GR_MATCH:
      return ::OnSocketMainMatch(*this, command.sub_cmd, data, size);
    default:
      return true;
  }
}

eng::Scene* CGameRoomScene::scene(GameViewFactory view) {
  eng::Scene* s = eng::Scene::Create();
  CGameRoomScene* room = create(std::move(view));
  if (room == nullptr) return nullptr;
  // PopRoomScene compares the running scene with the room's parent, so the room must be a direct
  // child of the scene.
  s->AddChild(room);
  return s;
}

CGameRoomScene* CGameRoomScene::create(GameViewFactory view) {
  auto* room = eng::MakeAutoreleased<CGameRoomScene>();
  room->view_factory_ = std::move(view);
  return room->init() ? room : nullptr;
}

bool CGameRoomScene::init() {
  const eng::Size px = eng::Director::Shared().WinSizeInPixels();
  const CGlobalScreen::Layout layout =
      CGlobalScreen::LayoutFor(static_cast<int>(px.width), static_cast<int>(px.height));
  screen_offset_x = layout.offset_x;
  screen_offset_y = layout.offset_y;

  eng::Sprite* background = eng::Sprite::Create("Defaultlandscape.png");
  // The match widgets hang on the background, so without it init fails, and create and scene
  // return null.
  if (background == nullptr) {
    ENG_LOGE("room: no background picture");
    return false;
  }
  background->SetPosition(px.width / 2, px.height / 2);
  background->SetScale(layout.scale_x, layout.scale_y);
  AddChild(background, 0, kTagBackground);
  BuildMatchWidgets(background);
  SetBackKeyEnabled(true);
  return true;
}

void CGameRoomScene::OnEnter() {
  eng::Layer::OnEnter();
  // Connect only once the room is on screen: a failed connect then pops this room.
  if (!connected_once_) {
    // Raised before the call, so an OnEnter that runs again, even during the connect, does not
    // start a second one.
    connected_once_ = true;
    ConnectGameServer();
  }
}

// Places the widgets in the background's own coordinates, so they follow its scale. Positions are
// design values times prox: with prox 1.5 the first rank label sits at (450, 780). A proportion of
// 0 or less falls back to 1, which keeps the widgets from collapsing onto the origin. The label
// and button members are plain pointers to nodes in the background's tree.
void CGameRoomScene::BuildMatchWidgets(eng::Sprite* background) {
  float prox = CGlobalScreen::getProportionX(0);
  if (prox <= 0) prox = 1;
  const float rows[4] = {520, 470, 420, 370};
  for (int i = 0; i < 4; ++i) {
    rank_labels_[i] =
        eng::Label::Create("", "simhei", 24, {150, 50}, eng::HAlign::Right, eng::VAlign::Center);
    rank_labels_[i]->SetPosition(300 * prox, rows[i] * prox);
    rank_labels_[i]->SetVisible(false);
    background->AddChild(rank_labels_[i]);
    name_labels_[i] =
        eng::Label::Create("", "simhei", 24, {180, 50}, eng::HAlign::Left, eng::VAlign::Center);
    name_labels_[i]->SetPosition(480 * prox, rows[i] * prox);
    name_labels_[i]->SetVisible(false);
    background->AddChild(name_labels_[i]);
  }
  status_label_ =
      eng::Label::Create("", "simhei", 24, {350, 50}, eng::HAlign::Center, eng::VAlign::Center);
  status_label_->SetPosition(480 * prox, 150 * prox);
  status_label_->SetVisible(false);
  background->AddChild(status_label_);

  return_button_ = eng::MenuItemImage::Create("btReturnMatchNor.png", "btReturnMatchSel.png",
                                              [this](eng::Node* n) { menuReturnMatch(n); });
  signup_button_ = eng::MenuItemImage::Create("btSigupMatchNor.png", "btSigupMatchSel.png",
                                              [this](eng::Node* n) { menuSignupMatch(n); });
  quit_button_ = eng::MenuItemImage::Create("btQuitMatchNor.png", "btQuitMatchSel.png",
                                            [this](eng::Node* n) { menuQuiteMatch(n); });
  eng::Menu* menu = eng::Menu::Create();
  menu->SetPosition(0, 0);
  if (return_button_ != nullptr) {
    const eng::Size s = return_button_->ContentSize();
    return_button_->SetPosition((480 + 10) * prox + s.width / 2, 320 * prox - s.height / 2);
    return_button_->SetVisible(false);
    menu->AddChild(return_button_);
  }
  // Both buttons use the same anchor point because UpdateMatchButtons shows one and hides the
  // other. With prox 1 and a width of 100 their x is 470 - 50 = 420, while the return button's is
  // 490 + 50 = 540.
  for (eng::MenuItem* b : {signup_button_, quit_button_}) {
    if (b == nullptr) continue;
    const eng::Size s = b->ContentSize();
    b->SetPosition((480 - 10) * prox - s.width / 2, 320 * prox - s.height / 2);
    b->SetVisible(false);
    menu->AddChild(b);
  }
  background->AddChild(menu, kTagMatchMenu, kTagMatchMenu);
}

eng::Label* CGameRoomScene::GetMatchRankLabel(int row) const {
  return row >= 0 && row < 4 ? rank_labels_[row] : nullptr;
}

eng::Label* CGameRoomScene::GetMatchNameLabel(int row) const {
  return row >= 0 && row < 4 ? name_labels_[row] : nullptr;
}

bool CGameRoomScene::GameViewShown() const {
  const eng::Node* view = GetGameViewNode();
  return view != nullptr && view->IsVisible();
}

// game_view takes precedence over game_frame. A null frame finds nothing, because CreateGameView
// never stores one, so the result is null before a view exists.
eng::Node* CGameRoomScene::GetGameViewNode() const {
  CGameFrame* frame = game_view != nullptr ? game_view : game_frame;
  auto it = view_nodes_.find(frame);
  return it != view_nodes_.end() ? it->second.get() : nullptr;
}

// Only sends the request; the buttons do not change here but when UpdateMatchButtons is called.
void CGameRoomScene::menuSignupMatch(eng::Node*) {
  if (GameViewShown() || room_socket == nullptr) return;
  room_socket->SendData(MDM_GR_MATCH_REQUEST, 600);
}

void CGameRoomScene::menuQuiteMatch(eng::Node*) {
  if (GameViewShown() || room_socket == nullptr) return;
  room_socket->SendData(MDM_GR_MATCH_REQUEST, 601);
}

void CGameRoomScene::menuReturnMatch(eng::Node*) {
  if (GameViewShown()) return;
  CloseGameClient();
}

// Goes through menuReturnMatch and so shares its guard: while the table view is visible, the back
// key does nothing.
void CGameRoomScene::OnBackKey() {
  if (GetRoomGenre() == ROOM_GENRE_MATCH) menuReturnMatch(nullptr);
}

void CGameRoomScene::UpdateMatchButtons(bool signed_up) {
  if (signup_button_ != nullptr) signup_button_->SetVisible(!signed_up);
  if (quit_button_ != nullptr) quit_button_->SetVisible(signed_up);
}

void CGameRoomScene::ShowMatchReturnButton() {
  if (return_button_ != nullptr) return_button_->SetVisible(true);
}

void CGameRoomScene::ShowMessage(const std::string& utf8_text) {
  eng::ShowMessageBox(utf8_text, "提示");
}

// Compares against the parent scene because the director runs scenes, while the room is a layer
// inside one.
void CGameRoomScene::PopRoomScene() {
  eng::Director& director = eng::Director::Shared();
  // Only ever the room itself: a room that is not on top pops nothing else.
  if (Parent() == nullptr || director.RunningScene() != Parent()) {
    ENG_LOGW("room: not the running scene, nothing popped");
    return;
  }
  director.PopScene();
}

void CGameRoomScene::ScheduleLoop(bool run) {
  if (run) {
    Schedule(kLoopKey, [this](float dt) { GameServerLoop(dt); });
  } else {
    Unschedule(kLoopKey);
  }
}

void CGameRoomScene::ScheduleHeartbeat(float seconds) {
  Schedule(
      kHeartbeatKey, [this](float dt) { HeartBeatTime(dt); }, seconds);
}

void CGameRoomScene::UnscheduleHeartbeat() {
  Unschedule(kHeartbeatKey);
}

// Returns null when there is no factory or it delivers only one of the two pointers; nothing is
// added to the room then. The map is keyed by frame because DestroyGameView gets only the frame,
// and its Ref holds the node.
CGameFrame* CGameRoomScene::CreateGameView() {
  if (!view_factory_) {
    ENG_LOGE("room: no table view to make; game messages stay held");
    return nullptr;
  }
  GameViewParts parts = view_factory_(*this);
  if (parts.node == nullptr || parts.frame == nullptr) {
    ENG_LOGE("room: the table view could not be made");
    return nullptr;
  }
  AddChild(parts.node, kGameViewZ, ROOM_TAG_GAME_VIEW);
  view_nodes_[parts.frame] = parts.node;
  return parts.frame;
}

void CGameRoomScene::DestroyGameView(CGameFrame* view) {
  auto it = view_nodes_.find(view);
  if (it == view_nodes_.end()) return;
  eng::Node* node = it->second.get();
  // The entry goes at once, so GetGameViewNode and GameViewShown stop finding the view even while
  // the node still waits for its removal.
  view_nodes_.erase(it);
  // The view may be inside its own record handler: it goes at the next fixed point.
  if (node->Parent() == this) RemoveLater(node);
}

void CGameRoomScene::OpenPrivateTables() {
  // A reconnect finishes the logon again: the window that is open stays the only one, and
  // the list it shows belongs to the old connection.
  if (GetChildByTag(ROOM_TAG_PRIVATE_TABLES) != nullptr) {
    // With an exit already requested, no new list is asked for, but the open window still prevents
    // a second one.
    if (!IsExitRequested()) SendRequestCreateTableList(*this);
    return;
  }
  OpenPrivateTableWindow(*this);
}

// Finds the window by its tag, so calling this with no window open does nothing.
void CGameRoomScene::RemovePrivateTableWindow() {
  if (GetChildByTag(ROOM_TAG_PRIVATE_TABLES) != nullptr) RemoveChildByTag(ROOM_TAG_PRIVATE_TABLES);
}
