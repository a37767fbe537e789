#pragma once
// The modal base of the private-table window and its two popups: a dimmed layer of the
// picture frame's size that claims every touch while shown (priority -130, ahead of menus),
// so nothing below reacts, and forwards each touch to its own controls (its menu, its text
// boxes): a began touch goes to every control, later phases to those that claimed it.
// A stand-in with the popup base's behaviour, kept small until the shared one lands.
#include <vector>

#include "engine/core/Layer.h"

class PrivatePopupLayer : public eng::LayerColor {
 public:
  ENG_CREATABLE;
  static constexpr int kTouchPriority = -130;

  // Controls that get the forwarded touches; not retained (they are descendants).
  void AddTouchForward(eng::Node* control);
  // Removes the popup from its parent (safe from inside its own callbacks).
  void Close();

  bool OnTouchBegan(eng::Touch* t) override;
  void OnTouchMoved(eng::Touch* t) override;
  void OnTouchEnded(eng::Touch* t) override;
  void OnTouchCancelled(eng::Touch* t) override;

 protected:
  PrivatePopupLayer() = default;
  // Dim colour layer of the picture frame's size, touch set up.
  bool InitPopup();
  // The popup's own test of a began touch, after its controls had it.
  virtual void OnPopupTouchBegan(eng::Touch* t) {}
  // Closes the popup once the running touch ends. A popup gone during the touch's "began"
  // would let that touch through to whatever lies below.
  void CloseWhenTouchEnds() { close_pending_ = true; }

 private:
  void FinishTouch(eng::Touch* t, bool cancelled);
  struct Forward {
    eng::Node* control;
    bool claimed;
  };
  std::vector<Forward> forwards_;
  bool close_pending_ = false;
};
