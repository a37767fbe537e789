#pragma once
// A clipped window of `view_size` onto a container node that is moved to scroll.
// The content offset is the container's position (0,0 = its bottom-left corner at
// the view's bottom-left corner; scrolling right/up gives negative offsets). Its
// own dragging (on by default, priority 0, not swallowing) can be switched off with
// SetTouchEnabled(false) by owners that move the content themselves.
#include "engine/core/Node.h"

namespace eng {

enum class ScrollDirection { Horizontal, Vertical, Both };

class ScrollView : public Node {
 public:
  ENG_CREATABLE;
  static constexpr int kOffsetActionTag = 0x5C011;
  // A new empty container is made when `container` is null.
  static ScrollView* Create(Size view_size, Node* container = nullptr);
  void SetViewSize(Size s);
  Size ViewSize() const { return ContentSize(); }
  // Replaces (and removes) the previous container.
  void SetContainer(Node* container);
  Node* Container() const { return container_; }
  void SetDirection(ScrollDirection d) { direction_ = d; }
  ScrollDirection Direction() const { return direction_; }
  // Animated: over 0.15 s. Stops a running offset animation either way.
  void SetContentOffset(Vec2 offset, bool animated = false);
  void SetContentOffsetInDuration(Vec2 offset, float seconds);
  Vec2 ContentOffset() const;
  // The range dragging is brought back into (container larger than the view).
  Vec2 MinContainerOffset() const;
  Vec2 MaxContainerOffset() const { return {0, 0}; }
  bool IsDragging() const { return dragging_; }

  bool OnTouchBegan(Touch* t) override;
  void OnTouchMoved(Touch* t) override;
  void OnTouchEnded(Touch* t) override;
  void OnTouchCancelled(Touch* t) override;
  void OnExit() override;

 protected:
  ScrollView();
  void Relocate();
  Node* container_ = nullptr;
  ScrollDirection direction_ = ScrollDirection::Both;
  bool dragging_ = false;
};

}  // namespace eng
