/*
 * Keeps the node tree and carries running state, transforms, opacity and drawing from parents to
 * children. A node owns one reference to each child, while the pointer back to the parent is
 * plain. Timers, actions and input handlers live in the host under the node's address: OnEnter
 * starts them, OnExit pauses or removes them, and the destructor drops what is left. Entering,
 * leaving and cleaning up walk a retained copy of the children, because the code they call may
 * change the tree.
 */
#include "engine/core/Node.h"

#include <algorithm>

#include "engine/core/NodeHost.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Touch.h"
#include "engine/render/Renderer.h"
#include "engine/services/Log.h"

namespace eng {
namespace {
// Shared by the whole program and only counting up, so among siblings of equal z the latest added
// or reordered sorts last.
uint64_t g_arrival = 0;
}

Node* Node::Create() {
  return MakeAutoreleased<Node>();
}

Node::~Node() {
  NodeHost& host = Host();
  host.Timers().UnscheduleAll(this);
  host.RemoveActions(this);
  host.RemoveTouchHandler(this);
  host.RemoveBackKeyHandler(this);
  // A child retained elsewhere outlives this node, so its parent pointer is cleared before the
  // reference is dropped.
  for (Node* c : children_) {
    c->parent_ = nullptr;
    c->Release();
  }
}

// ---- tree ---------------------------------------------------------------
void Node::AddChild(Node* child, int z, int tag) {
  if (!child) {
    ENG_LOGE("AddChild: null child");
    return;
  }
  if (child->parent_ || child == this) {
    ENG_LOGE("AddChild: the node already has a parent");
    return;
  }
  // Given back by RemoveChild or the destructor; it keeps an autoreleased child alive past the
  // next drain.
  child->Retain();
  child->parent_ = this;
  child->z_ = z;
  if (tag != kNoTag) child->tag_ = tag;
  child->arrival_ = ++g_arrival;
  children_.push_back(child);
  children_dirty_ = true;
  // Comes last, so code in OnEnter finds the child linked and listed.
  if (running_) child->OnEnter();
}

void Node::RemoveChild(Node* child, bool cleanup) {
  if (!child || child->parent_ != this) return;
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // Keeps the child valid to the end, even if its OnExit code removes it and drops the tree's
  // reference.
  Ref<Node> keep(child);
  if (child->running_) child->OnExit();
  if (cleanup) child->Cleanup();
  // OnExit code may have removed it already.
  it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  child->parent_ = nullptr;
  child->Release();
}

void Node::RemoveChildByTag(int tag, bool cleanup) {
  if (Node* c = GetChildByTag(tag)) RemoveChild(c, cleanup);
}

void Node::RemoveAllChildren(bool cleanup) {
  std::vector<Ref<Node>> copy(children_.begin(), children_.end());
  for (auto& c : copy) RemoveChild(c.get(), cleanup);
}

void Node::RemoveFromParent(bool cleanup) {
  if (parent_) parent_->RemoveChild(this, cleanup);
}

void Node::ReorderChild(Node* child, int z) {
  if (!child || child->parent_ != this) return;
  child->z_ = z;
  // The new number puts the child after its siblings of the same z, even when z is unchanged.
  child->arrival_ = ++g_arrival;
  children_dirty_ = true;
}

void Node::SetZOrder(int z) {
  if (parent_)
    parent_->ReorderChild(this, z);
  else
    z_ = z;
}

Node* Node::GetChildByTag(int tag) const {
  if (tag == kNoTag) return nullptr;
  // Sorting first settles duplicate tags: the lowest z wins, then the earliest arrival. Only
  // direct children are searched.
  SortChildren();
  for (Node* c : children_)
    if (c->tag_ == tag) return c;
  return nullptr;
}

// Returns the live list, so adding or removing children while iterating over it invalidates the
// iteration; copy it first.
const std::vector<Node*>& Node::Children() const {
  SortChildren();
  return children_;
}

// Changes only mark the list dirty, and the next reader pays for a single sort.
void Node::SortChildren() const {
  if (!children_dirty_) return;
  std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
    return a->z_ != b->z_ ? a->z_ < b->z_ : a->arrival_ < b->arrival_;
  });
  children_dirty_ = false;
}

// ---- geometry -----------------------------------------------------------
Affine Node::NodeToParent() const {
  // The product acts from right to left: the anchor moves to the origin, scale and rotation act
  // about it, and it lands on pos. With an anchor of (50, 25) points and position (0, 0), the
  // unscaled, unrotated node has its corner at (0, 0) if ignore_anchor_ is set, otherwise at (-50,
  // -25).
  Vec2 ap = AnchorPointInPoints();
  Vec2 pos = ignore_anchor_ ? position_ + ap : position_;
  return Affine::Translate(pos.x, pos.y) * Affine::Rotate(rotation_) *
         Affine::Scale(scale_x_, scale_y_) * Affine::Translate(-ap.x, -ap.y);
}

Affine Node::NodeToWorld() const {
  Affine m = NodeToParent();
  // Ancestors multiply on the left, so a point passes through this node's transform first and the
  // root's last.
  for (const Node* p = parent_; p; p = p->parent_) m = p->NodeToParent() * m;
  return m;
}

Vec2 Node::ConvertTouchToNodeSpace(const Touch* t) const {
  return t ? ConvertToNodeSpace(t->Location()) : Vec2{};
}

Rect Node::BoundingBox() const {
  return NodeToParent().ApplyToRect(Rect(0, 0, size_.width, size_.height));
}

Rect Node::WorldBoundingBox() const {
  return NodeToWorld().ApplyToRect(Rect(0, 0, size_.width, size_.height));
}

bool Node::IsVisibleInTree() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->visible_) return false;
  return true;
}

// ---- running ------------------------------------------------------------
void Node::OnEnter() {
  // Set before anything else, so a child added from here on enters through AddChild; the running_
  // check below then keeps it from entering twice, and the parent_ check skips one removed
  // meanwhile.
  running_ = true;
  RegisterHandlers();
  Host().Timers().Resume(this);
  Host().ResumeActions(this);
  std::vector<Ref<Node>> copy(children_.begin(), children_.end());
  for (auto& c : copy)
    if (c->parent_ == this && !c->running_) c->OnEnter();
}

void Node::OnExit() {
  running_ = false;
  UnregisterHandlers();
  // Only paused: a node removed without cleanup resumes its timers and actions when it is added
  // again.
  Host().Timers().Pause(this);
  Host().PauseActions(this);
  std::vector<Ref<Node>> copy(children_.begin(), children_.end());
  for (auto& c : copy)
    if (c->parent_ == this && c->running_) c->OnExit();
}

void Node::Cleanup() {
  StopAllActions();
  UnscheduleAllTimers();
  std::vector<Ref<Node>> copy(children_.begin(), children_.end());
  for (auto& c : copy) c->Cleanup();
}

// ---- timers -------------------------------------------------------------
void Node::Schedule(std::string key, TimerFn fn, float interval, unsigned repeat, float delay) {
  // Scheduled as paused while the node is not running; OnEnter resumes it.
  Host().Timers().Schedule(this, std::move(key), std::move(fn), interval, repeat, delay, !running_);
}

void Node::ScheduleOnce(std::string key, TimerFn fn, float delay) {
  Schedule(std::move(key), std::move(fn), 0, 0, delay);
}

void Node::Unschedule(std::string_view key) {
  Host().Timers().Unschedule(this, key);
}

bool Node::IsScheduled(std::string_view key) const {
  return Host().Timers().IsScheduled(this, key);
}

void Node::UnscheduleAllTimers() {
  Host().Timers().UnscheduleAll(this);
}

void Node::ScheduleUpdate() {
  // The lambda holds a plain this, which is sound because the destructor unschedules the node's
  // timers. The key must match the one in UnscheduleUpdate.
  Schedule("eng.update", [this](float dt) { Update(dt); });
}

void Node::UnscheduleUpdate() {
  Unschedule("eng.update");
}

// ---- actions ------------------------------------------------------------
Action* Node::RunAction(Action* action) {
  if (!action) return nullptr;
  Host().AddAction(action, this, !running_);
  return action;
}

void Node::StopAllActions() {
  Host().RemoveActions(this);
}
void Node::StopAction(Action* action) {
  Host().RemoveAction(action);
}
void Node::StopActionByTag(int tag) {
  Host().RemoveActionByTag(tag, this);
}
Action* Node::GetActionByTag(int tag) const {
  return Host().ActionByTag(tag, this);
}
std::size_t Node::RunningActionCount() const {
  return Host().ActionCount(this);
}

// ---- input ----------------------------------------------------------------
void Node::RegisterHandlers() {
  // Reached from OnEnter and from both enabling setters; the registered flags keep a handler from
  // being added twice.
  if (touch_enabled_ && !touch_registered_) {
    Host().AddTouchHandler(this, touch_priority_, touch_swallow_);
    touch_registered_ = true;
  }
  if (back_enabled_ && !back_registered_) {
    Host().AddBackKeyHandler(this);
    back_registered_ = true;
  }
}

void Node::UnregisterHandlers() {
  if (touch_registered_) {
    Host().RemoveTouchHandler(this);
    touch_registered_ = false;
  }
  if (back_registered_) {
    Host().RemoveBackKeyHandler(this);
    back_registered_ = false;
  }
}

void Node::SetTouchEnabled(bool enabled) {
  if (enabled == touch_enabled_) return;
  touch_enabled_ = enabled;
  // Outside a running tree only the wish is stored, and OnEnter registers the handler later.
  if (enabled && running_) {
    RegisterHandlers();
  } else if (!enabled && touch_registered_) {
    Host().RemoveTouchHandler(this);
    touch_registered_ = false;
  }
}

void Node::SetTouchPriority(int priority) {
  touch_priority_ = priority;
  // Before registration the stored value is enough; afterwards the host has to be told again.
  if (touch_registered_) Host().AddTouchHandler(this, touch_priority_, touch_swallow_);
}

void Node::SetTouchSwallow(bool swallow) {
  touch_swallow_ = swallow;
  if (touch_registered_) Host().AddTouchHandler(this, touch_priority_, touch_swallow_);
}

bool Node::OnTouchBegan(Touch* t) {
  // Without a callback the touch is declined.
  return touch_cb_.began ? touch_cb_.began(t) : false;
}
void Node::OnTouchMoved(Touch* t) {
  if (touch_cb_.moved) touch_cb_.moved(t);
}
void Node::OnTouchEnded(Touch* t) {
  if (touch_cb_.ended) touch_cb_.ended(t);
}
void Node::OnTouchCancelled(Touch* t) {
  if (touch_cb_.cancelled) touch_cb_.cancelled(t);
}

void Node::SetBackKeyEnabled(bool enabled) {
  if (enabled == back_enabled_) return;
  back_enabled_ = enabled;
  if (enabled && running_) {
    RegisterHandlers();
  } else if (!enabled && back_registered_) {
    Host().RemoveBackKeyHandler(this);
    back_registered_ = false;
  }
}

void Node::OnBackKey() {
  if (back_cb_) back_cb_();
}

// ---- drawing --------------------------------------------------------------
namespace {
// Draw numbers of the tree being drawn by VisitTree: draws before `g_draw_from` are covered.
uint64_t g_draw_next = 0, g_draw_from = 0;
}  // namespace

void Node::VisitTree(Renderer& r) {
  uint64_t next = 0, cover = 0;
  // Finds the number of the last draw that covers the window, so that Visit can leave out those
  // below it. If draw 1 of 0, 1 and 2 covers, cover is 1 and only draw 0 is skipped; if none does,
  // cover stays 0 and nothing is.
  FindCover(r, Affine{}, 255, false, &next, &cover);
  g_draw_next = 0;
  g_draw_from = cover;
  Visit(r, Affine{}, 255);
  // Lets a Visit made outside VisitTree draw everything.
  g_draw_from = 0;
}

// Walks the tree as Visit does, without drawing.
void Node::FindCover(const Renderer& r, const Affine& parent_to_world, uint8_t parent_opacity,
                     bool clipped, uint64_t* next, uint64_t* cover) const {
  if (!visible_) return;
  Affine world = parent_to_world * NodeToParent();
  uint8_t shown = static_cast<uint8_t>(opacity_ * parent_opacity / 255);
  // Without cascading, children start again from 255, which also drops the opacity of ancestors
  // further up. With it, 128 under 128 shows as 128 * 128 / 255 = 64.
  uint8_t to_children = cascade_opacity_ ? shown : 255;
  // Passed down, as a clipped descendant may not reach the whole window however large it is.
  clipped = clipped || clip_rect_ || clip_to_bounds_;
  SortChildren();
  std::size_t i = 0;
  for (; i < children_.size() && children_[i]->z_ < 0; ++i)
    children_[i]->FindCover(r, world, to_children, clipped, next, cover);
  // Taken between the children with negative z and the rest, exactly where Visit draws. Both walks
  // must skip and order nodes alike, or the numbers would point at different nodes.
  const uint64_t mine = (*next)++;
  if (!clipped && CoversWindow(r, world, shown)) *cover = mine;
  for (; i < children_.size(); ++i)
    children_[i]->FindCover(r, world, to_children, clipped, next, cover);
}

void Node::Visit(Renderer& r, const Affine& parent_to_world, uint8_t parent_opacity) {
  if (!visible_) return;
  Affine world = parent_to_world * NodeToParent();
  uint8_t shown = static_cast<uint8_t>(opacity_ * parent_opacity / 255);
  uint8_t to_children = cascade_opacity_ ? shown : 255;
  bool clipped = false;
  // An explicit clip_rect_ wins over the node's bounds and is passed on unscaled, whereas the
  // bounds are converted from points to pixels.
  if (clip_rect_) {
    r.PushClip(*clip_rect_);
    clipped = true;
  } else if (clip_to_bounds_) {
    // The clip is the upright box around the node, so a rotated node clips to more than its own
    // shape. At 2 pixels per point, a box at (10, 20) of 100 by 50 becomes (20, 40) and 200 by
    // 100.
    Rect box = world.ApplyToRect(Rect(0, 0, size_.width, size_.height));
    float k = r.PixelsPerPoint();
    r.PushClip(Rect(box.MinX() * k, box.MinY() * k, box.size.width * k, box.size.height * k));
    clipped = true;
  }
  SortChildren();
  std::size_t i = 0;
  for (; i < children_.size() && children_[i]->z_ < 0; ++i)
    children_[i]->Visit(r, world, to_children);
  // The counter advances for skipped draws too, which keeps it in step with FindCover; only Draw
  // is left out, and the children are still visited.
  if (g_draw_next++ >= g_draw_from) Draw(r, world, shown);
  for (; i < children_.size(); ++i) children_[i]->Visit(r, world, to_children);
  // Popped after the last child, so the clip holds for the whole subtree; a return added in
  // between would leave it on the stack.
  if (clipped) r.PopClip();
}

}  // namespace eng
