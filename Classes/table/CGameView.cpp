#include "Classes/table/CGameView.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Classes/login/ListItem.h"
#include "Classes/net/WireCodec.h"
#include "Classes/room/RoomSession.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalSettings.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "Classes/table/ChartLayer.h"
#include "Classes/table/GameResultLayer.h"
#include "Classes/table/SettingLayer.h"
#include "Classes/table/TablePopup.h"
#include "Classes/ui/LoadingLayer.h"
#include "Classes/ui/ModalDialogLayer.h"
#include "engine/actions/Action.h"
#include "engine/core/Director.h"
#include "engine/input/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/services/Audio.h"
#include "engine/services/Log.h"
#include "engine/services/Settings.h"
#include "engine/ui/Menu.h"
#include "engine/ui/SystemMessageBox.h"

// One line naming the view and the handler, like every record check of the client.
#define VIEW_RECORD_ERROR()                                                                   \
  ::eng::Log(::eng::LogLevel::Error, "%s function:%s line:%d", "Classes/CGameView", __func__, \
             __LINE__)

#define CHECK_RECORD(expected)        \
  do {                                \
    if (size != (expected)) {         \
      VIEW_RECORD_ERROR();            \
      return false;                   \
    }                                 \
    if (data == nullptr) return true; \
  } while (0)

// A record whose counts or places are out of range is ignored whole.
#define REJECT_RECORD(cond)                                                         \
  do {                                                                              \
    if (cond) {                                                                     \
      ::eng::Log(::eng::LogLevel::Error, "%s function:%s line:%d out of range: %s", \
                 "Classes/CGameView", __func__, __LINE__, #cond);                   \
      return true;                                                                  \
    }                                                                               \
  } while (0)

namespace {

const char* const kQuickPhrasesUtf8[kQuickPhraseCount] = {"快点嘛，还要上街克呢!",
                                                          "喂喂喂 太阳要落山啦!",
                                                          "再不出牌我call 120了!",
                                                          "月亮要出来了你还不出牌",
                                                          "同志们,用晶豆砸死我吧~",
                                                          "时代在变,为何你的速度总是不变",
                                                          "不怕虎一样的敌人，就怕猪一样的队友!",
                                                          "拜托，有点专业精神好不好！",
                                                          "花啊花~~ 花痴啊花痴~ ",
                                                          "你是炮兵学院毕业的吧？",
                                                          "牌品不好，人品肯定不好！",
                                                          "你很罗嗦耶，安安静静打牌好不好？",
                                                          "老兄啊，要不要考虑盖牌啦？",
                                                          "这位大哥啊，你还打不打牌啊？",
                                                          "小心我的特异功能哦!",
                                                          "^_^，玩牌胆子就得大一点",
                                                          "啊？你拜...拜赌神了吧？",
                                                          "要钱没有，要命一条!"};

const char* const kTimerKeys[5] = {"PlayingMahTime", "ActionTime", "GangBuTime", "StartTime",
                                   "EndTime"};
const char* const kDirectionPictures[4] = {"Direction_0.png", "Direction_1.png", "Direction_2.png",
                                           "Direction_3.png"};
const char* const kDicePictures[6] = {"sz_1.png", "sz_2.png", "sz_3.png",
                                      "sz_4.png", "sz_5.png", "sz_6.png"};

constexpr eng::Color3 kNameColor{136, 185, 255};
constexpr eng::Color3 kTipColor{136, 185, 254};
constexpr eng::Color3 kChatColor{44, 68, 74};

enum class Body { Large, Upright, Lying };

const char* BodyPicture(Body b) {
  switch (b) {
    case Body::Large:
      return kTileBodyLarge;
    case Body::Upright:
      return kTileBodyUpright;
    case Body::Lying:
      return kTileBodyLying;
  }
  return kTileBodyUpright;
}

// A tile on its body: a face, a face-down picture, or null for anything else.
eng::Sprite* MakeTile(std::uint8_t tile, Body body, float face_scale, float face_dy,
                      float face_rotation) {
  switch (TileLookOf(tile)) {
    case TileLook::Nothing:
      return nullptr;
    case TileLook::FaceDown:
      return eng::Sprite::Create(body == Body::Lying ? kTileFaceDownLying : kTileFaceDownUpright);
    case TileLook::Face:
      break;
  }
  eng::Sprite* b = eng::Sprite::Create(BodyPicture(body));
  eng::Sprite* f = eng::Sprite::Create(TileFacePicture(tile));
  if (b == nullptr || f == nullptr) return b;
  const eng::Size s = b->ContentSize();
  f->SetScale(face_scale);
  f->SetRotation(face_rotation);
  f->SetPosition(s.width / 2, s.height / 2 + face_dy);
  b->AddChild(f);
  return b;
}

eng::Sprite* MakeButtonSprite(const char* picture, float scale, std::uint8_t opacity = 255) {
  eng::Sprite* s = eng::Sprite::Create(picture);
  if (s == nullptr) return nullptr;
  s->SetScale(scale);
  s->SetOpacity(opacity);
  return s;
}

// A button whose pressed look is the same picture scaled 1.2.
eng::MenuItem* ScaledButton(const char* picture, eng::MenuItem::Callback cb) {
  eng::Sprite* normal = eng::Sprite::Create(picture);
  eng::Sprite* pressed = MakeButtonSprite(picture, 1.2f);
  if (normal == nullptr || pressed == nullptr) return nullptr;
  return eng::MenuItemSprite::Create(normal, pressed, nullptr, std::move(cb));
}

// Length of the longest prefix of at most max_bytes bytes that ends on a UTF-8 character.
std::size_t Utf8Prefix(const char* text, std::size_t max_bytes) {
  std::size_t n = strnlen(text, max_bytes + 1);
  if (n <= max_bytes) return n;
  n = max_bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

bool Contains(const eng::Rect& r, eng::Vec2 p) {
  return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
         p.y <= r.origin.y + r.size.height;
}

}  // namespace

const char* QuickPhraseGb(int row) {
  // Converted once; the table keeps GB2312 like the texts a peer sends.
  static std::string gb[kQuickPhraseCount];
  static bool done = false;
  if (!done) {
    for (int i = 0; i < kQuickPhraseCount; ++i) gb[i] = u2a(kQuickPhrasesUtf8[i]);
    done = true;
  }
  if (row < 0 || row >= kQuickPhraseCount) return "";
  return gb[row].c_str();
}

void tagEndInfo::reset() {
  std::memset(extra_bytes, 255, sizeof extra_bytes);
  std::memset(extra_values, 0, sizeof extra_values);
  std::memset(hand_tiles, 255, sizeof hand_tiles);
  hand_count = 0;
  meld_count = 0;
  std::memset(column_a, 0, sizeof column_a);
  std::memset(column_b, 0, sizeof column_b);
  std::memset(scores, 0, sizeof scores);
}

// ==== creation and loading ===============================================================

CGameView::CGameView() {
  std::memset(s_.hands, kTileNone, sizeof s_.hands);
  std::memset(s_.discards, kTileNone, sizeof s_.discards);
}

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
  if (H <= 0) H = CGlobalScreen::kDesignHeight;
  if (W <= 0) W = CGlobalScreen::kDesignWidth;
  const float fh = static_cast<float>(H), fw = static_cast<float>(W);
  s_.face_rects[0] = eng::Rect{{195, fh - 66}, {148, 52}};
  s_.face_rects[1] = eng::Rect{{fw - 97, fh - 307}, {70, 106}};
  s_.face_rects[2] = eng::Rect{{30, 126}, {148, 52}};
  s_.face_rects[3] = eng::Rect{{38, fh - 306}, {70, 106}};
  SetBackKeyEnabled(true);
  // The overlay the login screen shows; like there, it sits at the scaled layer's origin.
  if (LoadingLayer* overlay = LoadingLayer::create())
    AddChild(overlay, LoadingLayer::kZOrder, kTagLoading);
  Schedule(
      "loading", [this](float dt) { Loading(dt); }, 0.02f);
  return true;
}

void CGameView::OnEnter() {
  eng::Layer::OnEnter();
  SetTouchPriority(0);
  SetTouchSwallow(true);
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
  const float px = Px();
  switch (step) {
    case 0: {
      if (bg_ == nullptr) {
        bg_ = eng::Sprite::Create("Tablebg.png");
        if (bg_ == nullptr) return false;
        const eng::Size s = bg_->ContentSize();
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
    case 1: {
      drop_back_ = eng::Sprite::Create("GameSetBg.png");
      if (drop_back_ == nullptr) return false;
      const eng::Size db = drop_back_->ContentSize();
      drop_back_->SetPosition((936 - db.width / 2) * px, (627 - db.height / 2) * px);
      drop_back_->SetVisible(false);
      bg_->AddChild(drop_back_, 2);
      main_menu_ = eng::Menu::Create();
      bt_menu_ = eng::MenuItemImage::Create("btMenu_Nor.png", "btMenu_Sel.png", [this](eng::Node*) {
        ShowBtMenu(!drop_[4]->IsVisible());
      });
      if (bt_menu_ == nullptr) return false;
      const eng::Size mb = bt_menu_->ContentSize();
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
        auto act = acts[i];
        drop_[i] =
            eng::MenuItemImage::Create(names[i][0], names[i][1], [act](eng::Node*) { act(); });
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
      bt_gift_ready_ =
          eng::MenuItemImage::Create("btSendGiftbgEndNor.png", "btSendGiftbgEndSel.png",
                                     [this](eng::Node*) { menuRequestGift(); });
      if (!bt_start_ || !bt_chi_cancel_ || !bt_gift_ || !bt_gift_ready_) return false;
      bt_start_->SetPosition(480 * px, 320 * px);
      bt_start_->SetVisible(false);
      const eng::Size cc = bt_chi_cancel_->ContentSize();
      bt_chi_cancel_->SetPosition((cc.width / 2 + 30) * px, (cc.height / 2 + 110) * px);
      bt_chi_cancel_->SetVisible(false);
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
      bt_gift_ready_->RunAction(eng::RepeatForever::Create(eng::Sequence::Create(
          {eng::MoveTo::Create(0.6f, {130 * px, (645 - gr.height / 2) * py}),
           eng::MoveTo::Create(0.6f, {130 * px, (635 - gr.height / 2) * py})})));
      for (eng::MenuItem* b : {bt_start_, bt_chi_cancel_, bt_gift_, bt_gift_ready_})
        main_menu_->AddChild(b);
      bg_->AddChild(main_menu_, 3);
      return true;
    }
    case 2: {
      claim_menu_ = eng::Menu::Create();
      const char* pics[5] = {"btChi.png", "btPeng.png", "btGang.png", "btHu.png", "btGuo.png"};
      const float xs[5] = {330, 480, 630, 780, 930};
      const std::function<void()> acts[5] = {[this] { OnChiButton(); },
                                             [this] {
                                               if (s_.actions & ACTION_PENG)
                                                 OnAction(ACTION_PENG, s_.current_tile);
                                             },
                                             [this] {
                                               if (s_.kong_action != 0 && s_.kong_tile != kTileNone)
                                                 OnAction(s_.kong_action, s_.kong_tile);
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
      return true;
    }
    case 3: {
      user_tip_ = eng::Sprite::Create("TableTipUserInfo.png");
      action_back_ = eng::Sprite::Create("Actionbg.png");
      tuoguan_bar_ = eng::Sprite::Create("TuoGuanBg.png");
      if (!user_tip_ || !action_back_ || !tuoguan_bar_) return false;
      user_tip_->SetVisible(false);
      bg_->AddChild(user_tip_, 3);
      auto* base = eng::Label::Create("", "simhei", 22);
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
        bt_cancel_tuoguan_->SetPosition(480, tb.height / 2);
        eng::Menu* m = eng::Menu::Create();
        m->AddChild(bt_cancel_tuoguan_);
        tuoguan_bar_->AddChild(m);
      }
      return true;
    }
    case 4: {
      dice_texture_ok_ = eng::Sprite::Create("sz_ani.png") != nullptr;
      task_panel_ = eng::Sprite::Create("JiangQuanBg.png");
      if (task_panel_ == nullptr) return false;
      const eng::Size tp = task_panel_->ContentSize();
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
        n->SetPosition(tp.width - 65, tp.height - 10 - 30 * k);
        task_panel_->AddChild(n, 1);
        panel_num_[k] = n;
      }
      eng::Sprite* tn = eng::Sprite::Create("btJiangQuanbg.png");
      eng::Sprite* ts = MakeButtonSprite("btJiangQuanbg.png", 1.0f, 200);
      if (tn != nullptr && ts != nullptr) {
        bt_task_ = eng::MenuItemSprite::Create(tn, ts, nullptr,
                                               [this](eng::Node*) { menubtShowJiangQuan(); });
        const eng::Size s = bt_task_->ContentSize();
        bt_task_->SetPosition((s.width / 2 + 50) * px, (640 - s.height / 2) * px);
        bt_task_->SetVisible(false);
        eng::Menu* m = eng::Menu::Create();
        m->AddChild(bt_task_);
        bg_->AddChild(m, 4);
      }
      eng::Settings& st = eng::Settings::Shared();
      s_.music_on = !st.GetBool(kSettingMusicOff);
      s_.effects_on = !st.GetBool(kSettingEffectsOff);
      s_.dialect_on = !st.GetBool(kSettingDialectOff);
      return true;
    }
    case 5: {
      const eng::Vec2 at[4] = {{250, 580}, {870, 390}, {90, 175}, {100, 390}};
      for (int v = 0; v < 4; ++v) {
        if (bubbles_[v] != nullptr) continue;
        eng::Sprite* b = eng::Sprite::Create(v == 1 ? "CharMsgR.png" : "CharMsgL.png");
        if (b == nullptr) return false;
        b->SetAnchorPoint(v == 1 ? eng::Vec2{1, 1} : eng::Vec2{0, 1});
        b->SetPosition(at[v].x * px, at[v].y * px);
        b->SetVisible(false);
        bg_->AddChild(b, 4);
        bubbles_[v] = b;
      }
      return true;
    }
    case 6: {
      char name[32];
      for (int n = 10; n <= 47; ++n) {
        std::snprintf(name, sizeof name, "boy/%d.mp3", n);
        eng::Audio::Shared().PreloadEffect(name);
        std::snprintf(name, sizeof name, "girl/%d.mp3", n);
        eng::Audio::Shared().PreloadEffect(name);
      }
      return true;
    }
    default:
      return true;
  }
}

void CGameView::LoadingOver() {
  Unschedule("loading");
  if (eng::Node* overlay = GetChildByTag(kTagLoading)) {
    overlay->SetVisible(false);
    overlay->RemoveFromParent();
  }
  loaded_ = true;
  SetTouchPriority(0);
  SetTouchSwallow(true);
  SetTouchEnabled(true);
  if (auto* room = dynamic_cast<CRoomSession*>(Parent())) {
    StartGameViewSuccess(room, this);
  } else {
    ENG_LOGE("Classes/CGameView: the table view has no room parent");
  }
}

// ==== dispatch ===========================================================================

bool CGameView::OnGameMessage(std::uint16_t sub, const void* data, std::uint16_t size) {
  switch (sub) {
    case 2:
      return OnSubGameEnd(data, size);
    case 6:
      return OnSubGameClock(data, size);
    case 10:
      return OnSubGiftTime(data, size);
    case 41:
      return OnSubGameStart(data, size);
    case 42:
      return OnSubWallMah(data, size);
    case 43:
      return OnSubHandMah(data, size);
    case 45:
      return OnSubComboMah(data, size);
    case 47:
      return OnSubBanker(data, size);
    case 48:
      return OnSubMingMah(data, size);
    case 49:
      return OnSubActionType(data, size);
    case 50:
      return OnSubActionPower(data, size);
    case 51:
      return OnSubPlayingMah(data, size);
    case 54:
      return OnSubOpenMah(data, size);
    case 55:
      return OnSubBackMah(data, size);
    case 56:
      return OnSubBasePoint(data, size);
    case 57:
      return OnSubJiangQuan(data, size);
    case 58:
      return OnSubNormalJiangQuan(data, size);
    case 65:
      return OnSubPlayedMah2(data, size);
    case 200:
      return OnGameMsg(data, size);
    default:
      // 3, 4, 5, 7, 44 and the server's trusteeship notices (61..64) carry nothing for us.
      return true;
  }
}

bool CGameView::OnFrameMessage(std::uint16_t sub, const void* data, std::uint16_t size) {
  if (sub == 102) {
    CHECK_RECORD(24);
    OpenScoreChoice(data);
    return true;
  }
  return sub == 103;
}

bool CGameView::OnGameSceneMessage(std::uint8_t status, bool lookon, const void* data,
                                   std::uint16_t size) {
  if (status == kStatusFree) {
    if (size != 8) {
      VIEW_RECORD_ERROR();
      return false;
    }
    // A round that ended while the link was down left its tiles here, its end unseen.
    ResetTable();
    const std::int16_t me = MeChair();
    if (me >= 0 && GetUserData(static_cast<std::uint16_t>(me)) != nullptr) {
      SetGameStatus(kStatusFree);
      if (!lookon && bt_start_ != nullptr) bt_start_->SetVisible(true);
    }
    int users = 0;
    for (std::uint16_t c = 0; c < 4; ++c) users += GetUserData(c) != nullptr ? 1 : 0;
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
  if (lookon) return;
  if (chair != INVALID_CHAIR) {
    if (chair < 4) SetUserInfo(SwitchViewChairID(chair), nullptr);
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
  return (chair - me + 6) % 4;
}

// ==== clock ==============================================================================

bool CGameView::SetGameTimer(std::uint16_t chair, int type, int seconds) {
  if (chair > 3 || seconds <= 0 || type < 0 || type > 4) return false;
  KillGameTimer(s_.timer_type);
  s_.timer_type = type;
  s_.timer_seconds = seconds;
  s_.timer_chair = static_cast<std::int16_t>(chair);
  Schedule(
      kTimerKeys[type], [this, type](float) { TimerTick(type); }, 1.0f);
  return true;
}

bool CGameView::KillGameTimer(int type) {
  if (type >= 0 && type <= 4) Unschedule(kTimerKeys[type]);
  s_.timer_type = 0;
  s_.timer_seconds = 0;
  s_.timer_chair = -1;
  return true;
}

void CGameView::TimerTick(int type) {
  eng::Ref<eng::Node> keep(this);
  s_.timer_seconds -= 1;
  if (s_.timer_seconds < 0) {
    s_.timer_seconds = 0;
    // Killed first: a time-out may start the next clock of its own.
    KillGameTimer(type);
    TimeOut(type);
  }
  UpdateTime();
}

void CGameView::TimeOut(int type) {
  const std::int16_t me = MeChair();
  switch (type) {
    case 0:
      if (!s_.trusteed) {
        ++s_.discard_timeouts;
        if (s_.discard_timeouts > 2 && s_.may_discard) AutoTrusteeship();
      }
      if (me >= 0) {
        const std::uint8_t n = s_.hand_counts[me];
        if (n > 0 && n <= kMaxHandTiles) OnTuoGuanMahClick(s_.hands[me][n - 1]);
      }
      break;
    case 1:
      HideClaimMenu();
      if (!s_.trusteed) AutoTrusteeship();
      OnTuoGuanAction(ACTION_PASS, 0);
      break;
    case 2:
      if (bg_) bg_->RemoveChildByTag(kTagKongBar);
      if (s_.trusteed) {
        OnTuoGuanAction(ACTION_KONG_REPLACEMENT, s_.back_tiles[0]);
      } else {
        AutoTrusteeship();
        OnAction(ACTION_KONG_REPLACEMENT, s_.back_tiles[0]);
      }
      break;
    default:
      break;
  }
}

void CGameView::UpdateTime() {
  if (clock_bg_ == nullptr) return;
  auto* num = dynamic_cast<eng::CharAtlas*>(clock_bg_->GetChildByTag(kTagClockNumber));
  if (num == nullptr) return;
  char text[16];
  std::snprintf(text, sizeof text, s_.timer_seconds < 10 ? "0%d" : "%d", s_.timer_seconds);
  num->SetString(text);
}

bool CGameView::OnSubGameClock(const void* data, std::uint16_t size) {
  CHECK_RECORD(3);
  CWireReader r(data, size);
  const std::uint8_t type = r.U8(), seconds = r.U8(), chair = r.U8();
  if (seconds == 0) return true;
  REJECT_RECORD(chair > 3 || type > 4);
  if (s_.trusteed && chair == MeChair()) {
    DrawGameTime(chair, 3);
    SetGameTimer(chair, type, 3);
    UpdateTime();
    return true;
  }
  DrawGameTime(chair, seconds);
  SetGameTimer(chair, type, seconds);
  UpdateTime();
  HideClaimMenu();
  return true;
}

void CGameView::DrawGameTime(std::uint16_t chair, int seconds) {
  if (clock_bg_ == nullptr) return;
  clock_bg_->RemoveAllChildren();
  clock_bg_->SetVisible(true);
  const eng::Size cs = clock_bg_->ContentSize();
  eng::Sprite* frame = eng::Sprite::Create("ClockFrame.png");
  if (frame != nullptr) {
    frame->SetPosition(cs.width / 2, cs.height / 2);
    const float turn[4] = {180, 90, 0, -90};
    const std::int16_t me = MeChair();
    if (me >= 0) frame->SetRotation(turn[me]);
    clock_bg_->AddChild(frame, 0, kTagClockFrame);
    if (chair < 4) {
      if (eng::Sprite* p = eng::Sprite::Create(kDirectionPictures[chair])) {
        const eng::Size f = frame->ContentSize(), ps = p->ContentSize();
        const eng::Vec2 at[4] = {{f.width / 2, f.height - ps.height / 2 + 5},
                                 {f.width - ps.width / 2 + 5, f.height / 2},
                                 {f.width / 2, ps.height / 2 - 5},
                                 {ps.width / 2 - 5, f.height / 2}};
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
  bg_->RemoveChildByTag(kTagFaces);
  eng::Node* c = NewContainer(kTagFaces, 1);
  const float px = Px();
  for (std::uint16_t chair = 0; chair < 4; ++chair) {
    const tagUserData* u = GetUserData(chair);
    const int view = GetDirectionFromChair(chair);
    if (u == nullptr || view < 0) continue;
    const bool horizontal = view == 0 || view == 2;
    eng::Sprite* back = eng::Sprite::Create(horizontal ? "Facebg_H.png" : "Facebg_V.png");
    eng::Sprite* face = eng::Sprite::Create(u->gender == 1 ? "UserFace_1.png" : "UserFace_2.png");
    if (back == nullptr || face == nullptr) continue;
    const eng::Size b = back->ContentSize(), f = face->ContentSize();
    const eng::Vec2 centre[4] = {{195 + b.width / 2, 626 - b.height / 2},
                                 {933 - b.width / 2, 439 - b.height / 2},
                                 {30 + b.width / 2, 126 + b.height / 2},
                                 {38 + b.width / 2, 440 - b.height / 2}};
    back->SetPosition(centre[view].x * px, centre[view].y * px);
    c->AddChild(back);
    face->SetPosition(horizontal ? eng::Vec2{25, b.height / 2}
                                 : eng::Vec2{b.width / 2, b.height - f.height / 2 - 5});
    back->AddChild(face);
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
    if (s_.banker == static_cast<std::int16_t>(chair)) {
      if (eng::Sprite* flag = eng::Sprite::Create("BankerFlag.png")) {
        const eng::Size g = flag->ContentSize();
        flag->SetPosition(horizontal ? eng::Vec2{-g.width / 2, b.height / 2}
                                     : eng::Vec2{b.width / 2, b.height + g.height / 2});
        back->AddChild(flag);
      }
    }
  }
}

void CGameView::DrawUserTip(int view) {
  if (user_tip_ == nullptr || view < 0 || view > 3) return;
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
  for (eng::MenuItem* b : six) b->SetEnabled(false);
  const eng::Vec2 base = bt_menu_->Position();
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
      drop_[i]->RunAction(eng::MoveTo::Create(0.3f, {base.x, base.y - 90.0f * (i + 1) * Px()}));
    }
  } else {
    drop_back_->SetVisible(false);
    for (int i = 0; i < 5; ++i) {
      eng::MenuItem* b = drop_[i];
      b->StopAllActions();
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
  if (GetGameStatus() > 99) {
    ShowMessageBox(WStrToUTF8(L"提 示"), WStrToUTF8(L"游戏正在进行，强退要扣分,您确定要退出吗?"));
    return;
  }
  RequestQuitGame();
  eng::Director::Shared().PopScene();
}

void CGameView::OnBackKey() {
  // The question box takes no back key of its own: here it answers Cancel.
  if (quit_box_ != nullptr && quit_box_->Parent() != nullptr) {
    quit_box_->RemoveFromParent();
    quit_box_.reset();
    return;
  }
  menubtQuitGame();
}

void CGameView::ShowMessageBox(const std::string& title, const std::string& text) {
  if (quit_box_ != nullptr && quit_box_->Parent() != nullptr) return;
  ModalDialogLayer* box = ModalDialogLayer::create("dalogbg.png");
  if (box == nullptr) return;
  box->setTitle(title.c_str(), 20);
  box->setContentText(text.c_str(), 32, 55, 80);
  box->addButton("bt_Cancel.png", "bt_Cancel.png", "", 1);
  box->addButton("bt_OK.png", "bt_OK.png", "", 0);
  box->setCallbackFunc([this](eng::Node* button) {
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
  CListServer* server = g_GlobalUnits.current_server;
  // In the match room the system seats the players: standing up would end the match for
  // the player, so the button only closes the drop-down there, as in the private room.
  if (server == nullptr || server->GetItemInfo().server_port == PRIVATE_TABLE_ROOM_PORT ||
      GetRoom() == nullptr || GetRoom()->GetRoomGenre() == ROOM_GENRE_MATCH) {
    ShowBtMenu(false);
    return;
  }
  GetRoom()->ChangeTableAction();
}

// ==== tiles on the table =================================================================

eng::Node* CGameView::NewContainer(int tag, int z) {
  bg_->RemoveChildByTag(tag);
  eng::Node* c = eng::Node::Create();
  bg_->AddChild(c, z, tag);
  return c;
}

void CGameView::UpdateWall() {
  std::memset(s_.wall, kTileNone, sizeof s_.wall);
  const int b = s_.wall_begin, e = s_.wall_end;
  if (e == (b + 135) % 136) return;
  for (int i = b;; i = (i + 1) % 136) {
    s_.wall[i] = kTileFaceDown;
    if (i == e) break;
  }
  if (e % 2 == 0) {
    s_.wall[(e + 1) % 136] = kTileFaceDown;
  } else {
    s_.wall[e - 1] = kTileNone;
  }
}

bool CGameView::OnSubWallMah(const void* data, std::uint16_t size) {
  CHECK_RECORD(2);
  CWireReader r(data, size);
  const std::uint8_t begin = r.U8(), end = r.U8();
  REJECT_RECORD(begin >= kWallTiles || end >= kWallTiles);
  s_.wall_begin = begin;
  s_.wall_end = end;
  UpdateWall();
  DrawWallMah();
  return true;
}

bool CGameView::OnSubOpenMah(const void* data, std::uint16_t size) {
  CHECK_RECORD(2);
  CWireReader r(data, size);
  const std::uint8_t place = r.U8(), tile = r.U8();
  REJECT_RECORD(place >= kWallTiles);
  s_.wall[place] = tile;
  DrawWallMah();
  return true;
}

void CGameView::DrawWallMah() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagWall, 0);
  for (int chair = 0; chair < 4; ++chair) {
    const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
    if (seat < 0) continue;
    SetMahs(c, seat, s_.wall + chair * kWallTilesPerSide);
  }
}

void CGameView::SetMahs(eng::Node* c, int seat, const std::uint8_t* places) {
  const float px = Px();
  const bool lying = seat == 1 || seat == 3;
  const int z = seat == 0 ? 0 : seat == 2 ? 2 : 1;
  for (int k = 0; k < 17; ++k) {
    eng::Vec2 lower;
    switch (seat) {
      case 0:
        lower = {214.0f + 29 * k, 516};
        break;
      case 1:
        lower = {712, 538.0f - 24 * k};
        break;
      case 2:
        lower = {746.0f - 29 * k, 124};
        break;
      default:
        lower = {248, 105.0f + 24 * k};
        break;
    }
    // Place 2k lies on top of place 2k + 1: the lower tile first, so the upper one covers it.
    for (int upper = 0; upper <= 1; ++upper) {
      const std::uint8_t place = places[2 * k + (upper ? 0 : 1)];
      eng::Sprite* t =
          MakeTile(place, lying ? Body::Lying : Body::Upright, 0.5f, 6, lying ? 90.0f : 0.0f);
      if (t == nullptr) continue;
      t->SetPosition(lower.x * px, (lower.y + (upper ? 12 : 0)) * px);
      c->AddChild(t, z);
    }
  }
}

bool CGameView::OnSubHandMah(const void* data, std::uint16_t size) {
  CHECK_RECORD(18);
  CWireReader r(data, size);
  std::uint8_t counts[4], own[14];
  r.Bytes(counts, 4);
  r.Bytes(own, 14);
  for (std::uint8_t n : counts) REJECT_RECORD(n > kMaxHandTiles);
  const std::int16_t me = MeChair();
  for (int chair = 0; chair < 4; ++chair) {
    s_.hand_counts[chair] = counts[chair];
    if (chair == me) {
      std::memset(s_.hands[chair], kTileNone, kMaxHandTiles);
      std::memcpy(s_.hands[chair], own, counts[chair]);
      DrawHandMah();
    } else {
      DrawOtherUserHandMah();
    }
  }
  // The hands can come while the dice still roll; a later roll frame would put them back.
  Unschedule("DrawSezi");
  sezi_c1_ = sezi_c2_ = 0;
  RemoveDice();
  return true;
}

void CGameView::DrawHandMah() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagOwnHand, 1);
  const std::int16_t me = MeChair();
  own_pictures_.clear();
  s_.raised = s_.dragged = -1;
  if (me < 0) return;
  SetHandMahs(c, s_.hands[me], s_.hand_counts[me]);
}

void CGameView::SetHandMahs(eng::Node* c, const std::uint8_t* tiles, int n) {
  own_pictures_.clear();
  s_.raised = s_.dragged = -1;
  const float px = Px();
  for (int i = 0; i < n && i < kMaxHandTiles; ++i) {
    if (TileLookOf(tiles[i]) != TileLook::Face) continue;
    eng::Sprite* b = MakeTile(tiles[i], Body::Large, 1.0f, -6, 0);
    if (b == nullptr) continue;
    const eng::Size s = b->ContentSize();
    float x = static_cast<float>((960 - 58 * n) / 2) + 29 + i * s.width;
    if (n % 3 == 2 && i == n - 1) x += 20;
    b->SetPosition(x * px, (s.height / 2 + 7) * px);
    c->AddChild(b);
    own_pictures_.push_back(b);
  }
}

void CGameView::DrawOtherUserHandMah() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagOtherHands, 0);
  for (int chair = 0; chair < 4; ++chair)
    if (chair != MeChair()) SetOtherHandMahs(c, chair);
}

void CGameView::SetOtherHandMahs(eng::Node* c, int chair) {
  const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
  const int n = s_.hand_counts[chair];
  if (seat < 0 || seat == 2 || n == 0) return;
  const int b = s_.meld_counts[chair] < 6 ? s_.meld_counts[chair] : 0;
  const float px = Px();
  for (int i = 0; i < n; ++i) {
    eng::Sprite* t = eng::Sprite::Create(seat == 0 ? kTileBackOpposite : kTileBackSide);
    if (t == nullptr) continue;
    const float h = t->ContentSize().height;
    eng::Vec2 p;
    const bool drawn = n % 3 == 2;
    if (seat == 0) {
      p = {804.0f - 92 * b - 34 * n + 34 * i, 619 - h / 2};
      if (drawn && i == 0) p.x -= 20;
    } else if (seat == 1) {
      t->SetFlipX(true);
      p = {820, 27.0f * n + 75 * b + 175 - 27 * i};
      if (drawn && i == 0) p.y += 20;
    } else {
      p = {153, 543.0f - 75 * b - 27 * i};
      if (drawn && i == n - 1) p.y -= 20;
    }
    t->SetPosition(p.x * px, p.y * px);
    c->AddChild(t);
  }
}

bool CGameView::OnSubComboMah(const void* data, std::uint16_t size) {
  CHECK_RECORD(196);
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (int chair = 0; chair < 4; ++chair) REJECT_RECORD(p[192 + chair] > kMaxMelds);
  for (int chair = 0; chair < 4; ++chair) {
    for (int j = 0; j < 4; ++j)
      s_.melds[chair][j] = ReadComboMahjong(p + chair * 48 + j * kComboMahjongSize);
    s_.meld_counts[chair] = p[192 + chair];
  }
  DrawComboMahs();
  return true;
}

void CGameView::DrawComboMahs() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagMelds, 0);
  for (int chair = 0; chair < 4; ++chair) SetComboMahs(c, chair);
}

void CGameView::SetComboMahs(eng::Node* c, int chair) {
  const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
  const int m = s_.meld_counts[chair];
  if (seat < 0 || m == 0) return;
  const float px = Px();
  const bool lying = seat == 1 || seat == 3;
  const int z = seat == 0 ? 0 : seat == 2 ? 2 : 1;
  for (int j = 0; j < m && j < kMaxMelds; ++j) {
    const MeldPicture pic = ArrangeMeldPicture(s_.melds[chair][j]);
    for (int layer = 0; layer < 2; ++layer) {
      const std::uint8_t* places = layer == 0 ? pic.lower : pic.upper;
      for (int t = 0; t < 3; ++t) {
        // Top and right run L1..L3; bottom and left run L3..L1.
        const int place = (seat == 0 || seat == 1) ? t : 2 - t;
        eng::Vec2 at;
        switch (seat) {
          case 0:
            at = {710.0f + 5 * m - 95 * j + 29 * t, layer == 0 ? 598.0f : 610.0f};
            break;
          case 1:
            at = {811, 190.0f + 85 * j - 24 * t};
            break;
          case 2:
            at = {75.0f + 95 * j + 29 * t, layer == 0 ? 31.0f : 43.0f};
            break;
          default:
            at = {162, 590.0f - 85 * j - 24 * t};
            break;
        }
        eng::Sprite* tile = MakeTile(places[place], lying ? Body::Lying : Body::Upright, 0.5f, 5,
                                     lying ? 90.0f : 0.0f);
        if (tile == nullptr) continue;
        tile->SetPosition(at.x * px, at.y * px);
        c->AddChild(tile, z);
      }
    }
  }
}

bool CGameView::OnSubMingMah(const void* data, std::uint16_t size) {
  CHECK_RECORD(220);
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (int chair = 0; chair < 4; ++chair) REJECT_RECORD(p[216 + chair] > kMaxHandTiles);
  if (bg_ != nullptr) bg_->RemoveChildByTag(kTagOtherHands);
  for (int chair = 0; chair < 4; ++chair) {
    std::memcpy(s_.hands[chair], p + chair * 14, 14);
    s_.hand_counts[chair] = p[216 + chair];
  }
  DrawMingMahs();
  return true;
}

void CGameView::DrawMingMahs() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagRevealed, 0);
  for (int chair = 0; chair < 4; ++chair)
    if (chair != MeChair()) SetMingMahs(c, chair);
}

void CGameView::SetMingMahs(eng::Node* c, int chair) {
  const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
  const int n = s_.hand_counts[chair];
  if (seat < 0 || seat == 2 || n == 0) return;
  const int b = s_.meld_counts[chair] < 6 ? s_.meld_counts[chair] : 0;
  const float px = Px();
  const bool lying = seat != 0;
  for (int i = 0; i < n && i < kMaxHandTiles; ++i) {
    eng::Sprite* t = MakeTile(s_.hands[chair][i], lying ? Body::Lying : Body::Upright, 0.5f, 6,
                              lying ? 90.0f : 0.0f);
    if (t == nullptr) continue;
    const float h = t->ContentSize().height;
    eng::Vec2 p;
    if (seat == 0)
      p = {801.0f - 92 * b - 29 * n + 29 * i, 619 - h / 2};
    else if (seat == 1)
      p = {820, 27.0f * n + 75 * b + 175 - 27 * i};
    else
      p = {153, 543.0f - 75 * b - 27 * i};
    t->SetPosition(p.x * px, p.y * px);
    c->AddChild(t);
  }
}

bool CGameView::OnSubPlayedMah2(const void* data, std::uint16_t size) {
  CHECK_RECORD(436);
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (int chair = 0; chair < 4; ++chair) REJECT_RECORD(p[432 + chair] > kDiscardPlaces);
  std::memcpy(s_.discards, p, 216);
  std::memcpy(s_.marks, p + 216, 216);
  std::memcpy(s_.discard_counts, p + 432, 4);
  DrawPlayedMahs();
  return true;
}

void CGameView::DrawPlayedMahs() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagDiscards, 0);
  for (int chair = 0; chair < 4; ++chair) SetPlayedMahs(c, chair);
}

void CGameView::SetPlayedMahs(eng::Node* c, int chair) {
  const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
  const int n = s_.discard_counts[chair];
  if (seat < 0 || n == 0) return;
  const float px = Px();
  const bool lying = seat == 1 || seat == 3;
  const float turn[4] = {180, -90, 0, 90};
  for (int place = 0; place < n && place < kDiscardPlacesShown; ++place) {
    const int row = place < 11 ? 0 : place < 20 ? 1 : 2;
    const int k = place - (row == 0 ? 0 : row == 1 ? 11 : 20);
    eng::Vec2 at;
    int z = 0;
    switch (seat) {
      case 0:
        at = {626.0f - 29 * row - 29 * k, 464.0f - 33 * row};
        break;
      case 1:
        at = {666.0f - 38 * row, 212.0f + 24 * row + 24 * k};
        z = 11 - 2 * row - k;
        break;
      case 2:
        at = {334.0f + 29 * row + 29 * k, row == 0 ? 191.0f : row == 1 ? 225.0f : 259.0f};
        z = 2 - row;
        break;
      default:
        at = {294.0f + 38 * row, 443.0f - 24 * row - 24 * k};
        break;
    }
    eng::Sprite* t = MakeTile(s_.discards[chair][place], lying ? Body::Lying : Body::Upright, 0.5f,
                              5, turn[seat]);
    if (t == nullptr) continue;
    if (s_.marks[chair][place] != 0) t->SetColor({225, 200, 200});
    t->SetPosition(at.x * px, at.y * px);
    c->AddChild(t, z);
  }
}

void CGameView::DrawTwoBackMahs() {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagTwoBack, 0);
  const float px = Px();
  for (int i = 0; i < 2; ++i) {
    if (TileLookOf(s_.back_tiles[i]) != TileLook::Face) continue;
    eng::Sprite* t = MakeTile(s_.back_tiles[i], Body::Large, 1.0f, -6, 0);
    if (t == nullptr) continue;
    const eng::Size s = t->ContentSize();
    t->SetScale(0.7f);
    t->SetPosition((32 + 0.35f * s.width + i * (0.7f * s.width + 3)) * px,
                   (603 - 0.35f * s.height) * px);
    c->AddChild(t);
  }
}

void CGameView::DrawKongBu(const std::uint8_t* tiles) {
  if (bg_ == nullptr) return;
  eng::Node* bar_holder = NewContainer(kTagKongBar, 1);
  eng::Sprite* bar = eng::Sprite::Create("ActionBar.png");
  if (bar == nullptr) return;
  const float px = Px(),
              py = CGlobalScreen::getProportionY(0) > 0 ? CGlobalScreen::getProportionY(0) : 1;
  const eng::Size s = bar->ContentSize();
  // The bar itself is the container's only child; the container is what tag 30 finds.
  bar->SetPosition((940 - s.width / 2) * px, (s.height / 2 + 110) * px);
  bar_holder->AddChild(bar);
  for (int k = 0; k < 2; ++k) {
    s_.back_rects[k] = eng::Rect{{(940 - s.width + k * s.width / 2) * px, 110 * py},
                                 {s.width / 2 * px, s.height * py}};
    eng::Sprite* t = MakeTile(tiles[k], Body::Upright, 0.5f, 5, 0);
    if (t == nullptr || TileLookOf(tiles[k]) != TileLook::Face) continue;
    t->SetPosition(s.width / 4 - 14 + k * s.width / 2, s.height / 2);
    bar->AddChild(t);
  }
}

void CGameView::DrawPlayingMahs(std::uint16_t chair, std::uint8_t tile) {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagPlaying, 1);
  if (chair == INVALID_CHAIR || TileLookOf(tile) != TileLook::Face) return;
  const int seat = GetDirectionFromChair(chair);
  if (seat < 0) return;
  eng::Sprite* plate = eng::Sprite::Create("PlayingMah_Back.png");
  eng::Sprite* t = MakeTile(tile, Body::Large, 1.0f, -6, 0);
  if (plate == nullptr || t == nullptr) return;
  const eng::Size ps = plate->ContentSize();
  const float h = ps.height;
  const eng::Vec2 at[4] = {
      {480, 530 - h / 2}, {710 - h / 2, 320}, {480, h / 2 + 120}, {h / 2 + 250, 320}};
  plate->SetPosition(at[seat].x * Px(), at[seat].y * Px());
  t->SetPosition(ps.width / 2, ps.height / 2);
  plate->AddChild(t);
  c->AddChild(plate);
}

void CGameView::RemoveDice() {
  if (bg_ == nullptr) return;
  while (eng::Node* d = bg_->GetChildByTag(kTagDice)) {
    d->SetVisible(false);
    d->RemoveFromParent();
  }
}

// ==== player actions =====================================================================

void CGameView::HideClaimButtons() {
  for (eng::MenuItem* b : claim_)
    if (b) b->SetVisible(false);
  HideClaimMenu();
}

void CGameView::HideClaimMenu() {
  if (claim_menu_) claim_menu_->SetVisible(false);
  if (bt_chi_cancel_) bt_chi_cancel_->SetVisible(false);
  // An opened chi panel goes with its offer: while it shows it takes every touch on the
  // table, the own hand's among them.
  s_.chi_panel_open = false;
  s_.chi_count = 0;
  if (bg_ != nullptr) bg_->RemoveChildByTag(kTagChiPanel);
}

void CGameView::EndReplacementOffer() {
  if (bg_ == nullptr) return;
  bg_->RemoveChildByTag(kTagTwoBack);
  bg_->RemoveChildByTag(kTagKongBar);
}

void CGameView::OnAction(std::uint32_t action, std::uint8_t tile) {
  if (action == ACTION_PASS && s_.may_discard) return;
  HideClaimMenu();
  EndReplacementOffer();
  s_.may_discard = false;
  std::uint8_t rec[8] = {};
  for (int i = 0; i < 4; ++i) rec[i] = static_cast<std::uint8_t>(action >> (8 * i));
  rec[4] = tile;
  SendData(52, rec, sizeof rec);
}

void CGameView::OnTuoGuanAction(std::uint32_t action, std::uint8_t tile) {
  if (action == ACTION_PASS && s_.may_discard) return;
  if (action == ACTION_KONG_REPLACEMENT) EndReplacementOffer();
  s_.may_discard = false;
  std::uint8_t rec[8] = {};
  for (int i = 0; i < 4; ++i) rec[i] = static_cast<std::uint8_t>(action >> (8 * i));
  rec[4] = tile;
  SendData(52, rec, sizeof rec);
}

void CGameView::OnTuoGuanMahClick(std::uint8_t tile) {
  const std::int16_t me = MeChair();
  if (me < 0 || !s_.may_discard) return;
  std::uint8_t& count = s_.hand_counts[me];
  if (count == 0 || count > kMaxHandTiles) return;
  // Only a tile really taken out of the hand is played; the count never wraps.
  if (!logic_.DeleteMah(s_.hands[me], count, tile)) {
    ENG_LOGE("Classes/CGameView: discard of a tile not in the hand (0x%02x)", tile);
    return;
  }
  s_.may_discard = false;
  --count;
  s_.hands[me][count] = kTileNone;
  logic_.SortMah(s_.hands[me], count);
  DrawHandMah();
  SendData(51, &tile, 1);
}

bool CGameView::OnSubBackMah(const void* data, std::uint16_t size) {
  CHECK_RECORD(2);
  const auto* p = static_cast<const std::uint8_t*>(data);
  s_.back_tiles[0] = p[0];
  s_.back_tiles[1] = p[1];
  DrawTwoBackMahs();
  return true;
}

bool CGameView::OnSubActionPower(const void* data, std::uint16_t size) {
  CHECK_RECORD(16);
  CWireReader r(data, size);
  const std::uint8_t may = r.U8();
  r.Skip(3);
  const std::uint32_t actions = r.U32();
  std::uint8_t kong_tiles[4];
  r.Bytes(kong_tiles, 4);
  const std::uint8_t kong_count = r.U8();
  REJECT_RECORD(kong_count > 4);
  s_.may_discard = may != 0;
  s_.actions = actions;
  if (actions == ACTION_KONG_REPLACEMENT) {
    DrawKongBu(s_.back_tiles);
    return true;
  }
  // Any other offer means the replacement choice is over, chosen here or by the server.
  EndReplacementOffer();
  if (actions == 0) return true;
  HideClaimButtons();
  s_.kong_action = 0;
  s_.kong_tile = kTileNone;
  const std::uint8_t t = s_.current_tile;
  bool marks[4] = {};  // chi, peng, gang, hu
  tagComboMahjong cand[3] = {};
  int n = 0;
  const struct {
    std::uint32_t bit;
    std::uint32_t type;
    int first;
  } chi[3] = {{ACTION_CHI_LOW, MELD_CHI_LOW, 0},
              {ACTION_CHI_MIDDLE, MELD_CHI_MIDDLE, -1},
              {ACTION_CHI_HIGH, MELD_CHI_HIGH, -2}};
  for (const auto& c : chi) {
    if (!(actions & c.bit)) continue;
    tagComboMahjong& m = cand[n++];
    m.type = c.type;
    m.tile_count = 3;
    for (int j = 0; j < 3; ++j) m.tiles[j] = static_cast<std::uint8_t>(t + c.first + j);
    m.tiles[3] = kTileNone;
    marks[0] = true;
  }
  s_.chi_count = 0;
  if (n >= 2) DrawOperatePanl(cand, n);
  if (actions & ACTION_PENG) marks[1] = true;
  if (actions & ACTION_KONG_DISCARD) {
    s_.kong_action = ACTION_KONG_DISCARD;
    s_.kong_tile = t;
    marks[2] = true;
  }
  if (actions & (ACTION_KONG_CONCEALED | ACTION_KONG_ADDED)) {
    const std::int16_t me = MeChair();
    for (int k = 0; k < kong_count; ++k) {
      const std::uint16_t held =
          me >= 0 ? logic_.GetMahCount(s_.hands[me], s_.hand_counts[me], kong_tiles[k]) : 0;
      s_.kong_action = held == 4 ? ACTION_KONG_CONCEALED : ACTION_KONG_ADDED;
      s_.kong_tile = kong_tiles[k];
    }
    marks[2] = true;
  }
  if (actions & ACTION_HU) {
    marks[3] = true;
    if (s_.trusteed) OnAction(ACTION_HU, t);
  }
  // Right to left: hu, gang, peng, chi.
  const float px = Px();
  int placed = 0;
  for (int b : {3, 2, 1, 0}) {
    if (!marks[b] || claim_[b] == nullptr) continue;
    ++placed;
    const eng::Size s = claim_[b]->ContentSize();
    claim_[b]->SetPosition((930 - 150.0f * placed - s.width / 2) * px, (s.height / 2 + 110) * px);
    claim_[b]->SetVisible(true);
  }
  if (placed > 0) {
    if (claim_[4]) claim_[4]->SetVisible(true);
    if (claim_menu_) claim_menu_->SetVisible(true);
  }
  return true;
}

void CGameView::DrawOperatePanl(const tagComboMahjong* candidates, int n) {
  if (bg_ == nullptr || n <= 1) return;
  s_.chi_panel_open = true;
  s_.chi_count = n;
  eng::Node* panel = NewContainer(kTagChiPanel, 1);
  panel->SetVisible(false);
  const float px = Px(),
              py = CGlobalScreen::getProportionY(0) > 0 ? CGlobalScreen::getProportionY(0) : 1;
  for (int i = 0; i < n && i < 3; ++i) {
    eng::Sprite* bar = eng::Sprite::Create("ActionBar.png");
    if (bar == nullptr) continue;
    const eng::Size s = bar->ContentSize();
    bar->SetPosition((940 - i * s.width - s.width / 2) * px, (s.height / 2 + 110) * px);
    panel->AddChild(bar);
    for (int j = 0; j < candidates[i].tile_count && j < 3; ++j) {
      if (TileLookOf(candidates[i].tiles[j]) != TileLook::Face) continue;
      eng::Sprite* t = MakeTile(candidates[i].tiles[j], Body::Upright, 0.5f, 5, 0);
      if (t == nullptr) continue;
      t->SetPosition(s.width / 2 - 31 + 29 * j, s.height / 2);
      bar->AddChild(t);
    }
    s_.chi_rects[i] =
        eng::Rect{{(940 - s.width - i * s.width) * px, 110 * py}, {s.width * px, s.height * py}};
    const std::uint32_t type = candidates[i].type;
    s_.chi_bits[i] = type == MELD_CHI_LOW      ? ACTION_CHI_LOW
                     : type == MELD_CHI_MIDDLE ? ACTION_CHI_MIDDLE
                                               : ACTION_CHI_HIGH;
  }
}

void CGameView::OnChiButton() {
  if (!(s_.actions & (ACTION_CHI_LOW | ACTION_CHI_MIDDLE | ACTION_CHI_HIGH))) return;
  eng::Node* panel = bg_ != nullptr ? bg_->GetChildByTag(kTagChiPanel) : nullptr;
  if (!s_.chi_panel_open || panel == nullptr) {
    const std::uint32_t bit = (s_.actions & ACTION_CHI_LOW)      ? ACTION_CHI_LOW
                              : (s_.actions & ACTION_CHI_MIDDLE) ? ACTION_CHI_MIDDLE
                                                                 : ACTION_CHI_HIGH;
    OnAction(bit, s_.current_tile);
    return;
  }
  panel->SetVisible(true);
  if (bt_chi_cancel_) bt_chi_cancel_->SetVisible(true);
  if (claim_menu_) claim_menu_->SetVisible(false);
}

void CGameView::OnChiCancel() {
  if (bt_chi_cancel_) bt_chi_cancel_->SetVisible(false);
  if (eng::Node* panel = bg_ != nullptr ? bg_->GetChildByTag(kTagChiPanel) : nullptr)
    panel->SetVisible(false);
  if (claim_menu_) claim_menu_->SetVisible(true);
}

void CGameView::PlayVoice(std::uint16_t chair, const char* number) {
  const tagUserData* u = GetUserData(chair);
  if (u == nullptr || !s_.effects_on) return;
  char name[32];
  std::snprintf(name, sizeof name, "%s/%s.mp3", u->gender == 1 ? "boy" : "girl", number);
  eng::Audio::Shared().PlayEffect(name);
}

bool CGameView::OnSubPlayingMah(const void* data, std::uint16_t size) {
  CHECK_RECORD(2);
  const auto* p = static_cast<const std::uint8_t*>(data);
  const std::uint8_t chair = p[0], tile = p[1];
  REJECT_RECORD(chair > 3);
  if (action_back_ && action_back_->IsVisible()) action_back_->SetVisible(false);
  s_.current_tile = tile;
  DrawPlayingMahs(chair, tile);
  if (const int voice = TileVoiceNumber(tile); voice != 0) {
    char number[8];
    std::snprintf(number, sizeof number, "%d%d", TileSuit(tile), TileRank(tile));
    PlayVoice(chair, number);
  }
  return true;
}

bool CGameView::OnSubActionType(const void* data, std::uint16_t size) {
  CHECK_RECORD(8);
  CWireReader r(data, size);
  const std::uint8_t chair = r.U8();
  r.Skip(3);
  const std::uint32_t action = r.U32();
  REJECT_RECORD(chair > 3);
  if (action_back_ && action_back_->IsVisible()) action_back_->SetVisible(false);
  DrawPlayingMahs(INVALID_CHAIR, kTileNone);
  DrawActionAni(chair, action);
  const char* number = nullptr;
  switch (action) {
    case ACTION_CHI_LOW:
    case ACTION_CHI_MIDDLE:
    case ACTION_CHI_HIGH:
      number = "10";
      break;
    case ACTION_PENG:
      number = "40";
      break;
    case ACTION_KONG_DISCARD:
    case ACTION_KONG_CONCEALED:
    case ACTION_KONG_ADDED:
      number = "20";
      break;
    case ACTION_HU:
      number = "30";
      break;
    default:
      break;
  }
  if (number != nullptr) PlayVoice(chair, number);
  return true;
}

void CGameView::DrawActionAni(std::uint16_t chair, std::uint32_t action) {
  if (chair >= 4 || action == 0 || action_back_ == nullptr) return;
  action_back_->RemoveAllChildren();
  action_back_->SetVisible(false);
  const int seat = GetDirectionFromChair(chair);
  if (seat < 0) return;
  const float h = action_back_->ContentSize().height, px = Px();
  const eng::Vec2 at[4] = {
      {480, 530 - h / 2}, {710 - h / 2, 320}, {480, h / 2 + 120}, {h / 2 + 250, 320}};
  action_back_->SetPosition(at[seat].x * px, at[seat].y * px);
  const char* pic = (action & 0x007)   ? "Chi.png"
                    : (action & 0x008) ? "Peng.png"
                    : (action & 0x0F0) ? "Gang.png"
                    : (action & 0x100) ? "Hu.png"
                                       : nullptr;
  if (pic != nullptr) {
    const eng::Size s = action_back_->ContentSize();
    if (eng::Sprite* a = eng::Sprite::Create(pic)) {
      a->SetPosition(s.width / 2, s.height / 2);
      action_back_->AddChild(a, 1);
    }
    if (eng::Sprite* b = eng::Sprite::Create(pic)) {
      b->SetPosition(s.width / 2, s.height / 2);
      b->RunAction(
          eng::Spawn::Create({eng::ScaleBy::Create(0.5f, 1.5f), eng::FadeOut::Create(0.6f)}));
      action_back_->AddChild(b, 0, kTagActionAni);
    }
  }
  action_back_->SetVisible(true);
}

// ---- own hand touches ----

bool CGameView::HandTouchAllowed() const {
  const std::int16_t me = MeChair();
  return GetGameStatus() == kStatusPlaying && me >= 0 && s_.hand_counts[me] > 0 &&
         !(tuoguan_bar_ != nullptr && tuoguan_bar_->IsVisible()) && !own_pictures_.empty() &&
         s_.may_discard && own_pictures_.size() % 3 == 2;
}

float CGameView::RestY() const {
  if (own_pictures_.empty()) return 0;
  return (own_pictures_[0]->ContentSize().height / 2 + 7) * Px();
}

int CGameView::TileUnder(eng::Vec2 p) const {
  for (std::size_t i = 0; i < own_pictures_.size(); ++i)
    if (Contains(own_pictures_[i]->BoundingBox(), p)) return static_cast<int>(i);
  return -1;
}

bool CGameView::OnTouchBegan(eng::Touch* t) {
  if (!loaded_ || bg_ == nullptr) return true;
  if (HandTouchAllowed() && s_.raised < 0) {
    s_.dragged = TileUnder(bg_->ConvertTouchToNodeSpace(t));
  }
  return true;
}

void CGameView::OnTouchMoved(eng::Touch* t) {
  if (bg_ == nullptr || !HandTouchAllowed() || s_.raised >= 0 || s_.dragged < 0) return;
  if (s_.dragged >= static_cast<int>(own_pictures_.size())) return;
  eng::Sprite* tile = own_pictures_[s_.dragged];
  const float y = bg_->ConvertTouchToNodeSpace(t).y;
  const float y0 = RestY(), h = tile->ContentSize().height * Px();
  if (y < y0)
    tile->SetPosition(tile->PositionX(), y0);
  else if (y <= y0 + 2 * h)
    tile->SetPosition(tile->PositionX(), y);
}

void CGameView::OnTouchEnded(eng::Touch* t) {
  if (bg_ == nullptr) return;
  eng::Ref<eng::Node> keep(this);
  const eng::Vec2 p = bg_->ConvertTouchToNodeSpace(t);
  // The faces first: a tip for a seated user, else a shown tip goes away.
  bool tip = false;
  for (int v = 0; v < 4; ++v) {
    if (Contains(s_.face_rects[v], p) && GetUserInfo(static_cast<std::uint16_t>(v)) != nullptr) {
      DrawUserTip(v);
      tip = user_tip_ != nullptr && user_tip_->IsVisible();
      break;
    }
  }
  if (!tip && user_tip_ != nullptr && user_tip_->IsVisible()) user_tip_->SetVisible(false);

  if (eng::Node* panel = bg_->GetChildByTag(kTagChiPanel); panel && panel->IsVisible()) {
    for (int i = 0; i < s_.chi_count && i < 3; ++i) {
      if (Contains(s_.chi_rects[i], p)) {
        OnAction(s_.chi_bits[i], s_.current_tile);
        return;
      }
    }
    return;
  }
  if (eng::Node* bar = bg_->GetChildByTag(kTagKongBar); bar && bar->IsVisible()) {
    for (int k = 0; k < 2; ++k) {
      if (Contains(s_.back_rects[k], p)) {
        OnAction(ACTION_KONG_REPLACEMENT, s_.back_tiles[k]);
        return;
      }
    }
    return;
  }
  if (!HandTouchAllowed()) return;
  const std::int16_t me = MeChair();
  const float y0 = RestY();
  if (s_.dragged >= 0 && s_.dragged < static_cast<int>(own_pictures_.size())) {
    eng::Sprite* tile = own_pictures_[s_.dragged];
    const float h = tile->ContentSize().height * Px();
    if (tile->PositionY() > y0 + h) {
      OnTuoGuanMahClick(s_.hands[me][s_.dragged]);
      return;
    }
    tile->SetPosition(tile->PositionX(), y0);
    s_.dragged = -1;
  }
  for (std::size_t i = 0; i < own_pictures_.size(); ++i) {
    eng::Sprite* tile = own_pictures_[i];
    if (!Contains(tile->BoundingBox(), p)) continue;
    if (tile->PositionY() <= y0 + 0.5f) {
      if (s_.raised >= 0 && s_.raised != static_cast<int>(i) &&
          s_.raised < static_cast<int>(own_pictures_.size()))
        own_pictures_[s_.raised]->SetPosition(own_pictures_[s_.raised]->PositionX(), y0);
      tile->SetPosition(tile->PositionX(), y0 + 30 * Px());
      s_.raised = static_cast<int>(i);
      s_.dragged = -1;
      return;
    }
    if (static_cast<int>(i) == s_.raised) {
      OnTuoGuanMahClick(s_.hands[me][i]);
      return;
    }
    tile->SetPosition(tile->PositionX(), y0);
  }
}

// ==== round start and end ================================================================

void CGameView::menubtGameStart() {
  if (bt_start_) bt_start_->SetVisible(false);
  if (bt_task_ && bt_task_->IsVisible()) bt_task_->SetVisible(false);
  ResetTable();
  SendUserReady(nullptr, 0);
  if (s_.task_shown) menubtShowJiangQuan();
}

void CGameView::ResetTable() {
  s_.trusteed = false;
  s_.discard_timeouts = 0;
  if (tuoguan_bar_) tuoguan_bar_->SetVisible(false);
  std::memset(s_.wall, kTileFaceDown, sizeof s_.wall);
  s_.wall_begin = 0;
  s_.wall_end = 134;
  s_.timer_chair = -1;
  s_.banker = -1;
  s_.base_score = 1;
  s_.may_discard = false;
  s_.actions = 0;
  s_.current_tile = kTileNone;
  s_.chi_panel_open = false;
  s_.chi_count = 0;
  std::memset(s_.hands, kTileNone, sizeof s_.hands);
  std::memset(s_.hand_counts, 0, sizeof s_.hand_counts);
  s_.back_tiles[0] = s_.back_tiles[1] = 0;
  std::memset(s_.melds, 0, sizeof s_.melds);
  std::memset(s_.meld_counts, 0, sizeof s_.meld_counts);
  std::memset(s_.discards, kTileNone, sizeof s_.discards);
  std::memset(s_.marks, 0, sizeof s_.marks);
  std::memset(s_.discard_counts, 0, sizeof s_.discard_counts);
  if (action_back_) action_back_->SetVisible(false);
  if (bg_ != nullptr) {
    for (int tag = kTagWall; tag <= kTagChiPanel; ++tag) bg_->RemoveChildByTag(tag);
    bg_->RemoveChildByTag(kTagRoundScores);
    bg_->RemoveChildByTag(kTagKongBar);
  }
  RemoveChildByTag(kTagResult);
  RemoveDice();
  own_pictures_.clear();
  s_.raised = s_.dragged = -1;
}

bool CGameView::OnSubGameStart(const void* data, std::uint16_t size) {
  CHECK_RECORD(2);
  const auto* p = static_cast<const std::uint8_t*>(data);
  s_.dice[0] = p[0];
  s_.dice[1] = p[1];
  SetGameStatus(kStatusPlaying);
  if (bt_start_) bt_start_->SetVisible(false);
  sezi_c1_ = sezi_c2_ = 0;
  Schedule(
      "DrawSezi", [this](float) { DrawSezi(); }, 0);
  return true;
}

void CGameView::DrawSezi() {
  if (bg_ == nullptr) return;
  RemoveDice();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const float px = Px();
  if (dice_texture_ok_) {
    int r = std::rand();
    if (eng::Sprite* d1 =
            eng::Sprite::Create("sz_ani.png", eng::Rect{{108.0f * sezi_c1_, 0}, {108, 130}})) {
      d1->SetScale(0.8f);
      d1->SetPosition((sezi_c1_ * (r % 80) + 260) * px, (500 - sezi_c1_ * (r % 40)) * px);
      bg_->AddChild(d1, 1, kTagDice);
    }
    r = std::rand();
    if (eng::Sprite* d2 =
            eng::Sprite::Create("sz_ani.png", eng::Rect{{108.0f * sezi_c2_, 0}, {108, 130}})) {
      d2->SetScale(0.8f);
      d2->SetPosition((sezi_c2_ * (r % 50) + 280) * px, (sezi_c2_ * (r % 40) + 160) * px);
      bg_->AddChild(d2, 1, kTagDice);
    }
  }
  ++sezi_c1_;
  ++sezi_c2_;
  if (sezi_c1_ > 4 || sezi_c2_ > 4) {
    Unschedule("DrawSezi");
    sezi_c1_ = sezi_c2_ = 0;
    RemoveDice();
    const int sx = (std::rand() & 1) ? 1 : -1, sy = (std::rand() & 1) ? 1 : -1;
    for (int d = 0; d < 2; ++d) {
      const std::uint8_t v = s_.dice[d];
      if (v < 1 || v > 6) continue;
      eng::Sprite* f = eng::Sprite::Create(kDicePictures[v - 1]);
      if (f == nullptr) continue;
      const int r = std::rand();
      const float sign = d == 0 ? 1.0f : -1.0f;
      f->SetScale(0.8f);
      f->SetPosition((480 + sign * sx * (r % 50 + 50)) * px,
                     (320 + sign * sy * (r % 50 + 50)) * px);
      bg_->AddChild(f, 1, kTagDice);
    }
  }
}

bool CGameView::OnSubBanker(const void* data, std::uint16_t size) {
  CHECK_RECORD(1);
  const std::uint8_t chair = *static_cast<const std::uint8_t*>(data);
  REJECT_RECORD(chair > 3);
  s_.banker = chair;
  DrawUserFace();
  return true;
}

bool CGameView::OnSubGameEnd(const void* data, std::uint16_t size) {
  CHECK_RECORD(168);
  const auto* p = static_cast<const std::uint8_t*>(data);
  REJECT_RECORD(p[62] > kMaxHandTiles || p[112] > kMaxMelds);
  CWireReader r(data, size);
  std::int64_t scores[4];
  for (auto& v : scores) v = r.I64();
  s_.trusteed = false;
  s_.discard_timeouts = 0;
  if (tuoguan_bar_ && tuoguan_bar_->IsVisible()) tuoguan_bar_->SetVisible(false);
  SetGameStatus(kStatusFree);
  KillGameTimer(s_.timer_type);
  HideClaimMenu();
  EndReplacementOffer();
  if (clock_bg_ && clock_bg_->IsVisible()) clock_bg_->SetVisible(false);
  DrawUserWinScore(scores);

  tagEndInfo info;
  info.reset();
  for (std::uint16_t c = 0; c < 4; ++c) {
    if (const tagUserData* u = GetUserData(c)) {
      std::memcpy(info.names[c], u->nickname, 32);
      info.names[c][31] = '\0';
    }
  }
  r.Bytes(info.extra_bytes, 3);
  r.Skip(1);
  for (auto& v : info.extra_values) v = r.I32();
  r.Bytes(info.hand_tiles, 14);
  info.hand_count = r.U8();
  r.Skip(1);
  for (int j = 0; j < 4; ++j) info.melds[j] = ReadComboMahjong(p + 64 + j * kComboMahjongSize);
  r.Skip(48);
  info.meld_count = r.U8();
  r.Skip(3);
  for (auto& v : info.column_a) v = r.I32();
  for (auto& v : info.column_b) v = r.I32();
  std::memcpy(info.scores, scores, sizeof scores);

  RemoveChildByTag(kTagResult);
  if (GameResultLayer* result = GameResultLayer::create(this)) {
    result->SetPosition(-s_.offset_x, -s_.offset_y);
    result->SetVisible(false);
    result->SetResultInfo(GetMeChairID(), info);
    AddChild(result, 1, kTagResult);
  }
  ScheduleOnce(
      "ShowGameResult", [this](float) { ShowGameResult(); }, 3.0f);
  return true;
}

void CGameView::ShowGameResult() {
  if (bt_start_ && !bt_start_->IsVisible()) bt_start_->SetVisible(true);
  if (eng::Node* result = GetChildByTag(kTagResult)) result->SetVisible(true);
}

void CGameView::DrawUserWinScore(const std::int64_t* scores) {
  if (bg_ == nullptr) return;
  eng::Node* c = NewContainer(kTagRoundScores, 3);
  const float px = Px();
  for (int chair = 0; chair < 4; ++chair) {
    const int seat = GetDirectionFromChair(static_cast<std::uint16_t>(chair));
    if (seat < 0) continue;
    char text[32];
    const std::int64_t v = scores[chair];
    // '.' is the atlas's minus sign and '/' its plus sign.
    if (v < 0) {
      std::snprintf(text, sizeof text, "%s%" PRIu64, ".",
                    static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v));
    } else {
      std::snprintf(text, sizeof text, "%s%" PRId64, "/", v);
    }
    auto* a = eng::CharAtlas::Create(text, "ScoreNum2.png", 17, 22, '.');
    if (a == nullptr) continue;
    const eng::Vec2 at[4] = {{480, 540}, {760, 320}, {480, 100}, {100, 320}};
    a->SetPosition(at[seat].x * px, at[seat].y * px);
    a->SetOpacity(0);
    a->RunAction(eng::Spawn::Create({eng::MoveBy::Create(0.6f, {0, 50 * px}),
                                     eng::FadeIn::Create(0.6f), eng::ScaleBy::Create(0.6f, 1.5f)}));
    c->AddChild(a);
  }
}

// ==== trusteeship ========================================================================

void CGameView::SendTrustee(bool on) {
  std::uint8_t rec[8] = {};
  const std::uint32_t chair = GetMeChairID();
  for (int i = 0; i < 4; ++i) rec[i] = static_cast<std::uint8_t>(chair >> (8 * i));
  rec[4] = on ? 1 : 0;
  SendData(59, rec, sizeof rec);
}

void CGameView::AutoTrusteeship() {
  if (GetGameStatus() != kStatusPlaying || s_.trusteed) return;
  s_.trusteed = true;
  if (tuoguan_bar_) tuoguan_bar_->SetVisible(true);
  SendTrustee(true);
}

void CGameView::menubtTrusteeship() {
  AutoTrusteeship();
  ShowBtMenu(false);
}

void CGameView::menubtActionCancelTuoGuan() {
  s_.trusteed = false;
  s_.discard_timeouts = 0;
  if (tuoguan_bar_) tuoguan_bar_->SetVisible(false);
  SendTrustee(false);
}

// ==== settings and base score ============================================================

void CGameView::EnableBackMusic(bool on) {
  if (on)
    eng::Audio::Shared().PlayMusic("background.mp3", true);
  else
    eng::Audio::Shared().StopMusic();
}

bool CGameView::OnSubBasePoint(const void* data, std::uint16_t size) {
  CHECK_RECORD(4);
  CWireReader r(data, size);
  s_.base_score = r.I32();
  DrawBasePoint();
  return true;
}

void CGameView::DrawBasePoint() {
  auto* label = dynamic_cast<eng::Label*>(base_label_);
  if (label == nullptr) return;
  char text[48];
  std::snprintf(text, sizeof text, "底注: %" PRId32, s_.base_score);
  label->SetString(text);
  label->SetVisible(s_.base_label_shown);
  const float task_h = bt_task_ != nullptr ? bt_task_->ContentSize().height : 0;
  const float py = CGlobalScreen::getProportionY(0) > 0 ? CGlobalScreen::getProportionY(0) : 1;
  label->SetPosition(5 * Px(), (640 - task_h - 3) * py);
}

void CGameView::OpenScoreChoice(const void* data) {
  CWireReader r(data, 24);
  const std::int32_t a = r.I32(), b = r.I32(), c = r.I32();
  if (SetScoreLayer* l = SetScoreLayer::create(this)) {
    l->SetPosition(-s_.offset_x, -s_.offset_y);
    l->SetBaseScoreInfo(a, b, c);
    AddChild(l, 1);
  }
}

void CGameView::SetBaseScore(std::int32_t score) {
  s_.base_label_shown = true;
  if (score <= 0) score = 10;
  std::uint8_t rec[8] = {};
  for (int i = 0; i < 4; ++i)
    rec[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(score) >> (8 * i));
  SendSetTableScore(rec, sizeof rec);
  if (score == s_.base_score) DrawBasePoint();
}

// ==== tasks and gifts ====================================================================

void CGameView::menubtShowJiangQuan() {
  if (task_panel_ == nullptr) return;
  const eng::Size s = task_panel_->ContentSize();
  const float px = Px();
  task_panel_->StopAllActions();
  if (s_.task_shown) {
    task_panel_->RunAction(
        eng::MoveTo::Create(0.3f, {s.width / 2 * px, (640 + s.height / 2) * px}));
    s_.task_shown = false;
    Unschedule("HideTaskTime");
  } else {
    task_panel_->RunAction(
        eng::MoveTo::Create(0.3f, {s.width / 2 * px, (640 - s.height / 2) * px}));
    s_.task_shown = true;
    Schedule(
        "HideTaskTime", [this](float) { HideTaskTime(); }, 5.0f);
  }
}

void CGameView::HideTaskTime() {
  if (s_.task_shown)
    menubtShowJiangQuan();
  else
    Unschedule("HideTaskTime");
}

bool CGameView::OnSubJiangQuan(const void* data, std::uint16_t size) {
  CHECK_RECORD(12);
  if (task_panel_ == nullptr) return false;
  CWireReader r(data, size);
  const std::uint8_t t1 = r.U8(), t2 = r.U8();
  r.Skip(2);
  const std::int32_t v1 = r.I32(), v2 = r.I32();
  while (eng::Node* old = task_panel_->GetChildByTag(kTagTaskPicture)) {
    old->SetVisible(false);
    old->RemoveFromParent();
  }
  const float h = task_panel_->ContentSize().height;
  char name[24];
  if (t1 >= 1 && t1 <= 10) {
    std::snprintf(name, sizeof name, "task_1_%d.png", t1);
    if (eng::Sprite* s = eng::Sprite::Create(name)) {
      s->SetAnchorPoint({0, 1});
      s->SetPosition(18, h - 7);
      task_panel_->AddChild(s, 1, kTagTaskPicture);
    }
  }
  if (t2 >= 1 && t2 <= 10) {
    std::snprintf(name, sizeof name, "task_2_%d.png", t2);
    if (eng::Sprite* s = eng::Sprite::Create(name)) {
      s->SetAnchorPoint({0, 1});
      s->SetPosition(18, h - 37);
      task_panel_->AddChild(s, 1, kTagTaskPicture);
    }
  }
  char text[16];
  if (v1 > 0 && panel_num_[0]) {
    std::snprintf(text, sizeof text, "%" PRId32, v1);
    static_cast<eng::CharAtlas*>(panel_num_[0])->SetString(text);
  }
  if (v2 > 0 && panel_num_[1]) {
    std::snprintf(text, sizeof text, "%" PRId32, v2);
    static_cast<eng::CharAtlas*>(panel_num_[1])->SetString(text);
  }
  if (bt_task_ && !bt_task_->IsVisible()) bt_task_->SetVisible(true);
  if (!s_.task_shown) menubtShowJiangQuan();
  return true;
}

bool CGameView::OnSubNormalJiangQuan(const void* data, std::uint16_t size) {
  CHECK_RECORD(8);
  CWireReader r(data, size);
  const std::int32_t a = r.I32(), b = r.I32();
  if (a <= 0) return true;
  char text[16];
  if (panel_a_) {
    std::snprintf(text, sizeof text, "%" PRId32, a);
    static_cast<eng::CharAtlas*>(panel_a_)->SetString(text);
  }
  if (panel_num_[2]) {
    std::snprintf(text, sizeof text, "%" PRId32, b);
    static_cast<eng::CharAtlas*>(panel_num_[2])->SetString(text);
  }
  return true;
}

bool CGameView::OnSubGiftTime(const void* data, std::uint16_t size) {
  CHECK_RECORD(8);
  CWireReader r(data, size);
  const std::uint32_t user_id = r.U32();
  const std::int32_t seconds = r.I32();
  const tagUserData* me = GetUserData(GetMeChairID());
  if (me == nullptr || me->user_id != user_id) return true;
  s_.gift_seconds = seconds;
  if (seconds < 1) {
    if (bt_gift_ready_) bt_gift_ready_->SetVisible(true);
    if (bt_gift_) bt_gift_->SetVisible(false);
    return true;
  }
  if (bt_gift_) bt_gift_->SetVisible(true);
  if (bt_gift_ready_) bt_gift_ready_->SetVisible(false);
  char text[24];
  std::snprintf(text, sizeof text, "%02" PRId32 ":%02" PRId32, seconds / 60, seconds % 60);
  if (auto* a = dynamic_cast<eng::CharAtlas*>(gift_countdown_)) a->SetString(text);
  return true;
}

void CGameView::menuRequestGift() {
  const tagUserData* me = GetUserData(GetMeChairID());
  if (s_.gift_seconds > 0 || me == nullptr) return;
  std::uint8_t rec[4];
  for (int i = 0; i < 4; ++i) rec[i] = static_cast<std::uint8_t>(me->user_id >> (8 * i));
  SendData(11, rec, sizeof rec);
}

// ==== chat ===============================================================================

void CGameView::SendChat(CMD_C_SendMsg& msg) {
  msg.sender_chair = GetMeChairID();
  std::uint8_t rec[kSendMsgSize] = {};
  const std::uint32_t words[3] = {msg.msg_kind, msg.msg_index, msg.sender_chair};
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < 4; ++i) rec[w * 4 + i] = static_cast<std::uint8_t>(words[w] >> (8 * i));
  std::memcpy(rec + 12, msg.msg_text, 64);
  SendData(200, rec, sizeof rec);
  DrawUserMsg(msg);
}

void CGameView::SendGameMsgByQuick(int row) {
  CMD_C_SendMsg msg;
  msg.msg_kind = 1;
  msg.msg_index = static_cast<std::uint32_t>(row);
  SendChat(msg);
}

void CGameView::SendGameMsgByExpression(int number) {
  CMD_C_SendMsg msg;
  msg.msg_kind = 2;
  msg.msg_index = static_cast<std::uint32_t>(number);
  SendChat(msg);
}

void CGameView::SendGameMsgBySelf(const char* text) {
  if (text == nullptr) return;
  CMD_C_SendMsg msg;
  msg.msg_kind = 3;
  // Cut before a character, never inside one: the sender's bubble and history then read
  // what the others are shown.
  const std::size_t n = Utf8Prefix(text, sizeof msg.msg_text - 1);
  if (n == 0) return;
  std::memcpy(msg.msg_text, text, n);
  msg.msg_text[n] = '\0';
  SendChat(msg);
}

bool CGameView::OnGameMsg(const void* data, std::uint16_t size) {
  CHECK_RECORD(kSendMsgSize);
  CWireReader r(data, size);
  CMD_C_SendMsg msg;
  msg.msg_kind = r.U32();
  msg.msg_index = r.U32();
  msg.sender_chair = r.U32();
  r.Bytes(msg.msg_text, 64);
  msg.msg_text[63] = '\0';
  // Chairs above 3 are not chairs; the low 16 bits must not pick one.
  REJECT_RECORD(msg.sender_chair > 3);
  if (msg.sender_chair == GetMeChairID()) return true;
  DrawUserMsg(msg);
  return true;
}

void CGameView::DrawUserMsg(const CMD_C_SendMsg& msg) {
  if (msg.sender_chair > 3) return;
  const std::uint16_t view = SwitchViewChairID(static_cast<std::uint16_t>(msg.sender_chair));
  if (view > 3 || bubbles_[view] == nullptr) return;
  eng::Sprite* bubble = bubbles_[view];
  bubble->StopAllActions();
  bubble->SetVisible(false);
  bubble->SetOpacity(255);
  bubble->RemoveAllChildren();
  const float bh = bubble->ContentSize().height;
  std::string recorded;
  switch (msg.msg_kind) {
    case 1: {
      if (msg.msg_index >= kQuickPhraseCount) return;
      const std::string phrase = a2u(QuickPhraseGb(static_cast<int>(msg.msg_index)));
      if (phrase.empty()) return;
      recorded = phrase;
      break;
    }
    case 2: {
      if (msg.msg_index >= kExpressionCount) return;
      char name[40];
      std::snprintf(name, sizeof name, "expression/face_%" PRIu32 ".png", msg.msg_index + 1);
      eng::Sprite* face = eng::Sprite::Create(name);
      if (face == nullptr) return;
      face->SetAnchorPoint({0, 1});
      face->SetPosition(24, bh - 18);
      bubble->AddChild(face);
      break;
    }
    case 3: {
      char text[64];
      std::memcpy(text, msg.msg_text, 64);
      text[63] = '\0';
      if (text[0] == '\0') return;
      recorded = text;
      break;
    }
    default:
      return;
  }
  if (!recorded.empty()) {
    if (auto* l = eng::Label::Create(recorded, "simhei", 20, {230, 75}, eng::HAlign::Left,
                                     eng::VAlign::Top)) {
      l->SetAnchorPoint({0, 1});
      l->SetPosition(24, bh - 18);
      l->SetColor(kChatColor);
      bubble->AddChild(l);
    }
  }
  bubble->SetVisible(true);
  bubble->RunAction(
      eng::Sequence::Create({eng::DelayTime::Create(3.0f), eng::FadeOut::Create(1.0f),
                             eng::CallFunc::Create([bubble] { bubble->RemoveAllChildren(); })}));
  if (!recorded.empty()) {
    if (const tagUserData* u = GetUserData(static_cast<std::uint16_t>(msg.sender_chair))) {
      char nick[33];
      std::memcpy(nick, u->nickname, 32);
      nick[32] = '\0';
      // Nickname (GB2312) converted on its own; the text is already UTF-8.
      chat_history_.push_back(a2u(nick) + ":" + recorded);
    }
  }
}
