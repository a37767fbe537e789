#include "Classes/table/TablePopup.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Director.h"
#include "engine/input/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

void CTablePopup::Close() { RemoveFromParent(); }

void CTablePopup::SetUpPopup(eng::Sprite* back, eng::Menu* menu, bool closable) {
  back_ = back;
  menu_ = menu;
  closable_ = closable;
  SetTouchPriority(kTouchPriority);
  SetTouchSwallow(true);
  SetTouchEnabled(true);
  SetBackKeyEnabled(true);
}

bool CTablePopup::OnTouchBegan(eng::Touch* t) {
  if (!IsVisibleInTree()) return false;
  menu_tracking_ = false;
  if (back_ != nullptr) {
    const eng::Vec2 p = back_->ConvertTouchToNodeSpace(t);
    const eng::Size s = back_->ContentSize();
    const bool inside = p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
    if (!inside) {
      if (closable_) Close();
      return true;
    }
  }
  if (menu_ != nullptr) menu_tracking_ = menu_->OnTouchBegan(t);
  return true;
}

void CTablePopup::OnTouchMoved(eng::Touch* t) {
  if (menu_tracking_ && menu_ != nullptr) menu_->OnTouchMoved(t);
}

void CTablePopup::OnTouchEnded(eng::Touch* t) {
  if (menu_tracking_ && menu_ != nullptr) {
    menu_tracking_ = false;
    eng::Ref<eng::Node> keep(this);
    menu_->OnTouchEnded(t);
  }
}

void CTablePopup::OnTouchCancelled(eng::Touch* t) {
  if (menu_tracking_ && menu_ != nullptr) menu_->OnTouchCancelled(t);
  menu_tracking_ = false;
}

void CTablePopup::OnBackKey() {
  if (closable_) Close();
}

CTableDialog* CTableDialog::create(const std::string& title, const std::string& text,
                                   Callback cb) {
  auto* d = eng::MakeAutoreleased<CTableDialog>();
  return d->init(title, text, std::move(cb)) ? d : nullptr;
}

bool CTableDialog::init(const std::string& title, const std::string& text, Callback cb) {
  cb_ = std::move(cb);
  AddChild(eng::LayerColor::Create({0, 0, 0, 120}, 960, 640), -1);
  eng::Sprite* back = eng::Sprite::Create("dalogbg.png");
  if (back == nullptr) return false;
  back->SetPosition(480, 320);
  AddChild(back);
  const eng::Size bs = back->ContentSize();
  if (auto* l = eng::Label::Create(title, "simhei", 20)) {
    l->SetPosition(bs.width / 2, bs.height - 25);
    back->AddChild(l);
  }
  if (auto* l = eng::Label::Create(text, "simhei", 32, {bs.width - 55 * 2, bs.height - 80 * 2},
                                   eng::HAlign::Center, eng::VAlign::Center)) {
    l->SetColor({96, 52, 24});  // white would vanish on the light back
    l->SetPosition(bs.width / 2, bs.height / 2 + 20);
    back->AddChild(l);
  }
  eng::Menu* menu = eng::Menu::Create();
  auto press = [this](int tag) {
    eng::Ref<eng::Node> keep(this);
    Callback cb = cb_;
    Close();
    if (cb) cb(tag);
  };
  auto* cancel = eng::MenuItemImage::Create("bt_Cancel.png", "bt_Cancel.png",
                                            [press](eng::Node*) { press(1); });
  auto* ok = eng::MenuItemImage::Create("bt_OK.png", "bt_OK.png", [press](eng::Node*) { press(0); });
  if (cancel == nullptr || ok == nullptr) return false;
  cancel->SetTag(1);
  ok->SetTag(0);
  ok->SetPosition(bs.width / 4, ok->ContentSize().height / 2 + 20);
  cancel->SetPosition(bs.width * 3 / 4, cancel->ContentSize().height / 2 + 20);
  menu->AddChild(ok);
  menu->AddChild(cancel);
  back->AddChild(menu);
  SetUpPopup(back, menu, true);
  return true;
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
