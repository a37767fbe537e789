/*
 * Steps a current index, kept in range by OnFocusedKey, through the owner's choices and hands it
 * to the owner's callbacks to show, pick or frame.
 */
#include "Classes/ui/FocusChoice.h"

FocusChoice* FocusChoice::create(Hooks hooks) {
  auto* c = eng::MakeAutoreleased<FocusChoice>();
  c->hooks_ = std::move(hooks);
  if (c->hooks_.columns < 1) c->hooks_.columns = 1;
  return c;
}

void FocusChoice::PressFocused() {
  if (current_ < 0 || current_ >= hooks_.count || !hooks_.pick) return;
  // Picking may take this node out of the tree; the reference keeps it alive until the call
  // returns.
  eng::Ref<eng::Node> keep(this);
  hooks_.pick(current_);
}

void FocusChoice::OnFocusChanged(bool focused) {
  if (focused && hooks_.show && current_ < hooks_.count) hooks_.show(current_);
}

bool FocusChoice::OnFocusedKey(const eng::KeyPress& key) {
  int step = 0;
  switch (key.code) {
    case eng::kKeyUp:
      step = -hooks_.columns;
      break;
    case eng::kKeyDown:
      step = hooks_.columns;
      break;
    case eng::kKeyLeft:
      step = -1;
      break;
    case eng::kKeyRight:
      step = 1;
      break;
    default:
      return false;
  }
  // Past either end the key is still taken: the ring stays where it is.
  const int next = current_ + step;
  // With 7 choices in 3 columns, Down from 5 gives 8 and is refused, while Right from 2 goes on to
  // 3 in the next row.
  if (next >= 0 && next < hooks_.count) {
    current_ = next;
    if (hooks_.show) hooks_.show(current_);
  }
  return true;
}

std::optional<eng::Rect> FocusChoice::FocusBox() const {
  if (hooks_.box && current_ >= 0 && current_ < hooks_.count) return hooks_.box(current_);
  return std::nullopt;
}
