/*
 * Builds two popups over the table: one of sliding switches and one offering three base scores. A
 * tap on a switch flips its state, slides the knob, saves and flushes the setting, and then tells
 * the owner, if there is one. The three built-in switches are stored as "off" keys, so their saved
 * value is the opposite of the state shown; the extra ones, read from kExtraSwitches, are stored
 * as shown. The score popup saves nothing: it hands the chosen number to the owner and closes.
 */
#include "Classes/table/SettingLayer.h"

#include <cinttypes>
#include <cstdio>

#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalSettings.h"
#include "Classes/table/SettingSwitches.h"
#include "Classes/table/TableWindows.h"
#include "engine/actions/Action.h"
#include "engine/core/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Settings.h"
#include "engine/ui/Menu.h"

namespace {

// A proportion of zero or less falls back to 1, or every position multiplied by it would collapse
// to zero or turn negative.
float Px() {
  const float p = CGlobalScreen::getProportionX(0);
  return p > 0 ? p : 1.0f;
}
float Py() {
  const float p = CGlobalScreen::getProportionY(0);
  return p > 0 ? p : 1.0f;
}
// Fully transparent, with 960 by 640 standing in for a screen size that is not known.
eng::LayerColor* Backdrop() {
  int W = CGlobalScreen::getPicScreenWidth(0), H = CGlobalScreen::getPicScreenHeight(0);
  if (W <= 0) W = 960;
  if (H <= 0) H = 640;
  return eng::LayerColor::Create({0, 0, 0, 0}, static_cast<float>(W), static_cast<float>(H));
}

// The order is shared with knobs_, flags_ and the switch in Flip: 0 music, 1 effects, 2 dialect.
const char* const kKeys[3] = {kSettingMusicOff, kSettingEffectsOff, kSettingDialectOff};

}  // namespace

SettingLayer* SettingLayer::create(ITableSettings* owner) {
  auto* l = eng::MakeAutoreleased<SettingLayer>();
  return l->init(owner) ? l : nullptr;
}

bool SettingLayer::init(ITableSettings* owner) {
  // Set first, because initDialog may call Flip, which reports to the owner.
  owner_ = owner;
  if (!InitPopup()) return false;
  AddChild(Backdrop(), -1);
  return initDialog();
}

bool SettingLayer::initDialog() {
  const float px = Px();
  eng::Sprite* back = eng::Sprite::Create("Settingbg.png");
  if (back == nullptr) return false;
  back->SetPosition(480 * px, 320 * Py());
  AddChild(back, 0);
  const float H = back->ContentSize().height;
  // Left edges of the knob when on and off, and distances down from the top of the picture. Half
  // the knob's width turns an edge into a centre, and H - ys turns the distance into a height from
  // the bottom: a knob 60 wide at px 1 has switch 0 on at 250 and off at 198.
  const float on[3] = {220, 220, 588}, off[3] = {168, 168, 536}, ys[3] = {118, 212, 118};
  eng::Menu* menu = eng::Menu::Create();
  for (int i = 0; i < 3; ++i) {
    knobs_[i] = eng::MenuItemImage::Create("btSettingItem.png", "btSettingItem.png",
                                           [this, i](eng::Node*) { Flip(i); });
    if (knobs_[i] == nullptr) return false;
    const float w = knobs_[i]->ContentSize().width;
    on_x_[i] = (on[i] + w / 2) * px;
    off_x_[i] = (off[i] + w / 2) * px;
    y_[i] = (H - ys[i]) * px;
    knobs_[i]->SetPosition(on_x_[i], y_[i]);
    menu->AddChild(knobs_[i]);
  }
  if (!AddExtraSwitches(back, menu)) return false;
  back->AddChild(menu);
  SetUpPopup(back, menu, true);
  eng::Settings& st = eng::Settings::Shared();
  // The knobs stand at "on", so each switch saved as off is flipped once. This relies on flags_
  // starting true, and it goes the whole way through Flip: the setting is written again and the
  // owner is told while the popup opens.
  for (int i = 0; i < 3; ++i)
    if (st.GetBool(kKeys[i])) Flip(i);
  return true;
}

// The switches of the table two to a row, on a strip hung below the background (the
// smallest window keeps room for it below the popup).
bool SettingLayer::AddExtraSwitches(eng::Node* back, eng::Menu* menu) {
  const float px = Px(), W = back->ContentSize().width;
  constexpr float kRow = 56, kTrackW = 108, kTrackH = 40;
  constexpr std::size_t kColumns = 2;
  // Rounds up, so an odd last switch gets its own row: three switches make 2 rows and a strip 2 *
  // 56 + 12 = 124 high.
  const std::size_t rows = (kExtraSwitchCount + kColumns - 1) / kColumns;
  const float column_w = (W - 44) / static_cast<float>(kColumns);
  const float strip_h = kRow * static_cast<float>(rows) + 12;
  // A frame-coloured edge around a panel in the background's cream.
  if (auto* edge = eng::LayerColor::Create({150, 80, 30, 255}, (W - 36) * px, (strip_h + 4) * px)) {
    // A negative y hangs the edge below the background. It is strip_h + 4 high, so its top reaches
    // 2 over the background's lower border and leaves no gap.
    edge->SetPosition(18 * px, -(strip_h + 2) * px);
    back->AddChild(edge, -1);
    if (auto* strip = eng::LayerColor::Create({250, 240, 222, 255}, (W - 44) * px, strip_h * px)) {
      strip->SetPosition(4 * px, 0);
      edge->AddChild(strip);
    }
    // Kept so that OnPopupTouchBegan can tell touches on the strip from touches elsewhere.
    strip_ = edge;
  }
  eng::Settings& st = eng::Settings::Shared();
  for (std::size_t i = 0; i < kExtraSwitchCount; ++i) {
    Extra e;
    const float column_x = 22 + column_w * static_cast<float>(i % kColumns);
    // Centre line of the row, measured down from the background's bottom edge: -34 for the first
    // row and -90 for the second, before scaling.
    e.y = (-6 - kRow / 2 - kRow * static_cast<float>(i / kColumns)) * px;
    if (auto* l = eng::Label::Create(kExtraSwitches[i].label, "simhei", 24)) {
      l->SetColor({110, 50, 20});
      l->SetAnchorPoint({0, 0.5f});
      l->SetPosition((column_x + 32) * px, e.y);
      back->AddChild(l, 1);
    }
    // The track ends 32 short of the column's right side, matching the label's 32 on the left.
    const float track_x = column_x + column_w - kTrackW - 32;
    if (auto* t = eng::LayerColor::Create({80, 80, 80, 255}, kTrackW * px, kTrackH * px)) {
      t->SetPosition(track_x * px, e.y - kTrackH / 2 * px);
      back->AddChild(t, -1);  // under the menu's knob, over the panel
      e.track = t;
      if (auto* s = eng::Label::Create("", "simhei", 20)) {
        s->SetColor({255, 255, 255});
        // Only the height lasts; ShowExtra sets the text and moves it sideways.
        s->SetPosition(kTrackW / 2 * px, kTrackH / 2 * px);
        t->AddChild(s);
        e.state = s;
      }
    }
    // The callback keeps the index, not the address of an Extra, because extra_ may move its
    // elements as it grows. A missing label or track is tolerated, but a missing knob fails the
    // whole popup.
    e.knob = eng::MenuItemImage::Create("btSettingItem.png", "btSettingItem.png",
                                        [this, i](eng::Node*) { FlipExtra(i); });
    if (e.knob == nullptr) return false;
    const float w = e.knob->ContentSize().width;
    // Half a knob in from either end keeps it inside the track: for a track at 100 and a knob 60
    // wide, on is 178 and off is 130.
    e.on_x = (track_x + kTrackW - w / 2) * px;
    e.off_x = (track_x + w / 2) * px;
    e.on = st.GetBool(kExtraSwitches[i].key);
    e.knob->SetPosition(e.on ? e.on_x : e.off_x, e.y);
    menu->AddChild(e.knob);
    extra_.push_back(e);
    ShowExtra(extra_.back());
  }
  return true;
}

// The track green with "开" on the left when on, grey with "关" on the right when off.
void SettingLayer::ShowExtra(Extra& e) {
  // A track or text that could not be created is null, and dynamic_cast then gives null too, so
  // that part is skipped.
  if (auto* t = dynamic_cast<eng::LayerColor*>(e.track))
    t->SetColor(e.on ? eng::Color3{70, 170, 70} : eng::Color3{140, 140, 140});
  if (auto* s = dynamic_cast<eng::Label*>(e.state)) {
    s->SetString(e.on ? "开" : "关");
    // 28 and 80 lie 26 either side of the middle of the 108 wide track, which puts the word on the
    // side the knob has left free.
    s->SetPosition((e.on ? 28.0f : 80.0f) * Px(), s->Position().y);
  }
}

// The strip lies outside the background picture, so touches on it, borders included, stop here and
// do not reach the base popup's handling.
void SettingLayer::OnPopupTouchBegan(eng::Touch* t) {
  if (strip_ != nullptr) {
    const eng::Vec2 p = strip_->ConvertTouchToNodeSpace(t);
    const eng::Size s = strip_->ContentSize();
    if (p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height) return;
  }
  CTablePopup::OnPopupTouchBegan(t);
}

void SettingLayer::FlipExtra(std::size_t i) {
  if (i >= extra_.size()) return;
  Extra& e = extra_[i];
  e.on = !e.on;
  // Ends a slide still running, so that two quick taps do not leave two moves pulling the knob
  // opposite ways.
  e.knob->StopAllActions();
  e.knob->RunAction(eng::MoveTo::Create(0.2f, {e.on ? e.on_x : e.off_x, e.y}));
  ShowExtra(e);
  eng::Settings::Shared().SetBool(kExtraSwitches[i].key, e.on);
  eng::Settings::Shared().Flush();
  if (owner_ != nullptr) owner_->OnSwitchChanged(kExtraSwitches[i].key, e.on);
}

void SettingLayer::menubtSound() {
  Flip(0);
}
void SettingLayer::menubtEffect() {
  Flip(1);
}
void SettingLayer::menubtDialect() {
  Flip(2);
}

// Shared by the knobs, the three menubt methods and the opening of the popup. The setting is saved
// before the owner is called, so an owner that reads it back finds the new state.
void SettingLayer::Flip(int i) {
  flags_[i] = !flags_[i];
  eng::MenuItem* k = knobs_[i];
  if (k != nullptr) {
    k->StopAllActions();
    k->SetVisible(true);
    k->RunAction(eng::MoveTo::Create(0.2f, {flags_[i] ? on_x_[i] : off_x_[i], y_[i]}));
  }
  // The key says "off", hence the negation: music turned on stores false.
  eng::Settings::Shared().SetBool(kKeys[i], !flags_[i]);
  eng::Settings::Shared().Flush();
  if (owner_ == nullptr) return;
  switch (i) {
    case 0:
      owner_->SetMusicOn(flags_[0]);
      owner_->EnableBackMusic(flags_[0]);
      break;
    case 1:
      owner_->SetEffectsOn(flags_[1]);
      break;
    default:
      owner_->SetDialectOn(flags_[2]);
      break;
  }
}

SetScoreLayer* SetScoreLayer::create(ITableSettings* owner) {
  auto* l = eng::MakeAutoreleased<SetScoreLayer>();
  return l->init(owner) ? l : nullptr;
}

bool SetScoreLayer::init(ITableSettings* owner) {
  owner_ = owner;
  if (!InitPopup()) return false;
  AddChild(Backdrop(), -1);
  return initDialog();
}

bool SetScoreLayer::initDialog() {
  const float px = Px();
  eng::Sprite* back = eng::Sprite::Create("setscoebg.png");
  if (back == nullptr) return false;
  back->SetPosition(480 * px, 320 * Py());
  AddChild(back, 0);
  const eng::Size s = back->ContentSize();
  const float W = s.width, H = s.height;
  // Button centres at the quarter points: 100, 200 and 300 on a picture 400 wide.
  const float xs[3] = {W / 4, W / 2, 3 * W / 4};
  eng::Menu* menu = eng::Menu::Create();
  for (int i = 0; i < 3; ++i) {
    eng::Sprite* n = eng::Sprite::Create("btSetScoreNor.png");
    eng::Sprite* sel = eng::Sprite::Create("btSetScoreSel.png");
    eng::Sprite* dis = eng::Sprite::Create("btSetScoreSel.png");
    if (!n || !sel || !dis) return false;
    // The disabled look is the selected picture at about half opacity, so it needs a sprite of its
    // own.
    dis->SetOpacity(128);
    buttons_[i] = eng::MenuItemSprite::Create(n, sel, dis, [this, i](eng::Node*) { Choose(i); });
    buttons_[i]->SetScale(0.8f);
    buttons_[i]->SetPosition(xs[i] * px, (H / 2 - 10) * px);
    menu->AddChild(buttons_[i]);
    if (auto* l = eng::Label::Create("0", "simhei", 22, {140, 60}, eng::HAlign::Center,
                                     eng::VAlign::Center)) {
      l->SetColor({255, 255, 255});
      l->SetAnchorPoint({0, 0});
      l->SetPosition((xs[i] - 65) * px, (H / 2 - 40) * px);
      back->AddChild(l, 2);
      labels_[i] = l;
    }
  }
  // The menu lies below the labels' layer 2, so the numbers are drawn over the buttons.
  back->AddChild(menu, 1);
  SetUpPopup(back, menu, false);
  return true;
}

// Until this is called the buttons read "0". The text buffer is large enough for any value, the
// longest being -2147483648 with 11 characters and the terminator.
void SetScoreLayer::SetBaseScoreInfo(std::int32_t a, std::int32_t b, std::int32_t c) {
  choices_[0] = a;
  choices_[1] = b;
  choices_[2] = c;
  for (int i = 0; i < 3; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%" PRId32, choices_[i]);
    if (auto* l = dynamic_cast<eng::Label*>(labels_[i])) l->SetString(text);
  }
}

void SetScoreLayer::Choose(int i) {
  // Close may drop the last other reference to this layer, so one is held until the method
  // returns.
  eng::Ref<eng::Node> keep(this);
  if (owner_ != nullptr) owner_->SetBaseScore(choices_[i]);
  Close();
}
