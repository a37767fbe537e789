#pragma once
// Keyboard focus and key routing, under the rules touches and the back key follow: the
// topmost shown popup has the keyboard. That popup (the scope) is whichever is drawn last of
// the node the back key would go to (BackKeyDispatcher::Target) and the shown KeyScope
// nodes (popups that take every touch but leave the back key to their owner), else the
// running scene; only controls and key listeners inside its subtree, running and visible
// with their ancestors, hear keys.
//
// Routing of one key (after the director has given Escape to the back key):
//   1. Tab / Shift+Tab move the focus among the scope's focusable controls, in reading
//      order (rows top to bottom, each left to right), wrapping around.
//   2. The focused control may keep a key for itself (OnFocusedKey); Enter presses it.
//   3. Key listeners of the scope, the one drawn last first, until one takes the key.
//   4. Arrow keys nobody took move the focus like Tab.
// Controls and listeners are nodes that also derive from Focusable / KeyListener; nothing
// registers, the scope's tree is walked when a key comes. The focused node is retained and
// dropped as soon as it no longer qualifies (closed popup, hidden, disabled).
//
// When a popup opens, the control that had the focus below it is remembered; when that
// popup closes and the scope below has the keyboard again, the control gets the focus back
// (if it still qualifies), so the ring returns to the button that opened the popup.
//
// "Keyboard in use" starts with a key press and ends with the next touch: the focus ring
// and key hints show only then, so a screen nobody typed on draws exactly as before.
#include <optional>
#include <vector>

#include "engine/base/Object.h"
#include "engine/base/Types.h"
#include "engine/core/Node.h"
#include "engine/input/Keys.h"

namespace eng {

class BackKeyDispatcher;
class Renderer;

class Focusable {
 public:
  virtual ~Focusable() = default;
  // Enabled and willing now (running and visibility are checked by the manager).
  virtual bool CanTakeFocus() const { return true; }
  // Enter on the focused control.
  virtual void PressFocused() = 0;
  virtual void OnFocusChanged(bool focused) {}
  // A key the focused control keeps (a list's arrows); true when taken.
  virtual bool OnFocusedKey(const KeyPress& key) { return false; }
  // Where the ring goes, in window points; by default the node's box on screen.
  virtual std::optional<Rect> FocusBox() const { return std::nullopt; }
};

// Marks a popup that has the keyboard while it is shown (see above).
class KeyScope {
 public:
  virtual ~KeyScope() = default;
};

class KeyListener {
 public:
  virtual ~KeyListener() = default;
  // true when the key was taken.
  virtual bool OnKeyPressed(const KeyPress& key) = 0;
};

// Whether the last input was a key (set by key presses, cleared by touches).
bool KeyboardInUse();
void SetKeyboardInUse(bool on);

class FocusManager {
 public:
  // The node that has the keyboard (see above); null without a root.
  static Node* Scope(Node* root, const BackKeyDispatcher& back_keys);
  // The scope's focusable controls in focus order.
  static std::vector<Node*> Controls(Node* scope);

  // Steps 1-4 above; true when the key was taken.
  bool Dispatch(const KeyPress& key, Node* root, const BackKeyDispatcher& back_keys);
  // Moves the focus `step` places (1 next, -1 previous) among the scope's controls.
  void Move(Node* scope, int step);
  // The focused control if it still qualifies in `scope`, else null (and forgotten).
  Node* Focused(Node* scope);
  // The scope of `root` now, with the focus brought up to date for it (remembered or given
  // back as popups open and close); the focused control or null.
  Node* Current(Node* root, const BackKeyDispatcher& back_keys) {
    return Sync(Scope(root, back_keys));
  }
  Node* FocusedNode() const { return focused_.get(); }
  // null clears it; a node that is no Focusable is refused.
  void SetFocus(Node* node);
  void Clear() {
    SetFocus(nullptr);
    saved_.clear();
    scope_.reset();
  }
  // The ring around the focused control, while the keyboard is in use.
  void DrawRing(Renderer& r, Node* root, const BackKeyDispatcher& back_keys);

 private:
  Node* Sync(Node* scope);
  struct Saved {
    Ref<Node> scope, control;
  };
  static constexpr std::size_t kMaxSaved = 8;
  Ref<Node> focused_;
  Ref<Node> scope_;           // the scope the focus was last brought up to date for
  std::vector<Saved> saved_;  // scopes below open popups, oldest first
};

}  // namespace eng
