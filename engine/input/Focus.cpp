/*
 * Routes key presses to the controls and listeners of the node that has the keyboard, and keeps
 * track of which control has the focus. Dispatch finds the scope by walking the tree from the
 * root, lets Sync save or restore the focus for it, then offers the key to Tab handling, the
 * focused control, the listeners and the arrow keys in turn. DrawRing goes through the same scope
 * lookup and Sync, so drawing a frame can also change the focus. Nothing is cached about the tree:
 * it is walked again on each call, and nodes held across callbacks are retained.
 */
#include "engine/input/Focus.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Node.h"
#include "engine/core/NodeHost.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/render/Renderer.h"

namespace eng {
namespace {

bool g_keyboard_in_use = false;

// Centres closer than this in height count as one row of the reading order.
constexpr float kRowTolerance = 12;
constexpr float kRingWidth = 3, kRingGap = 3;
constexpr Color4 kRingColor{255, 204, 0, 255};

// Running and visibility are tested before the control's own answer, so a control need not check
// them in CanTakeFocus.
bool Qualifies(const Node* n) {
  if (!n->IsRunning() || !n->IsVisibleInTree()) return false;
  const auto* f = dynamic_cast<const Focusable*>(n);
  return f != nullptr && f->CanTakeFocus();
}

// A node counts as inside itself, so a scope that is itself a control can hold the focus.
bool Inside(const Node* n, const Node* scope) {
  for (; n != nullptr; n = n->Parent())
    if (n == scope) return true;
  return false;
}

// Depth first in draw order; invisible subtrees are left out.
void Walk(Node* n, std::vector<Node*>& focusables, std::vector<Node*>* listeners) {
  if (!n->IsVisible()) return;
  if (dynamic_cast<Focusable*>(n) != nullptr && Qualifies(n)) focusables.push_back(n);
  if (listeners != nullptr && dynamic_cast<KeyListener*>(n) != nullptr && n->IsRunning())
    listeners->push_back(n);
  for (Node* c : n->Children()) Walk(c, focusables, listeners);
}

// The node must be a Focusable: the cast result is used without a null check.
Rect BoxOf(const Node* n) {
  if (auto box = dynamic_cast<const Focusable*>(n)->FocusBox()) return *box;
  return n->WorldBoundingBox();
}

Vec2 CentreOf(const Node* n) {
  const Rect r = BoxOf(n);
  return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

// Sorting takes two passes because a single comparison with a tolerance would not be transitive,
// which the sort requires. Height grows upwards, so larger y comes first. Centres at heights 100,
// 92 and 85 give the rows {100, 92} and {85}: 85 is within 12 of 92 but 15 below the row's first.
void ReadingOrder(std::vector<Node*>& nodes) {
  std::vector<std::pair<Vec2, Node*>> at;
  for (Node* n : nodes) at.emplace_back(CentreOf(n), n);
  std::stable_sort(at.begin(), at.end(),
                   [](const auto& a, const auto& b) { return a.first.y > b.first.y; });
  // Rows: a run of centres within the tolerance of the row's first one, then by x.
  for (std::size_t start = 0; start < at.size();) {
    std::size_t end = start + 1;
    while (end < at.size() && at[start].first.y - at[end].first.y <= kRowTolerance) ++end;
    std::stable_sort(at.begin() + static_cast<std::ptrdiff_t>(start),
                     at.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const auto& a, const auto& b) { return a.first.x < b.first.x; });
    start = end;
  }
  for (std::size_t i = 0; i < at.size(); ++i) nodes[i] = at[i].second;
}

}  // namespace

bool KeyboardInUse() {
  return g_keyboard_in_use;
}
void SetKeyboardInUse(bool on) {
  g_keyboard_in_use = on;
}

namespace {
// In draw order: the last of the back key's target and the shown key scopes.
void FindScope(Node* n, const Node* target, Node** scope) {
  if (!n->IsVisible()) return;
  // A later match overwrites an earlier one, which is how the node drawn last wins. With no match
  // the caller's initial value, the root, stays.
  if (n == target || (dynamic_cast<KeyScope*>(n) != nullptr && n->IsRunning())) *scope = n;
  for (Node* c : n->Children()) FindScope(c, target, scope);
}
}  // namespace

Node* FocusManager::Scope(Node* root, const BackKeyDispatcher& back_keys) {
  if (root == nullptr) return nullptr;
  Node* scope = root;
  FindScope(root, back_keys.Target(), &scope);
  return scope;
}

std::vector<Node*> FocusManager::Controls(Node* scope) {
  std::vector<Node*> out;
  if (scope == nullptr) return out;
  Walk(scope, out, nullptr);
  // Walk checked only the nodes themselves below the scope; the scope's ancestors too.
  if (!scope->IsVisibleInTree()) out.clear();
  ReadingOrder(out);
  return out;
}

Node* FocusManager::Focused(Node* scope) {
  Node* f = focused_.get();
  if (f == nullptr) return nullptr;
  // Clearing goes through SetFocus so that the control hears it lost the focus; asking for the
  // focused control can therefore run its callback.
  if (scope == nullptr || !Inside(f, scope) || !Qualifies(f)) {
    SetFocus(nullptr);
    return nullptr;
  }
  return f;
}

Node* FocusManager::Sync(Node* scope) {
  if (scope != scope_.get()) {
    // Scopes that left the screen (a scene covered or popped) give nothing back.
    std::erase_if(saved_, [](const Saved& s) { return !s.scope->IsRunning(); });
    auto back = std::find_if(saved_.begin(), saved_.end(),
                             [&](const Saved& s) { return s.scope.get() == scope; });
    if (back != saved_.end()) {
      // Copied out first, because the erase below destroys the entry that holds it.
      Ref<Node> control = back->control;
      // Entries after this one belong to scopes opened above it, so they go too: with A and B
      // saved, returning to A drops both.
      saved_.erase(back, saved_.end());
      scope_ = Ref<Node>(scope);
      if (control && Inside(control.get(), scope) && Qualifies(control.get()))
        SetFocus(control.get());
    } else {
      // A scope that has stopped running is a closed popup, not a covered one, so its focus is not
      // saved.
      if (scope_ && scope_->IsRunning() && focused_ && Inside(focused_.get(), scope_.get())) {
        saved_.push_back({scope_, focused_});
        if (saved_.size() > kMaxSaved) saved_.erase(saved_.begin());
      }
      scope_ = Ref<Node>(scope);
    }
  }
  // A focus left over from the previous scope is outside the new one and is dropped here.
  return Focused(scope);
}

void FocusManager::SetFocus(Node* node) {
  if (node != nullptr && dynamic_cast<Focusable*>(node) == nullptr) return;
  if (node == focused_.get()) return;
  // Keeps the old control alive through its callback once focused_ has let go of it.
  Ref<Node> old = focused_;
  focused_ = Ref<Node>(node);
  if (old) dynamic_cast<Focusable*>(old.get())->OnFocusChanged(false);
  // The old control's reaction may have moved the focus again.
  if (node != nullptr && focused_.get() == node)
    dynamic_cast<Focusable*>(node)->OnFocusChanged(true);
}

void FocusManager::Move(Node* scope, int step) {
  std::vector<Node*> controls = Controls(scope);
  if (controls.empty()) {
    SetFocus(nullptr);
    return;
  }
  Node* now = Focused(scope);
  const auto it = std::find(controls.begin(), controls.end(), now);
  const int n = static_cast<int>(controls.size());
  int next;
  // Without a current control, forward starts at the first and backward at the last. The extra + n
  // keeps the remainder from going negative: with 4 controls, index 0 and step -1 give (-1 + 4) %
  // 4 = 3.
  if (it == controls.end())
    next = step >= 0 ? 0 : n - 1;
  else
    next = ((static_cast<int>(it - controls.begin()) + step) % n + n) % n;
  SetFocus(controls[static_cast<std::size_t>(next)]);
}

bool FocusManager::Dispatch(const KeyPress& key, Node* root, const BackKeyDispatcher& back_keys) {
  Node* scope = Scope(root, back_keys);
  if (scope == nullptr) return false;
  // Callbacks below may close the popup, yet the scope is still used for the arrow keys
  // afterwards.
  Ref<Node> keep_scope(scope);
  Sync(scope);
  if (key.code == kKeyTab) {
    Move(scope, key.shift ? -1 : 1);
    return true;
  }
  if (Node* f = Focused(scope)) {
    Ref<Node> keep(f);
    auto* control = dynamic_cast<Focusable*>(f);
    if (control->OnFocusedKey(key)) return true;
    if (key.code == kKeyReturn) {
      control->PressFocused();
      return true;
    }
  }
  // Walk fills both lists; the controls are not used here.
  std::vector<Node*> controls, listeners;
  Walk(scope, controls, &listeners);
  // Retained, since one listener's reaction may release another that is still waiting its turn.
  std::vector<Ref<Node>> held(listeners.begin(), listeners.end());
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    Node* n = it->get();
    // An earlier listener may have closed this one's popup.
    if (!n->IsRunning() || !n->IsVisibleInTree()) continue;
    if (dynamic_cast<KeyListener*>(n)->OnKeyPressed(key)) return true;
  }
  switch (key.code) {
    case kKeyDown:
    case kKeyRight:
      Move(scope, 1);
      return true;
    case kKeyUp:
    case kKeyLeft:
      Move(scope, -1);
      return true;
    default:
      return false;
  }
}

void FocusManager::DrawRing(Renderer& r, Node* root, const BackKeyDispatcher& back_keys) {
  if (!g_keyboard_in_use) return;
  Node* f = Current(root, back_keys);
  if (f == nullptr) return;
  const Rect b = BoxOf(f);
  // The ring lies outside the box: a box from x 100 to 150 gives outer edges at 94 and 156.
  float x0 = b.origin.x - kRingGap - kRingWidth, y0 = b.origin.y - kRingGap - kRingWidth;
  float x1 = b.MaxX() + kRingGap + kRingWidth, y1 = b.MaxY() + kRingGap + kRingWidth;
  // A control as wide as the window (a list row) keeps all four sides of its ring in view.
  const Size win = Host().WinSize();
  x0 = std::max(x0, 0.0f);
  y0 = std::max(y0, 0.0f);
  x1 = std::min(x1, win.width);
  y1 = std::min(y1, win.height);
  const float w = x1 - x0, h = y1 - y0;
  // At 6 points or less the opposite sides would meet and leave no opening, so nothing is drawn.
  if (w <= 2 * kRingWidth || h <= 2 * kRingWidth) return;
  r.FillRect(Affine::Translate(x0, y0), {w, kRingWidth}, kRingColor);
  r.FillRect(Affine::Translate(x0, y0 + h - kRingWidth), {w, kRingWidth}, kRingColor);
  r.FillRect(Affine::Translate(x0, y0), {kRingWidth, h}, kRingColor);
  r.FillRect(Affine::Translate(x0 + w - kRingWidth, y0), {kRingWidth, h}, kRingColor);
}

}  // namespace eng
