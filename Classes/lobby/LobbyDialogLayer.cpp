#include "Classes/lobby/LobbyDialogLayer.h"

#include "Classes/shell/CGlobalScreen.h"
#include "engine/input/Touch.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/TextBox.h"

float LobbyDialogLayer::PicWidth() {
  const int w = CGlobalScreen::getPicScreenWidth(0);
  return w > 0 ? static_cast<float>(w) : CGlobalScreen::kDesignWidth;
}
float LobbyDialogLayer::PicHeight() {
  const int h = CGlobalScreen::getPicScreenHeight(0);
  return h > 0 ? static_cast<float>(h) : CGlobalScreen::kDesignHeight;
}
float LobbyDialogLayer::ProX() {
  const float p = CGlobalScreen::getProportionX(0);
  return p > 0 ? p : 1.0f;
}
float LobbyDialogLayer::ProY() {
  const float p = CGlobalScreen::getProportionY(0);
  return p > 0 ? p : 1.0f;
}

void LobbyDialogLayer::InitBackdrop(uint8_t opacity, bool back_key) {
  SetColor({0, 0, 0});
  SetOpacity(opacity);
  SetContentSize({PicWidth(), PicHeight()});
  SetTouchPriority(kTouchPriority);
  SetTouchSwallow(true);
  SetTouchEnabled(true);
  if (back_key) {
    SetBackKeyCallback([this] { cancelMenuItemCallback(this); });
    SetBackKeyEnabled(true);
  }
}

void LobbyDialogLayer::cancelMenuItemCallback(eng::Node*) { RemoveFromParent(); }

bool LobbyDialogLayer::InsidePanel(const eng::Touch* t) const {
  if (panel_ == nullptr) return true;
  return panel_->BoundingBox().Contains(ConvertToNodeSpace(t->Location()));
}

bool LobbyDialogLayer::OnTouchBegan(eng::Touch* t) {
  eng::Ref<eng::Node> keep(this);
  claimed_.clear();
  if (!InsidePanel(t) && ClosesOnTouchOutside()) {
    cancelMenuItemCallback(this);
    return true;
  }
  for (eng::Node* control : forwarded_) {
    bool claimed = false;
    if (auto* menu = dynamic_cast<eng::Menu*>(control)) claimed = menu->OnTouchBegan(t);
    else if (auto* box = dynamic_cast<eng::TextBox*>(control)) claimed = box->OnTouchBegan(t);
    if (claimed) claimed_.push_back(control);
  }
  OnOwnTouchBegan(t);
  return true;
}

void LobbyDialogLayer::OnTouchMoved(eng::Touch* t) {
  for (eng::Node* control : claimed_) control->OnTouchMoved(t);
}

void LobbyDialogLayer::OnTouchEnded(eng::Touch* t) {
  eng::Ref<eng::Node> keep(this);
  std::vector<eng::Node*> claimed;
  claimed.swap(claimed_);
  for (eng::Node* control : claimed) {
    eng::Ref<eng::Node> alive(control);
    control->OnTouchEnded(t);
  }
}

void LobbyDialogLayer::OnTouchCancelled(eng::Touch* t) {
  std::vector<eng::Node*> claimed;
  claimed.swap(claimed_);
  for (eng::Node* control : claimed) control->OnTouchCancelled(t);
}
