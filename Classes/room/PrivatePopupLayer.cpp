/*
 * Gives a popup its dimmed background and routes touches by hand to the controls registered with
 * it. Each touch begins by asking the controls whether they claim it, and the recorded answers
 * decide who gets the later phases. Ending and cancelling share one path, which also carries out a
 * close that was put off until the touch was over.
 */
#include "Classes/room/PrivatePopupLayer.h"

#include "Classes/shell/CGlobalScreen.h"
#include "engine/input/Touch.h"

bool PrivatePopupLayer::InitPopup() {
  SetColor({0, 0, 0});
  SetOpacity(100);
  int w = CGlobalScreen::getPicScreenWidth(0);
  int h = CGlobalScreen::getPicScreenHeight(0);
  // Without a usable picture size the design size is taken, since an empty layer would cover
  // nothing.
  if (w <= 0 || h <= 0) {
    w = CGlobalScreen::kDesignWidth;
    h = CGlobalScreen::kDesignHeight;
  }
  SetContentSize({static_cast<float>(w), static_cast<float>(h)});
  SetTouchPriority(kTouchPriority);
  SetTouchSwallow(true);
  SetTouchEnabled(true);
  return true;
}

void PrivatePopupLayer::AddTouchForward(eng::Node* control) {
  if (control != nullptr) forwards_.push_back({control, false});
}

void PrivatePopupLayer::Close() {
  if (Parent() != nullptr) RemoveFromParent();
}

bool PrivatePopupLayer::OnTouchBegan(eng::Touch* t) {
  // A control's callback may remove the popup from its parent; this reference keeps the object
  // alive until the method returns.
  eng::Ref<PrivatePopupLayer> keep(this);
  for (Forward& f : forwards_) f.claimed = f.control->OnTouchBegan(t);
  // A popup that one of its controls has just closed has no parent any more, so its own touch test
  // is skipped.
  if (Parent() != nullptr) OnPopupTouchBegan(t);
  return true;
}

void PrivatePopupLayer::OnTouchMoved(eng::Touch* t) {
  eng::Ref<PrivatePopupLayer> keep(this);
  for (Forward& f : forwards_)
    if (f.claimed) f.control->OnTouchMoved(t);
}

void PrivatePopupLayer::OnTouchEnded(eng::Touch* t) { FinishTouch(t, false); }

void PrivatePopupLayer::OnTouchCancelled(eng::Touch* t) { FinishTouch(t, true); }

void PrivatePopupLayer::FinishTouch(eng::Touch* t, bool cancelled) {
  eng::Ref<PrivatePopupLayer> keep(this);
  // Claims are forgotten first: a control's callback may close the popup.
  std::vector<eng::Node*> claimed;
  for (Forward& f : forwards_) {
    if (f.claimed) claimed.push_back(f.control);
    f.claimed = false;
  }
  for (eng::Node* control : claimed) {
    if (cancelled) {
      control->OnTouchCancelled(t);
    } else {
      control->OnTouchEnded(t);
    }
  }
  // The delayed close runs after the controls have had their final phase. The flag is cleared
  // first, so it cannot carry over to a later touch.
  if (close_pending_) {
    close_pending_ = false;
    Close();
  }
}
