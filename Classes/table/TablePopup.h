#pragma once
// The table's popups on the shared popup base: a dimmed full-picture layer placed at the
// negated screen offset that takes every touch and hands it to its own menu; a touch that
// begins outside the back picture and the back key close it, unless the popup stays until
// a choice is made.
#include <functional>
#include <string>

#include "Classes/ui/VisualLayer.h"
#include "engine/core/Layer.h"

namespace eng {
class Label;
class Menu;
class Sprite;
class Touch;
}  // namespace eng

class CTablePopup : public VisualLayer {
 public:
  ENG_CREATABLE;

  // Closes the popup (it removes itself from its parent; safe inside its own callbacks).
  virtual void Close();

 protected:
  CTablePopup() = default;
  // The dimmed base; call first in a subclass's init.
  bool InitPopup();
  // Call once the back picture and menu exist. `closable`: outside touches and back close.
  void SetUpPopup(eng::Sprite* back, eng::Menu* menu, bool closable);

  void OnPopupTouchBegan(eng::Touch* t) override;
  void OnBackKey() override;
  bool InsideBack(eng::Touch* t) const;

  eng::Sprite* back_ = nullptr;
  eng::Menu* menu_ = nullptr;
  bool closable_ = true;
};
