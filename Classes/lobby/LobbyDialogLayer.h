#pragma once
// The popup base of the lobby's service dialogs: a full-screen backdrop over the picture
// frame (g_wid x g_hei) that claims and swallows every touch at priority -130, so the lobby
// below is frozen, and forwards each touch to the dialog's own controls (its menu and text
// boxes) in the order they were added. Closing removes the dialog from its parent.
#include <vector>

#include "engine/core/Layer.h"

namespace eng {
class Menu;
class Sprite;
class TextBox;
}  // namespace eng

class LobbyDialogLayer : public eng::LayerColor {
 public:
  ENG_CREATABLE;
  static constexpr int kTouchPriority = -130;

  // Closes the dialog (safe from inside its own button callbacks).
  void cancelMenuItemCallback(eng::Node* sender);

  eng::Node* getListener() const { return listener_; }
  void setListener(eng::Node* listener) { listener_ = listener; }

  bool OnTouchBegan(eng::Touch* t) override;
  void OnTouchMoved(eng::Touch* t) override;
  void OnTouchEnded(eng::Touch* t) override;
  void OnTouchCancelled(eng::Touch* t) override;

  // Picture frame and proportions (the 960 x 640 design frame until the login sets them).
  static float PicWidth();
  static float PicHeight();
  static float ProX();
  static float ProY();

 protected:
  LobbyDialogLayer() = default;
  // opacity 100: dimmed; 0: a transparent backdrop.
  void InitBackdrop(uint8_t opacity, bool back_key);
  void AddForwarded(eng::Node* control) { forwarded_.push_back(control); }
  // Whether the touch began on the panel (its rectangle in the dialog's frame).
  bool InsidePanel(const eng::Touch* t) const;
  // What a touch that begins outside the panel does; closes by default.
  virtual bool ClosesOnTouchOutside() const { return true; }
  // Own hit tests after the controls had the touch (check marks and the like).
  virtual void OnOwnTouchBegan(eng::Touch* t) {}

  eng::Sprite* panel_ = nullptr;

 private:
  eng::Node* listener_ = nullptr;  // the lobby layer; not owned
  std::vector<eng::Node*> forwarded_;  // children of the dialog's tree
  std::vector<eng::Node*> claimed_;
};
