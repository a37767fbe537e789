/*
 * Runs the table screen: it loads the pictures in steps under a loading overlay, then turns server
 * messages, user events and clock ticks into changes of table_ and redrawn nodes. init schedules
 * Loading; when the step counter reaches its end, LoadingOver turns touches on and calls
 * StartGameViewSuccess. Nearly all table pictures hang under bg_, so the background step has to
 * come first. Server data is kept by chair, while the screen is laid out by view position, with
 * the player at position 2; GetDirectionFromChair converts between them.
 */
#include "Classes/table/CGameView.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "Classes/room/RoomSession.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalSettings.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "Classes/shell/ListItem.h"
#include "Classes/shell/RecordLog.h"
#include "Classes/table/ChartLayer.h"
#include "Classes/table/DropMarks.h"
#include "Classes/table/GameResultLayer.h"
#include "Classes/table/GameViewParts.h"
#include "Classes/table/SettingLayer.h"
#include "Classes/table/TablePopup.h"
#include "Classes/ui/LoadingLayer.h"
#include "Classes/ui/ModalDialogLayer.h"
#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/services/Audio.h"
#include "engine/services/Log.h"
#include "engine/services/Settings.h"
#include "engine/ui/Menu.h"
#include "engine/ui/SystemMessageBox.h"
#include "protocol/GameExtensions.h"
#include "protocol/WireCodec.h"

using namespace gameview;

namespace {

// Schedule names indexed by clock type 0 to 4. SetGameTimer and KillGameTimer must use the same
// name for a type, or the old tick would keep running.
const char* const kTimerKeys[5] = {"PlayingMahTime", "ActionTime", "GangBuTime", "StartTime",
                                   "EndTime"};
const char* const kDirectionPictures[4] = {"Direction_0.png", "Direction_1.png", "Direction_2.png",
                                           "Direction_3.png"};

}  // namespace

// ==== creation and loading ===============================================================

CGameView::CGameView() = default;

CGameView::~CGameView() {
  own_pictures_.clear();
  // The question box lives beside the view and calls back into it.
  if (quit_box_ != nullptr) quit_box_->RemoveFromParent();
}

CGameView* CGameView::create() {
  auto* v = eng::MakeAutoreleased<CGameView>();
  return v->init() ? v : nullptr;
}

float CGameView::Px() const {
  const float p = CGlobalScreen::getProportionX(0);
  return p > 0 ? p : 1.0f;
}

// Gives -1 when the player has no seat. Callers that index an array with the result have to test
// for that first, as DrawGameTime does.
std::int16_t CGameView::MeChair() const {
  const std::uint16_t c = GetMeChairID();
  return c < 4 ? static_cast<std::int16_t>(c) : -1;
}

bool CGameView::init() {
  const eng::Size win = eng::Director::Shared().WinSize();
  const CGlobalScreen::Layout l =
      CGlobalScreen::LayoutFor(static_cast<int>(win.width), static_cast<int>(win.height));
  s_.offset_x = l.offset_x;
  s_.offset_y = l.offset_y;
  SetScale(l.scale_x, l.scale_y);
  int H = CGlobalScreen::getPicScreenHeight(0);
  int W = CGlobalScreen::getPicScreenWidth(0);
  // Falls back to the design size when the picture size is not known, so the face rectangles never
  // come out of a zero height or width.
  if (H <= 0) H = CGlobalScreen::kDesignHeight;
  if (W <= 0) W = CGlobalScreen::kDesignWidth;
  const float fh = static_cast<float>(H), fw = static_cast<float>(W);
  // One rectangle per view position: top, right, the player's own, left. They have to match the
  // places DrawUserFace uses: at a picture height of 640 the first runs from y 574 to 574 + 52 =
  // 626, the top edge of the face drawn there.
  s_.face_rects[0] = eng::Rect{{195, fh - 66}, {148, 52}};
  s_.face_rects[1] = eng::Rect{{fw - 97, fh - 307}, {70, 106}};
  s_.face_rects[2] = eng::Rect{{30, 126}, {148, 52}};
  s_.face_rects[3] = eng::Rect{{38, fh - 306}, {70, 106}};
  SetBackKeyEnabled(true);
  LoadHintSettings();
  // The overlay the login screen shows; like there, it sits at the scaled layer's origin.
  if (LoadingLayer* overlay = LoadingLayer::create())
    AddChild(overlay, LoadingLayer::kZOrder, kTagLoading);
  // Each tick runs at most one loading step, so the overlay can be redrawn between groups of
  // pictures.
  Schedule(
      "loading", [this](float dt) { Loading(dt); }, 0.02f);
  return true;
}

void CGameView::OnEnter() {
  eng::Layer::OnEnter();
  SetTouchPriority(0);
  SetTouchSwallow(true);
  // Before loading ends the buttons do not exist yet, so touches stay off and LoadingOver turns
  // them on. When a loaded view is entered again, this line undoes what OnExit switched off.
  if (loaded_) SetTouchEnabled(true);
}

void CGameView::OnExit() {
  s_.base_label_shown = false;
  SetTouchEnabled(false);
  eng::Layer::OnExit();
}

void CGameView::Loading(float) {
  auto* overlay = dynamic_cast<LoadingLayer*>(GetChildByTag(kTagLoading));
  if (overlay == nullptr) {
    eng::ShowMessageBox("Loading", "Error!");
    return;
  }
  overlay->setPercent();
  // The counter lives in the overlay. LoadStep has work for steps 0 to 6 only and reports the
  // later ones as done, so from 7 to 19 the ticks merely move the counter on, and 20 ends the
  // loading.
  const int step = overlay->step();
  if (step == 20) {
    LoadingOver();
    return;
  }
  // A step whose pictures cannot be made is tried again next tick.
  if (!LoadStep(step)) return;
  overlay->set_step(static_cast<std::uint8_t>(step + 1));
}

bool CGameView::LoadStep(int step) {
  // One group of pictures per tick, in this order.
  using Step = bool (CGameView::*)();
  // The order matters: LoadTable makes bg_, and the picture steps after it add their nodes to bg_
  // without testing it.
  static constexpr Step kSteps[] = {&CGameView::LoadTable,        &CGameView::LoadMenus,
                                    &CGameView::LoadClaimButtons, &CGameView::LoadTipsAndBars,
                                    &CGameView::LoadTasks,        &CGameView::LoadBubbles,
                                    &CGameView::LoadVoices};
  // A step outside the table counts as done; returning false here would make Loading repeat it
  // forever.
  if (step < 0 || step >= static_cast<int>(std::size(kSteps))) return true;
  return (this->*kSteps[step])();
}

// Step 0: the table background and the clock.
bool CGameView::LoadTable() {
  const float px = Px();
  // When the clock picture fails, the whole step runs again on the next tick. The background made
  // the first time is kept, so it is not added twice.
  if (bg_ == nullptr) {
    bg_ = eng::Sprite::Create("Tablebg.png");
    if (bg_ == nullptr) return false;
    const eng::Size s = bg_->ContentSize();
    // Shifted by the layout offsets; the chart and setting layers opened later get the same shift
    // to line up with the table.
    bg_->SetPosition(s.width / 2 - s_.offset_x, s.height / 2 - s_.offset_y);
    AddChild(bg_, 0);
  }
  clock_bg_ = eng::Sprite::Create("ClockBg.png");
  if (clock_bg_ == nullptr) return false;
  clock_bg_->SetPosition(480 * px, 320 * px);
  clock_bg_->SetVisible(false);
  bg_->AddChild(clock_bg_, 0, kTagClockBg);
  return true;
}

// Step 1: the drop-down menu, start, chi-cancel and gift buttons.
bool CGameView::LoadMenus() {
  const float px = Px();
  drop_back_ = eng::Sprite::Create("GameSetBg.png");
  if (drop_back_ == nullptr) return false;
  const eng::Size db = drop_back_->ContentSize();
  drop_back_->SetPosition((936 - db.width / 2) * px, (627 - db.height / 2) * px);
  drop_back_->SetVisible(false);
  bg_->AddChild(drop_back_, 2);
  main_menu_ = eng::Menu::Create();
  bt_menu_ = eng::MenuItemImage::Create("btMenu_Nor.png", "btMenu_Sel.png",
                                        [this](eng::Node*) { ShowBtMenu(!drop_[4]->IsVisible()); });
  if (bt_menu_ == nullptr) return false;
  const eng::Size mb = bt_menu_->ContentSize();
  // The five drop-down buttons start hidden right on the menu button. ShowBtMenu slides them down
  // from this point and back to it.
  const eng::Vec2 base{(928 - mb.width / 2) * px, (619 - mb.height / 2) * px};
  bt_menu_->SetPosition(base);
  main_menu_->AddChild(bt_menu_);
  const char* names[5][2] = {{"btQuitGame_Nor.png", "btQuitGame_Sel.png"},
                             {"btChart_Nor.png", "btChart_Sel.png"},
                             {"btTrustee_Nor.png", "btTrustee_Sel.png"},
                             {"btChangeTable_Nor.png", "btChangeTable_Sel.png"},
                             {"btSetting_Nor.png", "btSetting_Sel.png"}};
  const std::function<void()> acts[5] = {
      [this] { menubtQuitGame(); }, [this] { menubtChart(); }, [this] { menubtTrusteeship(); },
      [this] { menubtChangeTable(); }, [this] { menubtSetting(); }};
  for (int i = 0; i < 5; ++i) {
    // Copied so that the button's handler owns its action; acts is a local array and is gone when
    // the step returns.
    auto act = acts[i];
    drop_[i] = eng::MenuItemImage::Create(names[i][0], names[i][1], [act](eng::Node*) { act(); });
    if (drop_[i] == nullptr) return false;
    drop_[i]->SetPosition(base);
    drop_[i]->SetVisible(false);
    main_menu_->AddChild(drop_[i]);
  }
  bt_start_ = eng::MenuItemImage::Create("btStartGame_Nor.png", "btStartGame_Sel.png",
                                         [this](eng::Node*) { menubtGameStart(); });
  bt_chi_cancel_ = ScaledButton("btCancle.png", [this](eng::Node*) { OnChiCancel(); });
  bt_gift_ = eng::MenuItemImage::Create("SendGift.png", "SendGift.png",
                                        [this](eng::Node*) { menuRequestGift(); });
  bt_gift_ready_ = eng::MenuItemImage::Create("btSendGiftbgEndNor.png", "btSendGiftbgEndSel.png",
                                              [this](eng::Node*) { menuRequestGift(); });
  if (!bt_start_ || !bt_chi_cancel_ || !bt_gift_ || !bt_gift_ready_) return false;
  bt_start_->SetPosition(480 * px, 320 * px);
  bt_start_->SetVisible(false);
  const eng::Size cc = bt_chi_cancel_->ContentSize();
  bt_chi_cancel_->SetPosition((cc.width / 2 + 30) * px, (cc.height / 2 + 110) * px);
  bt_chi_cancel_->SetVisible(false);
  // The gift buttons take their height from the vertical proportion, with 1 in place of a value
  // that is not positive.
  const float py = CGlobalScreen::getProportionY(0) > 0 ? CGlobalScreen::getProportionY(0) : 1;
  const eng::Size gs = bt_gift_->ContentSize();
  bt_gift_->SetPosition(130 * px, (635 - gs.height / 2) * py);
  bt_gift_->SetVisible(false);
  auto* countdown = eng::CharAtlas::Create("00:00", "SendTimeNum.png", 7, 10, '0');
  if (countdown != nullptr) {
    countdown->SetPosition(18, 2);
    bt_gift_->AddChild(countdown, 1);
  }
  gift_countdown_ = countdown;
  const eng::Size gr = bt_gift_ready_->ContentSize();
  bt_gift_ready_->SetPosition(130 * px, (635 - gr.height / 2) * py);
  bt_gift_ready_->SetVisible(false);
  // Bobs the ready gift button 10 units up and down without end, 0.6 seconds each way; it starts
  // at the lower point, where it was just placed.
  bt_gift_ready_->RunAction(eng::RepeatForever::Create(
      eng::Sequence::Create({eng::MoveTo::Create(0.6f, {130 * px, (645 - gr.height / 2) * py}),
                             eng::MoveTo::Create(0.6f, {130 * px, (635 - gr.height / 2) * py})})));
  for (eng::MenuItem* b : {bt_start_, bt_chi_cancel_, bt_gift_, bt_gift_ready_})
    main_menu_->AddChild(b);
  bg_->AddChild(main_menu_, 3);
  return true;
}

// Step 2: the claim buttons.
bool CGameView::LoadClaimButtons() {
  const float px = Px();
  claim_menu_ = eng::Menu::Create();
  const char* pics[5] = {"btChi.png", "btPeng.png", "btGang.png", "btHu.png", "btGuo.png"};
  // These are right edges, not centres: half of the button's width is taken off below. A button
  // 120 wide with edge 330 gets its centre at 270. The edges are 150 apart.
  const float xs[5] = {330, 480, 630, 780, 930};
  const std::function<void()> acts[5] = {[this] { OnChiButton(); },
                                         [this] {
                                           // The table data is read when the button is pressed,
                                           // not when it is built, so the handler acts on the
                                           // claim offered at that moment.
                                           const TableData& d = table_.Data();
                                           if (d.actions & ACTION_PENG)
                                             OnAction(ACTION_PENG, d.current_tile);
                                         },
                                         [this] {
                                           const TableData& d = table_.Data();
                                           // Both parts have to be set: without a kong action or
                                           // without its tile the press sends nothing.
                                           if (d.kong_action != 0 && d.kong_tile != kTileNone)
                                             OnAction(d.kong_action, d.kong_tile);
                                         },
                                         [this] { OnAction(ACTION_HU, 0); },
                                         [this] { OnAction(ACTION_PASS, 0); }};
  for (int i = 0; i < 5; ++i) {
    auto act = acts[i];
    claim_[i] = ScaledButton(pics[i], [act](eng::Node*) { act(); });
    if (claim_[i] == nullptr) return false;
    const eng::Size s = claim_[i]->ContentSize();
    claim_[i]->SetPosition((xs[i] - s.width / 2) * px, (s.height / 2 + 110) * px);
    claim_[i]->SetVisible(false);
    claim_menu_->AddChild(claim_[i]);
  }
  claim_menu_->SetVisible(false);
  bg_->AddChild(claim_menu_, 2);
  AddClaimKeyHints();
  return true;
}

// Step 3: the user tip, base label, claim animation back and trusteeship bar.
bool CGameView::LoadTipsAndBars() {
  const float px = Px();
  user_tip_ = eng::Sprite::Create("TableTipUserInfo.png");
  action_back_ = eng::Sprite::Create("Actionbg.png");
  tuoguan_bar_ = eng::Sprite::Create("TuoGuanBg.png");
  // All three pictures are checked before the first is attached, so a failed step leaves nothing
  // on bg_ and can be run again as a whole.
  if (!user_tip_ || !action_back_ || !tuoguan_bar_) return false;
  user_tip_->SetVisible(false);
  bg_->AddChild(user_tip_, 3);
  auto* base = eng::Label::Create("", "simhei", 22);
  // The label is optional, unlike the sprites above: without it the step still succeeds, and
  // base_label_ stays null.
  if (base != nullptr) {
    base->SetColor(kTipColor);
    base->SetAnchorPoint({0, 1});
    base->SetVisible(false);
    bg_->AddChild(base, 3);
  }
  base_label_ = base;
  action_back_->SetVisible(false);
  bg_->AddChild(action_back_, 2);
  const eng::Size tb = tuoguan_bar_->ContentSize();
  tuoguan_bar_->SetPosition(480 * px, tb.height / 2 * px);
  tuoguan_bar_->SetVisible(false);
  bg_->AddChild(tuoguan_bar_, 5);
  bt_cancel_tuoguan_ =
      eng::MenuItemImage::Create("btCancelTuoGuan_Nor.png", "btCancelTuoGuan_Sel.png",
                                 [this](eng::Node*) { menubtActionCancelTuoGuan(); });
  if (bt_cancel_tuoguan_ != nullptr) {
    // Placed in the bar's own units, so without px, while the bar itself is placed on the
    // background with it.
    bt_cancel_tuoguan_->SetPosition(480, tb.height / 2);
    eng::Menu* m = eng::Menu::Create();
    m->AddChild(bt_cancel_tuoguan_);
    tuoguan_bar_->AddChild(m);
  }
  return true;
}

// Step 4: the task panel and the stored sound switches.
bool CGameView::LoadTasks() {
  const float px = Px();
  // Only tests whether the dice picture can be made; the sprite is not kept, and a failure does
  // not hold up the loading.
  dice_texture_ok_ = eng::Sprite::Create("sz_ani.png") != nullptr;
  task_panel_ = eng::Sprite::Create("JiangQuanBg.png");
  if (task_panel_ == nullptr) return false;
  const eng::Size tp = task_panel_->ContentSize();
  // The centre lies half a panel above 640, so the panel starts with its lower edge on the top
  // edge of the table, out of sight.
  task_panel_->SetPosition(tp.width / 2 * px, (640 + tp.height / 2) * px);
  bg_->AddChild(task_panel_, 10);
  auto* a = eng::CharAtlas::Create("30", "UserScoreNum.png", 19, 26, "0123456789-");
  if (a != nullptr) {
    a->SetScale(0.7f);
    a->SetPosition(37, 7);
    task_panel_->AddChild(a, 1);
  }
  panel_a_ = a;
  for (int k = 0; k < 3; ++k) {
    auto* n = eng::CharAtlas::Create("30", "TaskJiangNum.png", 14, 20, '0');
    if (n == nullptr) continue;
    n->SetAnchorPoint({0, 1});
    // The three numbers stand under each other, 30 units apart: their top edges are 10, 40 and 70
    // below the panel's top.
    n->SetPosition(tp.width - 65, tp.height - 10 - 30 * k);
    task_panel_->AddChild(n, 1);
    panel_num_[k] = n;
  }
  eng::Sprite* tn = eng::Sprite::Create("btJiangQuanbg.png");
  eng::Sprite* ts = MakeButtonSprite("btJiangQuanbg.png", 1.0f, 200);
  if (tn != nullptr && ts != nullptr) {
    bt_task_ =
        eng::MenuItemSprite::Create(tn, ts, nullptr, [this](eng::Node*) { menubtShowJiangQuan(); });
    const eng::Size s = bt_task_->ContentSize();
    bt_task_->SetPosition((s.width / 2 + 50) * px, (640 - s.height / 2) * px);
    bt_task_->SetVisible(false);
    eng::Menu* m = eng::Menu::Create();
    m->AddChild(bt_task_);
    bg_->AddChild(m, 4);
  }
  eng::Settings& st = eng::Settings::Shared();
  // The settings store what is switched off, so each value is turned round here: a stored false
  // means the sound is on.
  s_.music_on = !st.GetBool(kSettingMusicOff);
  s_.effects_on = !st.GetBool(kSettingEffectsOff);
  s_.dialect_on = !st.GetBool(kSettingDialectOff);
  return true;
}

// Step 5: the chat bubbles.
bool CGameView::LoadBubbles() {
  const float px = Px();
  const eng::Vec2 at[4] = {{250, 580}, {870, 390}, {90, 175}, {100, 390}};
  for (int v = 0; v < 4; ++v) {
    // A repeated step skips the bubbles it already made and adds only those still missing.
    if (bubbles_[v] != nullptr) continue;
    eng::Sprite* b = eng::Sprite::Create(v == 1 ? "CharMsgR.png" : "CharMsgL.png");
    if (b == nullptr) return false;
    // The right-hand bubble is held by its top right corner and the others by their top left, so a
    // wider picture extends towards the middle rather than off the screen.
    b->SetAnchorPoint(v == 1 ? eng::Vec2{1, 1} : eng::Vec2{0, 1});
    b->SetPosition(at[v].x * px, at[v].y * px);
    b->SetVisible(false);
    bg_->AddChild(b, 4);
    bubbles_[v] = b;
  }
  return true;
}

// Step 6: the voices.
bool CGameView::LoadVoices() {
  char name[32];
  // 38 numbers in two folders make 76 files, named the way Announcer::Voice names them. Results
  // are not looked at: a missing voice does not stop the loading.
  for (int n = 10; n <= 47; ++n) {
    std::snprintf(name, sizeof name, "boy/%d.mp3", n);
    eng::Audio::Shared().PreloadEffect(name);
    std::snprintf(name, sizeof name, "girl/%d.mp3", n);
    eng::Audio::Shared().PreloadEffect(name);
  }
  return true;
}

void CGameView::LoadingOver() {
  // Stopped before the overlay goes, because Loading shows an error box whenever it cannot find
  // the overlay.
  Unschedule("loading");
  if (eng::Node* overlay = GetChildByTag(kTagLoading)) {
    overlay->SetVisible(false);
    overlay->RemoveFromParent();
  }
  loaded_ = true;
  LoadAway();
  SetTouchPriority(0);
  SetTouchSwallow(true);
  SetTouchEnabled(true);
  // Comes last, when the pictures are in place and touches are on. A false result is only logged;
  // the view stays up.
  if (!StartGameViewSuccess()) MJ_RECORD_ERROR_DETAIL(" %s", "the table view has no room");
}

// ==== dispatch ===========================================================================

bool CGameView::OnGameMessage(std::uint16_t sub, const void* data, std::uint16_t size) {
  // Picks the handler by sub command and passes the bytes on untouched. Nothing is checked here,
  // so each handler has to test the size of its own record.
  switch (sub) {
    case SUB_S_GAME_END:
      return OnSubGameEnd(data, size);
    case SUB_S_GAME_CLOCK:
      return OnSubGameClock(data, size);
    case SUB_S_GIFT_TIME:
      return OnSubGiftTime(data, size);
    case SUB_S_GAME_START:
      return OnSubGameStart(data, size);
    case SUB_S_WALL_MAH:
      return OnSubWallMah(data, size);
    case SUB_S_HAND_MAH:
      return OnSubHandMah(data, size);
    case SUB_S_COMBO_MAH:
      return OnSubComboMah(data, size);
    case SUB_S_BANKER:
      return OnSubBanker(data, size);
    case SUB_S_MING_MAH:
      return OnSubMingMah(data, size);
    case SUB_S_ACTION_TYPE:
      return OnSubActionType(data, size);
    case SUB_S_ACTION_POWER:
      return OnSubActionPower(data, size);
    case SUB_S_PLAYING_MAH:
      return OnSubPlayingMah(data, size);
    case SUB_S_OPEN_MAH:
      return OnSubOpenMah(data, size);
    case SUB_S_BACK_MAH:
      return OnSubBackMah(data, size);
    case SUB_S_BASE_POINT:
      return OnSubBasePoint(data, size);
    case SUB_S_JIANG_QUAN:
      return OnSubJiangQuan(data, size);
    case SUB_S_NORMAL_JIANG_QUAN:
      return OnSubNormalJiangQuan(data, size);
    case SUB_S_PLAYED_MAH2:
      return OnSubPlayedMah2(data, size);
    case SUB_GAME_MSG:
      return OnGameMsg(data, size);
    case mjext::SUB_S_SHUFFLE_COMMIT:
      return OnSubShuffleCommit(data, size);
    case mjext::SUB_S_SHUFFLE_REVEAL:
      return OnSubShuffleReveal(data, size);
    case mjext::SUB_S_SEAT_LINK:
      return OnSubSeatLink(data, size);
    case mjext::SUB_S_AWAY_SUMMARY:
      return OnSubAwaySummary(data, size);
    default:
      // The server's text, kanpai and offline notices, the old discard list and its
      // trusteeship notices carry nothing for us; anything else is consumed too.
      return true;
  }
}

bool CGameView::OnFrameMessage(std::uint16_t sub, const void* data, std::uint16_t size) {
  if (sub == SUB_GF_SCORE_CHOICE) {
    CMD_GF_ScoreChoice choice;
    READ_RECORD(choice);
    OpenScoreChoice(choice);
    return true;
  }
  // The closing notice needs no work but counts as handled; every other frame sub command is
  // reported as not handled.
  return sub == SUB_GF_SCORE_CHOICE_DONE;
}

bool CGameView::OnGameSceneMessage(std::uint8_t status, bool lookon, const void* data,
                                   std::uint16_t size) {
  // A table rebuilt (back after a drop) missed part of the round: its wall is not checked.
  table_.wall_check().Abandon();
  if (status == kStatusFree) {
    // Only the free scene has its size checked; the playing branch reads nothing from data.
    if (size != kFreeSceneSize) {
      VIEW_RECORD_ERROR();
      return false;
    }
    // A round that ended while the link was down left its tiles here, its end unseen.
    ResetTable();
    const std::int16_t me = MeChair();
    // The start button appears only for a player who has a seat with user data in it, and not for
    // somebody looking on.
    if (me >= 0 && GetUserData(static_cast<std::uint16_t>(me)) != nullptr) {
      SetGameStatus(kStatusFree);
      if (!lookon && bt_start_ != nullptr) bt_start_->SetVisible(true);
    }
    int users = 0;
    for (std::uint16_t c = 0; c < 4; ++c) users += GetUserData(c) != nullptr ? 1 : 0;
    // The base score shows only with company at the table, the rule that the enter and leave
    // events follow as well.
    if (users > 1) s_.base_label_shown = true;
    DrawBasePoint();
  } else if (status == kStatusPlaying) {
    SetGameStatus(kStatusPlaying);
    if (bt_task_ != nullptr && !bt_task_->IsVisible()) bt_task_->SetVisible(true);
    s_.base_label_shown = true;
    DrawBasePoint();
    if (bt_start_ != nullptr) bt_start_->SetVisible(false);
  }
  return true;
}

void CGameView::StoreUser(tagUserData* user, std::uint16_t chair, bool lookon) {
  // Lookers-on and chairs above 3 are ignored, since they have no face at the table. The others
  // are stored by view position, not by chair.
  if (lookon || chair > 3) return;
  SetUserInfo(SwitchViewChairID(chair), user);
  DrawUserFace();
}
void CGameView::OnEventUserEnter(tagUserData* user, std::uint16_t chair, bool lookon) {
  if (lookon || chair > 3) return;
  StoreUser(user, chair, lookon);
  // The scene comes once, when the view is ready, often before anybody else sits down:
  // the base score shows as soon as a second user is at the table.
  if (!s_.base_label_shown && UsersAtTable() > 1) {
    s_.base_label_shown = true;
    DrawBasePoint();
  }
}

int CGameView::UsersAtTable() const {
  int users = 0;
  for (std::uint16_t c = 0; c < 4; ++c) users += GetUserData(c) != nullptr ? 1 : 0;
  return users;
}
void CGameView::OnEventUserScore(tagUserData* user, std::uint16_t chair, bool lookon) {
  StoreUser(user, chair, lookon);
}
void CGameView::OnEventUserStatus(tagUserData* user, std::uint16_t chair, bool lookon) {
  StoreUser(user, chair, lookon);
}
void CGameView::OnEventUserLeave(tagUserData* user, std::uint16_t chair, bool lookon) {
  // A valid chair empties that seat and its drop marks. With INVALID_CHAIR the user can only be
  // found by id, and this is the one case where user is read, so it may be null otherwise.
  if (lookon) return;
  if (chair != INVALID_CHAIR) {
    if (chair < 4) SetUserInfo(SwitchViewChairID(chair), nullptr);
    if (drop_marks_ != nullptr) drop_marks_->Clear(chair);
  } else if (user != nullptr) {
    SetUserLeave(user->user_id);
  }
  DrawUserFace();
  // The same rule as on entering: on a free table the base score shows while others sit.
  if (s_.base_label_shown && GetGameStatus() != kStatusPlaying && UsersAtTable() <= 1) {
    s_.base_label_shown = false;
    DrawBasePoint();
  }
}

int CGameView::GetDirectionFromChair(std::uint16_t chair) const {
  const std::uint16_t me = GetMeChairID();
  if (me > 3 || chair > 3) return -1;
  // The + 6 puts the player at position 2 and keeps the sum positive: the smallest is 0 - 3 + 6 =
  // 3. For a player on chair 1, chair 2 gives 7 % 4 = 3, chair 3 gives 0 and chair 0 gives 5 % 4 =
  // 1. Without a seat the result is -1.
  return (chair - me + 6) % 4;
}

// ==== clock ==============================================================================

bool CGameView::SetGameTimer(std::uint16_t chair, int type, int seconds) {
  // Read before StartClock, which replaces it; afterwards the name of the old schedule could not
  // be found. When StartClock refuses, the old tick goes on undisturbed.
  const int running = table_.Data().timer_type;
  if (!table_.StartClock(chair, type, seconds)) return false;
  if (running >= 0 && running <= 4) Unschedule(kTimerKeys[running]);
  // One tick a second, carrying its own type. The type picks the schedule name, so it has to lie
  // between 0 and 4 here.
  Schedule(
      kTimerKeys[type], [this, type](float) { TimerTick(type); }, 1.0f);
  return true;
}

bool CGameView::KillGameTimer(int type) {
  if (type >= 0 && type <= 4) Unschedule(kTimerKeys[type]);
  // The table has one clock, so it stops whatever type was passed; the type only selects which
  // schedule is removed.
  table_.StopClock();
  return true;
}

void CGameView::TimerTick(int type) {
  // Holds the view for the length of the tick: a time-out may lead to its removal, and UpdateTime
  // still uses it afterwards.
  eng::Ref<eng::Node> keep(this);
  if (table_.Tick()) {
    // Killed first: a time-out may start the next clock of its own.
    KillGameTimer(type);
    TimeOut(type);
  }
  UpdateTime();
}

void CGameView::TimeOut(int type) {
  if (replay_) return;  // what ran out then is in the recorded messages
  // The replacement bar goes first, whoever answers the choice.
  if (type == 2 && bg_ != nullptr) bg_->RemoveChildByTag(kTagKongBar);
  // table_ decides what the expiry means from the clock type, the seat and whether a round is
  // running; the view only shows the outcome.
  ShowExpiry(table_.Expire(type, MeChair(), GetGameStatus() == kStatusPlaying, GetMeChairID()));
}

void CGameView::UpdateTime() {
  if (clock_bg_ == nullptr) return;
  auto* num = dynamic_cast<eng::CharAtlas*>(clock_bg_->GetChildByTag(kTagClockNumber));
  // The number exists only after DrawGameTime has built it, so an earlier tick has nothing to
  // write to.
  if (num == nullptr) return;
  char text[16];
  const int seconds = table_.Data().timer_seconds;
  // Pads to two digits: 7 becomes 07, 12 stays 12. DrawGameTime does the same for the first value.
  std::snprintf(text, sizeof text, seconds < 10 ? "0%d" : "%d", seconds);
  num->SetString(text);
}

bool CGameView::OnSubGameClock(const void* data, std::uint16_t size) {
  TableState::ClockStart clock;
  APPLY_RECORD(table_.OnGameClock(data, size, MeChair(), clock));
  // Drawn first, because it builds the number node anew. Then the clock starts, and UpdateTime
  // writes the count table_ really holds into that node.
  DrawGameTime(clock.chair, clock.seconds);
  SetGameTimer(clock.chair, clock.type, clock.seconds);
  UpdateTime();
  if (clock.hide_claims) HideClaimMenu();
  return true;
}

void CGameView::DrawGameTime(std::uint16_t chair, int seconds) {
  if (clock_bg_ == nullptr) return;
  // Frame, pointer and number are rebuilt for each clock, which also ends the blinking of the last
  // pointer.
  clock_bg_->RemoveAllChildren();
  clock_bg_->SetVisible(true);
  const eng::Size cs = clock_bg_->ContentSize();
  eng::Sprite* frame = eng::Sprite::Create("ClockFrame.png");
  if (frame != nullptr) {
    frame->SetPosition(cs.width / 2, cs.height / 2);
    const float turn[4] = {180, 90, 0, -90};
    const std::int16_t me = MeChair();
    // The frame is turned so that the player's own side faces down. Chair 0 has its pointer at the
    // top of the frame, so a player there needs 180 degrees; chair 2 is at the bottom already.
    // Without a seat the frame is not turned.
    if (me >= 0) frame->SetRotation(turn[me]);
    clock_bg_->AddChild(frame, 0, kTagClockFrame);
    if (chair < 4) {
      if (eng::Sprite* p = eng::Sprite::Create(kDirectionPictures[chair])) {
        const eng::Size f = frame->ContentSize(), ps = p->ContentSize();
        const eng::Vec2 at[4] = {{f.width / 2, f.height - ps.height / 2 + 5},
                                 {f.width - ps.width / 2 + 5, f.height / 2},
                                 {f.width / 2, ps.height / 2 - 5},
                                 {ps.width / 2 - 5, f.height / 2}};
        // Placed by chair, not by view: the pointer is a child of the frame and turns with it.
        p->SetPosition(at[chair]);
        p->RunAction(eng::RepeatForever::Create(
            eng::Sequence::Create({eng::FadeOut::Create(0.6f), eng::FadeIn::Create(0.6f)})));
        frame->AddChild(p, 0, kTagClockPointer);
      }
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, seconds < 10 ? "0%d" : "%d", seconds);
  if (auto* num = eng::CharAtlas::Create(text, "Timer_num.png", 23, 38, '0')) {
    num->SetPosition(cs.width / 2 - 23, cs.height / 2 - 19);
    clock_bg_->AddChild(num, 1, kTagClockNumber);
  }
}

// ==== faces, tip and menus ===============================================================

void CGameView::DrawUserFace() {
  if (bg_ == nullptr) return;
  // The faces are rebuilt from nothing on each call. Removing the old container by its tag takes
  // faces, names, ready signs and banker flags with it, so a seat that became empty needs no
  // clearing of its own.
  bg_->RemoveChildByTag(kTagFaces);
  eng::Node* c = NewContainer(kTagFaces, 1);
  const float px = Px();
  for (std::uint16_t chair = 0; chair < 4; ++chair) {
    const tagUserData* u = GetUserData(chair);
    const int view = GetDirectionFromChair(chair);
    // Without a seat of the player's own no direction can be worked out, so no face is drawn at
    // all.
    if (u == nullptr || view < 0) continue;
    const bool horizontal = view == 0 || view == 2;
    eng::Sprite* back = eng::Sprite::Create(horizontal ? "Facebg_H.png" : "Facebg_V.png");
    eng::Sprite* face = eng::Sprite::Create(u->gender == 1 ? "UserFace_1.png" : "UserFace_2.png");
    if (back == nullptr || face == nullptr) continue;
    const eng::Size b = back->ContentSize(), f = face->ContentSize();
    // Computed from fixed outer edges and the picture's size: the top face hangs from y 626, the
    // right one ends at x 933 and the player's own stands on y 126. The rectangles set in init use
    // the same edges.
    const eng::Vec2 centre[4] = {{195 + b.width / 2, 626 - b.height / 2},
                                 {933 - b.width / 2, 439 - b.height / 2},
                                 {30 + b.width / 2, 126 + b.height / 2},
                                 {38 + b.width / 2, 440 - b.height / 2}};
    back->SetPosition(centre[view].x * px, centre[view].y * px);
    c->AddChild(back);
    face->SetPosition(horizontal ? eng::Vec2{25, b.height / 2}
                                 : eng::Vec2{b.width / 2, b.height - f.height / 2 - 5});
    back->AddChild(face);
    // A nickname may fill all 32 bytes without a terminator, so it is copied into 33 with a NUL at
    // the end.
    char nick[33];
    std::memcpy(nick, u->nickname, 32);
    nick[32] = '\0';
    const eng::Size box = horizontal ? eng::Size{90, 48} : eng::Size{55, 50};
    if (auto* name = eng::Label::Create(a2u(nick), "simhei", horizontal ? 16 : 12, box,
                                        eng::HAlign::Left, eng::VAlign::Top)) {
      name->SetColor(kNameColor);
      name->SetAnchorPoint({0, 1});
      name->SetPosition(horizontal ? eng::Vec2{f.width + 10, b.height - 5}
                                   : eng::Vec2{3, b.height / 2 - 5});
      back->AddChild(name);
    }
    if (u->user_status == STATUS_READY) {
      if (eng::Sprite* ready = eng::Sprite::Create("READY.png")) {
        const float rh = ready->ContentSize().height;
        const eng::Vec2 at[4] = {{250, 598 - rh}, {900, 385 - rh}, {125, 150 - rh}, {58, 380 - rh}};
        ready->SetPosition(at[view].x * px, at[view].y * px);
        c->AddChild(ready);
      }
    }
    if (table_.Data().banker == static_cast<std::int16_t>(chair)) {
      if (eng::Sprite* flag = eng::Sprite::Create("BankerFlag.png")) {
        const eng::Size g = flag->ContentSize();
        // The flag sits left of a wide face and above a tall one. It is a child of the face
        // picture, so it goes away with the next redraw.
        flag->SetPosition(horizontal ? eng::Vec2{-g.width / 2, b.height / 2}
                                     : eng::Vec2{b.width / 2, b.height + g.height / 2});
        back->AddChild(flag);
      }
    }
  }
}

void CGameView::DrawUserTip(int view) {
  if (user_tip_ == nullptr || view < 0 || view > 3) return;
  // Looks the user up by view position, where DrawUserFace asks by chair; passing a chair here
  // would show another player's data.
  const tagUserData* u = GetUserInfo(static_cast<std::uint16_t>(view));
  if (u == nullptr) return;
  user_tip_->RemoveAllChildren();
  const eng::Size t = user_tip_->ContentSize();
  char nick[33];
  std::memcpy(nick, u->nickname, 32);
  nick[32] = '\0';
  const std::string name = a2u(nick);
  const eng::Vec2 corners[3] = {{20, t.height - 35}, {70, t.height - 122}, {120, t.height - 150}};
  for (int i = 0; i < 3; ++i) {
    if (auto* l = eng::Label::Create(i == 2 ? std::string("3") : name, "simhei", 22, {200, 35},
                                     eng::HAlign::Left, eng::VAlign::Center)) {
      l->SetColor(kTipColor);
      l->SetAnchorPoint({0, 0});
      l->SetPosition(corners[i]);
      user_tip_->AddChild(l);
    }
  }
  char score[24];
  // Printed as a signed number because a score can be negative; the digit picture below has a
  // minus sign as its last character.
  std::snprintf(score, sizeof score, "%" PRId32, static_cast<std::int32_t>(u->score));
  if (auto* a = eng::CharAtlas::Create(score, "UserScoreNum.png", 19, 26, "0123456789-")) {
    a->SetPosition(55, t.height - 75);
    user_tip_->AddChild(a);
  }
  const eng::Vec2 at[4] = {{255 + t.width / 2, 626 - t.height / 2},
                           {933 - t.width / 2, 379 - t.height / 2},
                           {90 + t.width / 2, 178 - t.height / 2},
                           {38 + t.width / 2, 380 - t.height / 2}};
  user_tip_->SetPosition(at[view].x * Px(), at[view].y * Px());
  user_tip_->SetVisible(true);
}

void CGameView::ShowBtMenu(bool open) {
  if (bt_menu_ == nullptr || drop_back_ == nullptr) return;
  eng::MenuItem* six[6] = {bt_menu_, drop_[0], drop_[1], drop_[2], drop_[3], drop_[4]};
  // All six buttons are off while the menu moves, so a second tap cannot reverse a slide halfway.
  // The callbacks at the end of the animation turn them on again.
  for (eng::MenuItem* b : six) b->SetEnabled(false);
  const eng::Vec2 base = bt_menu_->Position();
  // The array is captured by value, since the callback runs after this method has returned.
  auto enable_all = [six]() {
    for (eng::MenuItem* b : six) b->SetEnabled(true);
  };
  if (open) {
    drop_back_->StopAllActions();
    drop_back_->SetVisible(true);
    drop_back_->SetOpacity(0);
    auto* item = static_cast<eng::MenuItemSprite*>(bt_menu_);
    drop_back_->RunAction(
        eng::Sequence::Create({eng::FadeIn::Create(0.3f), eng::CallFunc::Create([enable_all, item] {
                                 enable_all();
                                 item->Selected();
                               })}));
    for (int i = 0; i < 5; ++i) {
      drop_[i]->StopAllActions();
      drop_[i]->SetVisible(true);
      // Each button stops 90 units below the one before, so the fifth ends 450 units under the
      // menu button, times the scale.
      drop_[i]->RunAction(eng::MoveTo::Create(0.3f, {base.x, base.y - 90.0f * (i + 1) * Px()}));
    }
  } else {
    drop_back_->SetVisible(false);
    for (int i = 0; i < 5; ++i) {
      eng::MenuItem* b = drop_[i];
      b->StopAllActions();
      // All five slides take the same 0.3 seconds, so only the last button's callback has to turn
      // the menu on again. It hides itself just before, and the menu button reads that fifth
      // button's visibility to choose between opening and closing.
      const bool last = i == 4;
      auto* item = static_cast<eng::MenuItemSprite*>(bt_menu_);
      b->RunAction(eng::Sequence::Create(
          {eng::MoveTo::Create(0.3f, base), eng::CallFunc::Create([b, last, enable_all, item] {
             b->SetVisible(false);
             if (last) {
               enable_all();
               item->Unselected();
             }
           })}));
    }
  }
}

void CGameView::menubtQuitGame() {
  // A status above 99 counts as a round in progress: the player is asked first, and the box's
  // callback does the leaving. Otherwise the quit request goes out and the scene is left at once.
  if (GetGameStatus() > 99) {
    ShowMessageBox(WStrToUTF8(L"提 示"), WStrToUTF8(L"游戏正在进行，强退要扣分,您确定要退出吗?"));
    return;
  }
  RequestQuitGame();
  eng::Director::Shared().PopScene();
}

void CGameView::OnBackKey() {
  // In a replay the key belongs to whoever started it: no question is asked and no quit request is
  // sent.
  if (replay_) {
    if (replay_back_) replay_back_();
    return;
  }
  // The question box takes no back key of its own: here it answers Cancel.
  if (quit_box_ != nullptr && quit_box_->Parent() != nullptr) {
    quit_box_->RemoveFromParent();
    quit_box_.reset();
    return;
  }
  menubtQuitGame();
}

void CGameView::ShowMessageBox(const std::string& title, const std::string& text) {
  // Tests the parent as well as the pointer: a box that was taken off the screen but is still
  // referenced must not block a new one.
  if (quit_box_ != nullptr && quit_box_->Parent() != nullptr) return;
  ModalDialogLayer* box = ModalDialogLayer::create("dalogbg.png");
  if (box == nullptr) return;
  box->setTitle(title.c_str(), 20);
  box->setContentText(text.c_str(), 32, 55, 80);
  // The last argument is the tag the callback looks at: 0 leaves the table, and 1 or a null button
  // only closes the question.
  box->addButton("bt_Cancel.png", "bt_Cancel.png", "", 1);
  box->addButton("bt_OK.png", "bt_OK.png", "", 0);
  box->setCallbackFunc([this](eng::Node* button) {
    // Released before the scene is popped, so the destructor does not try to remove a box that has
    // already been answered.
    quit_box_.reset();
    if (button != nullptr && button->Tag() == 0) {
      RequestQuitGame();
      eng::Director::Shared().PopScene();
    }
  });
  // The box lays itself out in window points: it goes beside the view, not in its scale.
  eng::Node* host = Parent() != nullptr ? Parent() : this;
  host->AddChild(box, 100);
  quit_box_ = eng::Ref<eng::Node>(box);
}

void CGameView::menubtChart() {
  // When the layer cannot be made nothing opens, but the drop-down is still closed below.
  if (ChartLayer* c = ChartLayer::create(this)) {
    c->SetPosition(-s_.offset_x, -s_.offset_y);
    AddChild(c, 1);
  }
  ShowBtMenu(false);
}

void CGameView::menubtSetting() {
  if (SettingLayer* l = SettingLayer::create(this)) {
    l->SetPosition(-s_.offset_x, -s_.offset_y);
    AddChild(l, 1);
  }
  ShowBtMenu(false);
}

void CGameView::menubtChangeTable() {
  if (GetGameStatus() > 99) {
    ShowBtMenu(false);
    eng::ShowMessageBox(WStrToUTF8(L"游戏正在进行中不能换桌!"), WStrToUTF8(L"提示"));
    return;
  }
  // The tests further down rely on their order: server is checked for null before its record is
  // read, and HasRoom comes before the room's genre is asked for.
  CListServer* server = g_GlobalUnits.current_server;
  // In the match room the system seats the players: standing up would end the match for
  // the player, so the button only closes the drop-down there, as in the private room.
  if (server == nullptr || server->GetItemInfo().server_port == PRIVATE_TABLE_ROOM_PORT ||
      !HasRoom() || GetRoomGenre() == ROOM_GENRE_MATCH) {
    ShowBtMenu(false);
    return;
  }
  // Reached only on a free table in an ordinary room. Unlike the other branches, this one leaves
  // the drop-down as it is.
  RequestChangeTable();
}
