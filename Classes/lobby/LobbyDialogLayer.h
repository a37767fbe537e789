#pragma once
// The popup base of the lobby's service dialogs: a VisualLayer (full-screen backdrop that
// claims and swallows every touch and forwards it to the dialog's menu and text boxes) with
// the panel test the dialogs share and the picture-frame proportions they are laid out in.
#include "Classes/ui/VisualLayer.h"

namespace eng {
class Sprite;
}

class LobbyDialogLayer : public VisualLayer {
 public:
  bool OnTouchBegan(eng::Touch* t) override;

  // Picture frame and proportions (the 960 x 640 design frame until the login sets them).
  static float PicWidth();
  static float PicHeight();
  static float ProX();
  static float ProY();

 protected:
  LobbyDialogLayer() = default;
  // The dim layer (opacity 100) or a transparent one (0); whether the back key closes it.
  void InitBackdrop(uint8_t opacity, bool back_key);
  void AddForwarded(eng::Node* control) { AddTouchForward(control); }
  // Whether the touch began on the panel (its rectangle in the dialog's frame).
  bool InsidePanel(const eng::Touch* t) const;
  // A touch that begins outside the panel closes the dialog unless this says otherwise.
  virtual bool ClosesOnTouchOutside() const { return true; }

  eng::Sprite* panel_ = nullptr;
};
