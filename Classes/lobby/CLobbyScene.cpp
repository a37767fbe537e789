/*
 * Builds the lobby screen, keeps its balance display current and turns button presses into dialogs
 * or a pushed room scene. init lays everything out from the screen proportions and the shared
 * g_GlobalUnits, and last attaches the tool-server session, whose redraw callback is DrawUserInfo.
 * A tap in the room list and quick start both pick a server entry and store it in current_server
 * before calling PushRoom. The account buttons pass straight to AccountServices with this layer as
 * the parent of the dialogs. OnEnter redraws the balances and handles a pending return to a room.
 */
#include "Classes/lobby/CLobbyScene.h"

#include <cinttypes>
#include <cstdio>

#include "Classes/lobby/AccountServices.h"
#include "Classes/lobby/RoomListView.h"
#include "Classes/lobby/ToolServerSession.h"
#include "Classes/login/LoginScene.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "Classes/shell/ListItem.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Audio.h"
#include "engine/services/Log.h"
#include "engine/ui/Menu.h"
#include "engine/ui/SystemMessageBox.h"

namespace {

// Room types a tap may enter; other types get a message box instead. Quick start is narrower and
// takes type 2 only.
bool EnterableType(uint16_t type) {
  return type == 2 || type == 4 || type == 256;
}

}  // namespace

eng::Scene* CLobbyScene::scene(RoomFactory room) {
  CLobbyScene* layer = create(std::move(room));
  if (layer == nullptr) return nullptr;
  eng::Scene* s = eng::Scene::Create();
  s->AddChild(layer);
  return s;
}

CLobbyScene* CLobbyScene::create(RoomFactory room) {
  auto* layer = eng::MakeAutoreleased<CLobbyScene>();
  layer->room_factory_ = std::move(room);
  return layer->init() ? layer : nullptr;
}

// The sound engine is shared, so ending it here affects the whole program; the init of a later
// lobby opens it again.
CLobbyScene::~CLobbyScene() {
  eng::Audio::Shared().End();
}

bool CLobbyScene::init() {
  int wid = CGlobalScreen::getPicScreenWidth(0);
  int hei = CGlobalScreen::getPicScreenHeight(0);
  // Guards the divisions below: without a usable picture size the scale would divide by zero or
  // turn negative, so the design size takes its place.
  if (wid <= 0 || hei <= 0) {
    wid = CGlobalScreen::kDesignWidth;
    hei = CGlobalScreen::kDesignHeight;
  }
  const float prox = CGlobalScreen::getProportionX(0) > 0 ? CGlobalScreen::getProportionX(0) : 1;
  const float proy = CGlobalScreen::getProportionY(0) > 0 ? CGlobalScreen::getProportionY(0) : 1;
  const eng::Size px = eng::Director::Shared().WinSizeInPixels();
  // Scale and offset come from the same two sizes. With a 960-wide picture on a 1920-pixel window
  // the scale is 2 and offset_x_ is (960 - 1920) * 0.5 = -480.
  scene_scale_x_ = px.width / wid;
  scene_scale_y_ = px.height / hei;
  offset_x_ = (wid - px.width) * 0.5f;
  offset_y_ = (hei - px.height) * 0.5f;
  SetScale(scene_scale_x_, scene_scale_y_);

  eng::Sprite* bg = eng::Sprite::Create("bg.png");
  if (bg == nullptr) return false;
  bg->SetPosition(wid / 2 - offset_x_, hei / 2 - offset_y_);
  AddChild(bg, 0, kTagBackground);

  eng::Sprite* list_back = eng::Sprite::Create("RoomListBk.png");
  eng::Sprite* user_back = eng::Sprite::Create("UserInfobg.png");
  eng::Sprite* score_back = eng::Sprite::Create("UserScoreInfobg.png");
  if (!list_back || !user_back || !score_back) return false;
  list_back->SetPosition(480 * prox, (list_back->ContentSize().height / 2 + 38) * prox);
  bg->AddChild(list_back, 1, kTagRoomListBack);
  user_back->SetPosition(user_back->ContentSize().width / 2 + 80,
                         hei - 17 - user_back->ContentSize().height / 2);
  bg->AddChild(user_back, 1);
  score_back->SetPosition(wid - 80 - score_back->ContentSize().width / 2,
                          hei - 18 - score_back->ContentSize().height / 2);
  bg->AddChild(score_back, 1);

  nickname_label_ =
      eng::Label::Create("", "simhei", 24, {125, 50}, eng::HAlign::Left, eng::VAlign::Center);
  nickname_label_->SetColor({255, 255, 255});
  nickname_label_->SetPosition(130 * prox, user_back->ContentSize().height / 2 * prox);
  user_back->AddChild(nickname_label_);

  const float score_y = score_back->ContentSize().height / 2 - 11;
  gold_label_ = eng::CharAtlas::Create("", "ScoreNum.png", 19, 22, "0123456789-");
  balance_label_ = eng::CharAtlas::Create("", "ScoreNum.png", 19, 22, "0123456789-");
  tickets_label_ = eng::CharAtlas::Create("", "ScoreNum.png", 19, 22, "0123456789-");
  wan_mark_ = eng::Sprite::Create("wan.png");
  if (!gold_label_ || !balance_label_ || !tickets_label_ || !wan_mark_) return false;
  gold_label_->SetPosition(40, score_y);
  balance_label_->SetPosition(245, score_y);
  tickets_label_->SetPosition(425, score_y);
  wan_mark_->SetPosition(142, score_back->ContentSize().height / 2);
  wan_mark_->SetVisible(false);
  score_back->AddChild(gold_label_);
  score_back->AddChild(balance_label_);
  score_back->AddChild(tickets_label_);
  score_back->AddChild(wan_mark_);

  eng::Menu* menu = eng::Menu::Create();
  menu->SetPosition(0, 0);
  bool ok = true;
  // Builds one button and binds it to a member function. A missing picture clears ok rather than
  // leaving init, so callers that adjust the item test it for null, and the single check after the
  // last button rejects the lobby.
  auto add = [&](const char* normal, const char* selected, int tag, float x, float y,
                 void (CLobbyScene::*method)(eng::Node*)) -> eng::MenuItemImage* {
    eng::MenuItemImage* item = eng::MenuItemImage::Create(
        normal, selected, [this, method](eng::Node* s) { (this->*method)(s); });
    if (item == nullptr) {
      ok = false;
      return nullptr;
    }
    item->SetPosition(x * prox, y * proy);
    menu->AddChild(item, 0, tag);
    return item;
  };
  // With nobody logged on the first face is used; for a logged-on user any gender value other than
  // 1 gives the second.
  const char* face =
      g_GlobalUnits.user_id != 0 && g_GlobalUnits.gender != 1 ? "UserFace_2.png" : "UserFace_1.png";
  if (auto* item = add(face, face, kButtonFace, 108, 594, &CLobbyScene::menuUserInfoCenter))
    item->SetScale(1.4f);
  // Added at 0,0 first because its place depends on its own picture size. A picture 50 high gives
  // y = 640 - 25 - 15 = 600 before scaling.
  if (auto* item = add("btReturn_Nor.png", "btReturn_Sel.png", kButtonReturn, 0, 0,
                       &CLobbyScene::menuReturn)) {
    const eng::Size s = item->ContentSize();
    item->SetPosition((s.width / 2 + 10) * prox, (640 - s.height / 2 - 15) * proy);
  }
  add("btAdd.png", "btAddSel.png", kButtonAddScore, 480, 596, &CLobbyScene::menuAddScore);
  add("btAdd.png", "btAddSel.png", kButtonAddIngot1, 675, 596, &CLobbyScene::menuAddIngot);
  add("btAdd.png", "btAddSel.png", kButtonAddIngot2, 860, 596, &CLobbyScene::menuAddIngot);
  add("btPHBNor.png", "btPHBSel.png", kButtonRank, 920, 600, &CLobbyScene::menuGamePhb);
  add("btQuickStart_Nor.png", "btQuickStart_Sel.png", kButtonQuickStart, 480, 104,
      &CLobbyScene::menuQuickStart);
  add("btBankNor.png", "btBankSel.png", kButtonBank, 900, 35, &CLobbyScene::menuBank);
  // Hidden but still built, so a missing picture still fails init. The shop stays reachable
  // through the add buttons, which call menuShop.
  if (auto* item =
          add("btShop_Nor.png", "btShop_Sel.png", kButtonShop, 160, 88, &CLobbyScene::menuShop))
    item->SetVisible(false);
  if (auto* item = add("btQuestion_Nor.png", "btQuestion_Sel.png", kButtonQuestion, 800, 88,
                       &CLobbyScene::menuQuestion))
    item->SetVisible(false);
  if (!ok) return false;
  bg->AddChild(menu, 2, kTagMenu);

  const size_t rooms = g_GlobalUnits.server_list.GetServerCount();
  // With no servers room_list_ stays null, so users of room_list() must allow for that.
  if (rooms > 0) {
    room_list_ = RoomListView::create(static_cast<int>(rooms));
    if (room_list_ == nullptr) return false;
    room_list_->SetPosition(21 * prox, 93 * prox);
    room_list_->SetClickHandler([this](int index) { OnEnterRoom(index); });
    list_back->AddChild(room_list_, 1, kTagRoomList);
  }

  DrawUserInfo();
  SetTouchEnabled(false);
  SetBackKeyEnabled(true);
  eng::Audio& audio = eng::Audio::Shared();
  // A lobby that went before ended the sound engine; bring it back.
  if (audio.IsSilent()) audio.Open();
  audio.PlayMusic("background.mp3", true);
  // The tool server is on the login server's host.
  const std::string& host = LoginScene::LoginHost();
  CToolServerSession::SetHost(host.empty() ? "127.0.0.1" : host);
  // The callback captures this, so the session must not call it once the layer is gone.
  AccountServices::Install(this, [this] { DrawUserInfo(); });
  return true;
}

void CLobbyScene::DrawUserInfo() {
  // With no user logged on the labels keep their previous text.
  if (g_GlobalUnits.user_id == 0) return;
  nickname_label_->SetString(a2u(g_GlobalUnits.nickname));
  char text[30];
  const int32_t gold = g_GlobalUnits.gold;
  // Up to 100000 the amount is shown in full; above that it is cut to whole ten-thousands and the
  // mark appears. 100000 stays 100000, while 123456 shows 12 and the remainder is dropped.
  if (gold <= 100000) {
    std::snprintf(text, sizeof text, "%" PRId32, gold);
    wan_mark_->SetVisible(false);
  } else {
    std::snprintf(text, sizeof text, "%" PRId32, gold / 10000);
    wan_mark_->SetVisible(true);
  }
  gold_label_->SetString(text);
  std::snprintf(text, sizeof text, "%" PRId32, g_GlobalUnits.lobby_counter);
  balance_label_->SetString(text);
  std::snprintf(text, sizeof text, "%" PRId32, g_GlobalUnits.lottery_tickets);
  tickets_label_->SetString(text);
}

// An empty factory and one that returns null end the same way: an error is logged and the lobby
// stays on top. The chosen current_server is left set.
void CLobbyScene::PushRoom() {
  eng::Scene* room = room_factory_ ? room_factory_() : nullptr;
  if (room == nullptr) {
    ENG_LOGE("lobby: the room scene could not be made");
    return;
  }
  eng::Director::Shared().PushScene(room);
}

void CLobbyScene::menuQuickStart(eng::Node*) {
  CServerListManager& list = g_GlobalUnits.server_list;
  for (size_t i = 0; i < list.GetServerCount(); ++i) {
    const CListServer* server = list.EnumServerItem(i);
    if (server == nullptr) continue;
    const tagGameServer& info = server->GetItemInfo();
    // A room with 249 players still qualifies, one with 250 does not. The first match in list
    // order wins; there is no search for the emptiest room.
    if (info.server_type != 2 || info.online_count > 249u) continue;
    g_GlobalUnits.current_server = list.SearchServerItem(info.kind_id, info.server_id);
    if (g_GlobalUnits.current_server != nullptr) {
      PushRoom();
      return;
    }
  }
}

// index counts in the order of server_list. It is checked against the present count, not the one
// the view was built with.
void CLobbyScene::OnEnterRoom(int index) {
  CServerListManager& list = g_GlobalUnits.server_list;
  if (index < 0 || static_cast<size_t>(index) >= list.GetServerCount()) return;
  const CListServer* server = list.EnumServerItem(static_cast<size_t>(index));
  if (server == nullptr) return;
  const tagGameServer& info = server->GetItemInfo();
  if (!EnterableType(info.server_type)) {
    eng::ShowMessageBox(WStrToUTF8(L"非晶豆房间暂不允许进入!"), WStrToUTF8(L"提示"));
    return;
  }
  g_GlobalUnits.current_server = list.SearchServerItem(info.kind_id, info.server_id);
  if (g_GlobalUnits.current_server != nullptr) PushRoom();
}

void CLobbyScene::menuUserInfoCenter(eng::Node*) {
  AccountServices::menuUserInfoCenter(this);
}
void CLobbyScene::menuShop(eng::Node*) {
  AccountServices::menuShop(this);
}
void CLobbyScene::menuAddScore(eng::Node* sender) {
  menuShop(sender);
}
void CLobbyScene::menuAddIngot(eng::Node* sender) {
  menuShop(sender);
}

void CLobbyScene::menuBank(eng::Node*) {
  AccountServices::menuBank(this);
}

void CLobbyScene::menuGamePhb(eng::Node*) {
  AccountServices::menuGamePhb(this);
}

void CLobbyScene::SendRequestRank() {
  AccountServices::SendRequestRank(this);
}

void CLobbyScene::menuUserInfoModify(eng::Node*) {
  AccountServices::menuUserInfoModify(this);
}
void CLobbyScene::ShowModifyUserInfoLayer() {
  AccountServices::ShowModifyUserInfoLayer(this);
}

void CLobbyScene::menuReturn(eng::Node*) {
  eng::Director::Shared().PopScene();
}
void CLobbyScene::OnBackKey() {
  eng::Director::Shared().PopScene();
}

// Switches touch and the back key together; the second argument is ignored.
void CLobbyScene::NagetiveNowMainView(bool enable, bool) {
  SetTouchEnabled(enable);
  SetBackKeyEnabled(enable);
}

void CLobbyScene::OnEnter() {
  eng::Layer::OnEnter();
  ENG_LOGI("lobby: shown with %zu rooms", g_GlobalUnits.server_list.GetServerCount());
  // Drawn again although init did so, since the balances may have changed while another scene was
  // on top.
  DrawUserInfo();
  if (g_GlobalUnits.reenter_room) {
    // Cleared before the push, so coming back from the room does not push it once more.
    g_GlobalUnits.reenter_room = false;
    if (g_GlobalUnits.current_server != nullptr) PushRoom();
  }
  AccountServices::ShowTipModifyIfAsked(this);
}
