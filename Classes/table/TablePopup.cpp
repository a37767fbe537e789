#include "Classes/table/TablePopup.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Director.h"
#include "engine/input/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

void CTablePopup::Close() {
  cancelMenuItemCallback(this);
}

bool CTablePopup::InitPopup() {
  return VisualLayer::init(nullptr, nullptr);
}

void CTablePopup::SetUpPopup(eng::Sprite* back, eng::Menu* menu, bool closable) {
  back_ = back;
  menu_ = menu;
  closable_ = closable;
  AddTouchForward(menu);
  SetBackKeyEnabled(true);
}

bool CTablePopup::InsideBack(eng::Touch* t) const {
  if (back_ == nullptr) return true;
  const eng::Vec2 p = back_->ConvertTouchToNodeSpace(t);
  const eng::Size s = back_->ContentSize();
  return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

void CTablePopup::OnPopupTouchBegan(eng::Touch* t) {
  if (closable_ && !InsideBack(t)) Close();
}

void CTablePopup::OnBackKey() {
  if (closable_) Close();
}

CTableLoadingLayer* CTableLoadingLayer::create() {
  auto* l = eng::MakeAutoreleased<CTableLoadingLayer>();
  l->AddChild(eng::LayerColor::Create({0, 0, 0, 160}, 960, 640));
  l->label_ = eng::Label::Create("0%", "simhei", 28);
  if (l->label_ != nullptr) {
    l->label_->SetPosition(480, 320);
    l->AddChild(l->label_);
  }
  return l;
}

void CTableLoadingLayer::AddPercent(float p) {
  percent_ = std::min(100.0f, percent_ + p);
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(percent_));
  if (label_ != nullptr) label_->SetString(text);
}
