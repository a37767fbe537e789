#pragma once
// The scene-graph node: transform, tree, running state, timers, actions and input.
//
// Geometry: Position() places the anchor point (AnchorPoint() as a fraction of
// ContentSize()) in the parent's frame; scale and rotation pivot on the anchor point.
// A node that ignores the anchor for position (layers, scenes) is placed by its
// bottom-left corner but still scales and rotates about its anchor point.
// Children draw in z order, ties in order of arrival; negative z below the parent.
//
// Running: a node is running while it is in the tree of the running scene. Leaving
// (OnExit) pauses its timers and actions and unregisters its touch and back-key
// handlers; entering (OnEnter) registers them (before the children enter) and resumes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Object.h"
#include "engine/base/Types.h"

namespace eng {

class Action;
class Renderer;
class Touch;

using TimerFn = std::function<void(float dt)>;
inline constexpr unsigned kRepeatForever = 0xFFFFFFFFu;

// Handler priorities used by the engine's own controls (lower is served first).
inline constexpr int kMenuTouchPriority = -128;

struct TouchCallbacks {
  std::function<bool(Touch*)> began{};  // true claims the touch
  std::function<void(Touch*)> moved{};
  std::function<void(Touch*)> ended{};
  std::function<void(Touch*)> cancelled{};
};

class Node : public Object {
 public:
  ENG_CREATABLE;
  static constexpr int kNoTag = -1;

  static Node* Create();
  ~Node() override;

  // ---- tree ---------------------------------------------------------------
  // Retains the child. A child that already has a parent is refused (logged).
  virtual void AddChild(Node* child, int z = 0, int tag = kNoTag);
  // cleanup: stop the child's actions and timers (true unless it is moved elsewhere).
  void RemoveChild(Node* child, bool cleanup = true);
  void RemoveChildByTag(int tag, bool cleanup = true);
  void RemoveAllChildren(bool cleanup = true);
  void RemoveFromParent(bool cleanup = true);
  // New z order; the child also becomes the latest arrival among its z peers.
  void ReorderChild(Node* child, int z);
  // The first child with that tag, or null.
  Node* GetChildByTag(int tag) const;
  // In draw order (z, then arrival).
  const std::vector<Node*>& Children() const;
  std::size_t ChildCount() const { return children_.size(); }
  Node* Parent() const { return parent_; }

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  int ZOrder() const { return z_; }
  void SetZOrder(int z);
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // ---- geometry -----------------------------------------------------------
  void SetPosition(Vec2 p) { position_ = p; }
  void SetPosition(float x, float y) { position_ = {x, y}; }
  Vec2 Position() const { return position_; }
  float PositionX() const { return position_.x; }
  float PositionY() const { return position_.y; }
  void SetAnchorPoint(Vec2 a) { anchor_ = a; }
  Vec2 AnchorPoint() const { return anchor_; }
  Vec2 AnchorPointInPoints() const { return {anchor_.x * size_.width, anchor_.y * size_.height}; }
  virtual void SetContentSize(Size s) { size_ = s; }
  Size ContentSize() const { return size_; }
  void SetIgnoreAnchorForPosition(bool v) { ignore_anchor_ = v; }
  bool IgnoresAnchorForPosition() const { return ignore_anchor_; }
  void SetScale(float s) { scale_x_ = scale_y_ = s; }
  void SetScale(float sx, float sy) {
    scale_x_ = sx;
    scale_y_ = sy;
  }
  void SetScaleX(float s) { scale_x_ = s; }
  void SetScaleY(float s) { scale_y_ = s; }
  float ScaleX() const { return scale_x_; }
  float ScaleY() const { return scale_y_; }
  float Scale() const { return scale_x_; }
  void SetRotation(float degrees) { rotation_ = degrees; }
  float Rotation() const { return rotation_; }

  // Local (0,0..w,h) to the parent's frame, and to the window (points).
  Affine NodeToParent() const;
  Affine NodeToWorld() const;
  Affine WorldToNode() const { return NodeToWorld().Inverse(); }
  Vec2 ConvertToNodeSpace(Vec2 world) const { return WorldToNode().Apply(world); }
  Vec2 ConvertToWorldSpace(Vec2 local) const { return NodeToWorld().Apply(local); }
  // Relative to the anchor point instead of the bottom-left corner.
  Vec2 ConvertToNodeSpaceAR(Vec2 world) const {
    return ConvertToNodeSpace(world) - AnchorPointInPoints();
  }
  Vec2 ConvertTouchToNodeSpace(const Touch* t) const;
  // The node's rectangle in its parent's frame (axis-aligned box when rotated).
  Rect BoundingBox() const;
  // The node's rectangle in window points.
  Rect WorldBoundingBox() const;

  // ---- appearance ---------------------------------------------------------
  void SetVisible(bool v) { visible_ = v; }
  bool IsVisible() const { return visible_; }
  // Visible, and so is every ancestor.
  bool IsVisibleInTree() const;
  virtual void SetOpacity(uint8_t o) { opacity_ = o; }
  uint8_t Opacity() const { return opacity_; }
  virtual void SetColor(Color3 c) { color_ = c; }
  Color3 Color() const { return color_; }
  // When on, children draw with this node's opacity multiplied in.
  void SetCascadeOpacity(bool v) { cascade_opacity_ = v; }
  bool CascadesOpacity() const { return cascade_opacity_; }

  // Scissor clipping of this node and its subtree. The rectangle is in frame
  // pixels (the window size the screens see), origin bottom left. Nested clips intersect.
  void SetClipRect(std::optional<Rect> window_pixels) { clip_rect_ = window_pixels; }
  std::optional<Rect> ClipRect() const { return clip_rect_; }
  // Clip to the node's own rectangle as drawn (its window box), computed each frame.
  void SetClipToBounds(bool v) { clip_to_bounds_ = v; }
  bool ClipsToBounds() const { return clip_to_bounds_; }

  // ---- running ------------------------------------------------------------
  bool IsRunning() const { return running_; }
  // Overrides must call the base version.
  virtual void OnEnter();
  virtual void OnExit();
  // Stops actions and timers of this node and its subtree.
  virtual void Cleanup();

  // ---- timers (virtual clock of the frame loop, seconds) -------------------
  // Calls fn every `interval` seconds (0: every frame), `repeat` more times after
  // the first call (kRepeatForever), the first call after `delay` (0: after one
  // interval). Scheduling a key again replaces its timer.
  void Schedule(std::string key, TimerFn fn, float interval = 0, unsigned repeat = kRepeatForever,
                float delay = 0);
  // Once, after `delay` seconds.
  void ScheduleOnce(std::string key, TimerFn fn, float delay);
  void Unschedule(std::string_view key);
  bool IsScheduled(std::string_view key) const;
  void UnscheduleAllTimers();
  // Update(dt) every frame.
  void ScheduleUpdate();
  void UnscheduleUpdate();
  virtual void Update(float dt) {}

  // ---- actions ------------------------------------------------------------
  // Starts the action on this node (retained until done or stopped); returns it.
  Action* RunAction(Action* action);
  void StopAllActions();
  void StopAction(Action* action);
  void StopActionByTag(int tag);
  Action* GetActionByTag(int tag) const;
  std::size_t RunningActionCount() const;

  // ---- touch --------------------------------------------------------------
  // A targeted handler that follows the running state. Lower priority is served
  // first; among equal priorities the most recently registered. A claiming
  // swallower hides the touch from the handlers after it.
  void SetTouchEnabled(bool enabled);
  bool IsTouchEnabled() const { return touch_enabled_; }
  void SetTouchPriority(int priority);
  int TouchPriority() const { return touch_priority_; }
  void SetTouchSwallow(bool swallow);
  bool TouchSwallows() const { return touch_swallow_; }
  // Optional hooks used by the default handlers below (instead of subclassing).
  void SetTouchCallbacks(TouchCallbacks cb) { touch_cb_ = std::move(cb); }
  virtual bool OnTouchBegan(Touch* t);
  virtual void OnTouchMoved(Touch* t);
  virtual void OnTouchEnded(Touch* t);
  virtual void OnTouchCancelled(Touch* t);

  // ---- back key -------------------------------------------------------------
  // The back key goes to the most recently registered handler of the running scene
  // that is visible with its ancestors, and to it only.
  void SetBackKeyEnabled(bool enabled);
  bool IsBackKeyEnabled() const { return back_enabled_; }
  void SetBackKeyCallback(std::function<void()> cb) { back_cb_ = std::move(cb); }
  virtual void OnBackKey();

  // ---- drawing --------------------------------------------------------------
  void Visit(Renderer& r, const Affine& parent_to_world, uint8_t parent_opacity);
  // Visit from the root, leaving out everything drawn before the last picture that
  // covers the whole window opaquely (it would be painted over anyway).
  void VisitTree(Renderer& r);
  // Draws this node's own content; `to_world` maps local points to window points.
  virtual void Draw(Renderer& r, const Affine& to_world, uint8_t opacity) {}
  // True when Draw would paint every pixel of the window with nothing below showing.
  virtual bool CoversWindow(const Renderer& r, const Affine& to_world, uint8_t opacity) const {
    return false;
  }

 protected:
  Node() = default;
  void SortChildren() const;
  // The draw number of the last covering draw (see VisitTree); `next` counts draws.
  void FindCover(const Renderer& r, const Affine& parent_to_world, uint8_t parent_opacity,
                 bool clipped, uint64_t* next, uint64_t* cover) const;

 private:
  friend class Director;
  void RegisterHandlers();
  void UnregisterHandlers();

  Node* parent_ = nullptr;
  mutable std::vector<Node*> children_;
  mutable bool children_dirty_ = false;
  int tag_ = kNoTag;
  int z_ = 0;
  uint64_t arrival_ = 0;
  std::string name_;

  Vec2 position_;
  Vec2 anchor_;
  Size size_;
  bool ignore_anchor_ = false;
  float scale_x_ = 1, scale_y_ = 1;
  float rotation_ = 0;

  bool visible_ = true;
  uint8_t opacity_ = 255;
  Color3 color_;
  bool cascade_opacity_ = false;
  std::optional<Rect> clip_rect_;
  bool clip_to_bounds_ = false;

  bool running_ = false;
  bool touch_enabled_ = false;
  bool touch_registered_ = false;
  int touch_priority_ = 0;
  bool touch_swallow_ = false;
  TouchCallbacks touch_cb_;
  bool back_enabled_ = false;
  bool back_registered_ = false;
  std::function<void()> back_cb_;
};

}  // namespace eng
