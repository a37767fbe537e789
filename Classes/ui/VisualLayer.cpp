/*
 * Sets up a dimmed layer that claims touches and the back key, and relays touches to registered
 * controls. OnTouchBegan offers the touch to the controls in the order they were added and notes
 * in forwards_ which of them claimed it; moves go to the claimers, and FinishTouch delivers the
 * end or the cancel and clears the claims.
 */
#include "Classes/ui/VisualLayer.h"

#include "Classes/shell/CGlobalScreen.h"
#include "Classes/ui/DialogInterfaces.h"
#include "engine/core/Touch.h"

bool VisualLayer::init(eng::Object* listener, DialogCallback callback) {
  SetColor({0, 0, 0});
  SetOpacity(100);
  int w = CGlobalScreen::getPicScreenWidth(0);
  int h = CGlobalScreen::getPicScreenHeight(0);
  if (w <= 0 || h <= 0) {
    w = CGlobalScreen::kDesignWidth;
    h = CGlobalScreen::kDesignHeight;
  }
  SetContentSize({static_cast<float>(w), static_cast<float>(h)});
  SetTouchPriority(kTouchPriority);
  SetTouchSwallow(true);
  SetTouchEnabled(true);
  SetBackKeyEnabled(true);
  // This call is virtual: a subclass that overrides initDialog has it run here already, before its
  // own init has built the content.
  return initDialog(listener, callback);
}

bool VisualLayer::initDialog(eng::Object* listener, DialogCallback callback) {
  listener_ = listener;
  dialog_callback_ = callback;
  return true;
}

bool VisualLayer::okMenuItemCallback(eng::Node*) {
  if (auto* target = dynamic_cast<InterfaceDialoglayer*>(listener_))
    return target->OnDialogLayerButtonEvent(event_cmd_);
  return false;
}

void VisualLayer::cancelMenuItemCallback(eng::Node*) {
  RemoveFromParent();
}

void VisualLayer::OnBackKey() {
  if (closes_on_back_key_) cancelMenuItemCallback(this);
}

void VisualLayer::AddTouchForward(eng::Node* control) {
  if (control != nullptr) forwards_.push_back({control, false});
}

bool VisualLayer::OnTouchBegan(eng::Touch* t) {
  eng::Ref<VisualLayer> keep(this);
  // A handler called here must not add a forward, since growing the vector would invalidate this
  // loop.
  for (Forward& f : forwards_) f.claimed = f.control->OnTouchBegan(t);
  OnPopupTouchBegan(t);
  return true;
}

void VisualLayer::OnTouchMoved(eng::Touch* t) {
  eng::Ref<VisualLayer> keep(this);
  for (Forward& f : forwards_)
    if (f.claimed) f.control->OnTouchMoved(t);
}

void VisualLayer::OnTouchEnded(eng::Touch* t) {
  FinishTouch(t, false);
}

void VisualLayer::OnTouchCancelled(eng::Touch* t) {
  FinishTouch(t, true);
}

void VisualLayer::FinishTouch(eng::Touch* t, bool cancelled) {
  eng::Ref<VisualLayer> keep(this);
  // Forget the claims first: a control's callback may close the popup or start a new touch.
  std::vector<eng::Ref<eng::Node>> claimed;
  // The copied references keep the claimed controls alive through the delivery loop, even if an
  // earlier handler takes the popup apart.
  for (Forward& f : forwards_) {
    if (f.claimed) claimed.emplace_back(f.control);
    f.claimed = false;
  }
  for (const eng::Ref<eng::Node>& c : claimed) {
    if (cancelled) {
      c->OnTouchCancelled(t);
    } else {
      c->OnTouchEnded(t);
    }
  }
}
