/*
 * Scrolls by moving a container node inside a clipped parent. A touch that begins inside the view
 * stops any offset animation and starts a drag, each move shifts the container without a limit,
 * and the end or cancel of the touch lets Relocate animate it back into range. Offset animations
 * share one action tag, so a new offset or a new drag takes over from the one still running.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/core/Layer.h"
#include "engine/core/Touch.h"

namespace eng {

ScrollView::ScrollView() {
  SetClipToBounds(true);
  SetTouchEnabled(true);
}

ScrollView* ScrollView::Create(Size view_size, Node* container) {
  auto* s = MakeAutoreleased<ScrollView>();
  s->SetContentSize(view_size);
  s->SetContainer(container ? container : Layer::Create());
  return s;
}

void ScrollView::SetViewSize(Size s) {
  SetContentSize(s);
}

void ScrollView::SetContainer(Node* container) {
  if (!container || container == container_) return;
  if (container_) RemoveChild(container_, true);
  container_ = container;
  // The offset is the container's bottom-left corner, whatever node it is.
  container_->SetIgnoreAnchorForPosition(true);
  container_->SetPosition(0, 0);
  AddChild(container_);
}

Vec2 ScrollView::ContentOffset() const {
  return container_ ? container_->Position() : Vec2{};
}

void ScrollView::SetContentOffset(Vec2 offset, bool animated) {
  if (animated) {
    SetContentOffsetInDuration(offset, 0.15f);
    return;
  }
  if (!container_) return;
  container_->StopActionByTag(kOffsetActionTag);
  container_->SetPosition(offset);
}

void ScrollView::SetContentOffsetInDuration(Vec2 offset, float seconds) {
  if (!container_) return;
  container_->StopActionByTag(kOffsetActionTag);
  Action* a = MoveTo::Create(seconds, offset);
  a->SetTag(kOffsetActionTag);
  container_->RunAction(a);
}

// A view 300 wide over a container 500 wide at scale 2 gives 300 - 1000 = -700. A container
// smaller than the view gives 0, the same as the maximum, so it settles in the bottom-left corner.
Vec2 ScrollView::MinContainerOffset() const {
  if (!container_) return {};
  Size view = ContentSize();
  Size c = container_->ContentSize();
  return {std::min(0.0f, view.width - c.width * container_->ScaleX()),
          std::min(0.0f, view.height - c.height * container_->ScaleY())};
}

bool ScrollView::OnTouchBegan(Touch* t) {
  // One drag at a time: a second finger is refused until the first has ended.
  if (dragging_ || !container_ || !IsVisibleInTree()) return false;
  Vec2 p = ConvertTouchToNodeSpace(t);
  Size s = ContentSize();
  if (!Rect(0, 0, s.width, s.height).Contains(p)) return false;
  container_->StopActionByTag(kOffsetActionTag);
  dragging_ = true;
  return true;
}

void ScrollView::OnTouchMoved(Touch* t) {
  if (!dragging_ || !container_) return;
  // Touch deltas are in window points; the view may be scaled.
  Vec2 local = ConvertToNodeSpace(t->Location()) - ConvertToNodeSpace(t->PreviousLocation());
  if (direction_ == ScrollDirection::Horizontal) local.y = 0;
  if (direction_ == ScrollDirection::Vertical) local.x = 0;
  container_->SetPosition(container_->Position() + local);
}

void ScrollView::Relocate() {
  if (!container_) return;
  Vec2 lo = MinContainerOffset(), hi = MaxContainerOffset();
  Vec2 p = container_->Position();
  // std::clamp needs lo <= hi; this holds because the minimum is capped at 0 and the maximum is 0.
  Vec2 q{std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
  if (q != p) SetContentOffsetInDuration(q, 0.2f);
}

void ScrollView::OnTouchEnded(Touch*) {
  if (!dragging_) return;
  dragging_ = false;
  Relocate();
}

void ScrollView::OnTouchCancelled(Touch*) {
  if (!dragging_) return;
  dragging_ = false;
  Relocate();
}

void ScrollView::OnExit() {
  // A drag cut short by leaving the scene may get no end event, and a flag left set would make
  // OnTouchBegan refuse later touches.
  dragging_ = false;
  Node::OnExit();
}

}  // namespace eng
