#include "Classes/table/SettingLayer.h"

#include <cinttypes>
#include <cstdio>

#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalSettings.h"
#include "Classes/table/TableWindows.h"
#include "engine/actions/Action.h"
#include "engine/core/Layer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Settings.h"
#include "engine/ui/Menu.h"

namespace {

float Px() {
  const float p = CGlobalScreen::getProportionX(0);
  return p > 0 ? p : 1.0f;
}
float Py() {
  const float p = CGlobalScreen::getProportionY(0);
  return p > 0 ? p : 1.0f;
}
eng::LayerColor* Backdrop() {
  int W = CGlobalScreen::getPicScreenWidth(0), H = CGlobalScreen::getPicScreenHeight(0);
  if (W <= 0) W = 960;
  if (H <= 0) H = 640;
  return eng::LayerColor::Create({0, 0, 0, 0}, static_cast<float>(W), static_cast<float>(H));
}

const char* const kKeys[3] = {kSettingMusicOff, kSettingEffectsOff, kSettingDialectOff};

}  // namespace

SettingLayer* SettingLayer::create(ITableSettings* owner) {
  auto* l = eng::MakeAutoreleased<SettingLayer>();
  return l->init(owner) ? l : nullptr;
}

bool SettingLayer::init(ITableSettings* owner) {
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
  back->AddChild(menu);
  SetUpPopup(back, menu, true);
  eng::Settings& st = eng::Settings::Shared();
  for (int i = 0; i < 3; ++i)
    if (st.GetBool(kKeys[i])) Flip(i);
  return BuildRows(back);
}

// The rows hang under the back picture on a panel of its width, one 50 high each.
bool SettingLayer::BuildRows(eng::Sprite* back) {
  if (kSettingSwitchRowCount == 0) return true;
  const eng::Size bs = back->ContentSize();
  const float row_h = 50, h = row_h * static_cast<float>(kSettingSwitchRowCount) + 16;
  const float w = bs.width - 60;
  // Tucked under the back's lower rim, in its colours.
  eng::LayerColor* rim = eng::LayerColor::Create({120, 64, 30, 255}, w + 8, h + 8);
  rim->SetPosition(26, -h);
  back->AddChild(rim, -1);
  eng::LayerColor* panel = eng::LayerColor::Create({251, 243, 222, 255}, w, h);
  panel->SetPosition(4, 4);
  rim->AddChild(panel);
  rows_panel_ = rim;
  eng::Menu* menu = eng::Menu::Create();
  menu->SetPosition(0, 0);
  eng::Settings& st = eng::Settings::Shared();
  for (std::size_t r = 0; r < kSettingSwitchRowCount; ++r) {
    const float y = h - row_h / 2 - 4 - row_h * static_cast<float>(r);
    if (auto* l = eng::Label::Create(kSettingSwitchRows[r].label, "simhei", 24)) {
      l->SetColor({96, 52, 20});
      l->SetAnchorPoint({0, 0.5f});
      l->SetPosition(24, y);
      panel->AddChild(l);
    }
    eng::MenuItem* item = eng::MenuItem::Create([this, r](eng::Node*) { FlipRow(r); });
    item->SetContentSize({120, 36});
    item->SetPosition(w - 100, y);
    eng::LayerColor* track = eng::LayerColor::Create({170, 160, 150, 255}, 120, 36);
    item->AddChild(track, 0);
    eng::LayerColor* knob = eng::LayerColor::Create({255, 255, 255, 255}, 56, 32);
    knob->SetPosition(2, 2);
    item->AddChild(knob, 1);
    auto* state = eng::Label::Create("关", "simhei", 20);
    if (state != nullptr) {
      state->SetColor({255, 255, 255});
      item->AddChild(state, 2);
    }
    menu->AddChild(item);
    row_items_[r] = item;
    row_tracks_[r] = track;
    row_knobs_[r] = knob;
    row_states_[r] = state;
    row_on_[r] = st.GetBool(kSettingSwitchRows[r].key);
    DrawRow(r);
  }
  panel->AddChild(menu);
  AddTouchForward(menu);
  return true;
}

void SettingLayer::DrawRow(std::size_t row) {
  const bool on = row_on_[row];
  if (row_knobs_[row] != nullptr) row_knobs_[row]->SetPosition(on ? 62 : 2, 2);
  if (auto* l = dynamic_cast<eng::Label*>(row_states_[row])) {
    l->SetString(on ? "开" : "关");
    l->SetPosition(on ? 31 : 89, 18);
  }
  if (row_tracks_[row] != nullptr)
    row_tracks_[row]->SetColor(on ? eng::Color3{40, 150, 80} : eng::Color3{170, 160, 150});
}

void SettingLayer::FlipRow(std::size_t row) {
  if (row >= kSettingSwitchRowCount) return;
  row_on_[row] = !row_on_[row];
  DrawRow(row);
  eng::Settings::Shared().SetBool(kSettingSwitchRows[row].key, row_on_[row]);
  eng::Settings::Shared().Flush();
  if (owner_ != nullptr) owner_->SwitchChanged(kSettingSwitchRows[row].key, row_on_[row]);
}

void SettingLayer::OnPopupTouchBegan(eng::Touch* t) {
  // The rows' panel belongs to the window as much as the back does.
  if (rows_panel_ != nullptr) {
    const eng::Vec2 p = rows_panel_->ConvertTouchToNodeSpace(t);
    const eng::Size s = rows_panel_->ContentSize();
    if (p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height) return;
  }
  CTablePopup::OnPopupTouchBegan(t);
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

void SettingLayer::Flip(int i) {
  flags_[i] = !flags_[i];
  eng::MenuItem* k = knobs_[i];
  if (k != nullptr) {
    k->StopAllActions();
    k->SetVisible(true);
    k->RunAction(eng::MoveTo::Create(0.2f, {flags_[i] ? on_x_[i] : off_x_[i], y_[i]}));
  }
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
  const float xs[3] = {W / 4, W / 2, 3 * W / 4};
  eng::Menu* menu = eng::Menu::Create();
  for (int i = 0; i < 3; ++i) {
    eng::Sprite* n = eng::Sprite::Create("btSetScoreNor.png");
    eng::Sprite* sel = eng::Sprite::Create("btSetScoreSel.png");
    eng::Sprite* dis = eng::Sprite::Create("btSetScoreSel.png");
    if (!n || !sel || !dis) return false;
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
  back->AddChild(menu, 1);
  SetUpPopup(back, menu, false);
  return true;
}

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
  eng::Ref<eng::Node> keep(this);
  if (owner_ != nullptr) owner_->SetBaseScore(choices_[i]);
  Close();
}
