/*
 * Describes changes to a node as objects that are started on it, stepped with elapsed seconds,
 * asked whether they are done, and stopped. FiniteAction adds a duration and turns the job of a
 * subclass into Update(t), the state at a fraction of that duration; StartWithTarget is where a
 * subclass can read the node's state first. Sequence, Spawn, Repeat and Ease are finite actions
 * that hold finite actions, so they can be nested in one another. RepeatForever wraps a finite
 * action but is not one itself, since it has no end.
 */
#pragma once
// Actions change a node over time (seconds of the frame loop's clock). Run one with
// Node::RunAction; it is stepped every frame from the next frame on, and removed
// when done. An action runs on one target at a time; do not run the same action
// object on two nodes. Factories return autoreleased objects (see Object.h).
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/base/Object.h"
#include "engine/base/Types.h"

namespace eng {

class Node;

// ActionManager drives this interface: Add calls StartWithTarget, each update calls Step and then
// IsDone, and removal calls Stop. An override of StartWithTarget that skips the base version
// leaves Target() null.
class Action : public Object {
 public:
  ENG_CREATABLE;
  // The tag searches compare this value like any other, so looking up or removing by kNoTag hits
  // the first untagged action of the node.
  static constexpr int kNoTag = -1;
  // Keeps a plain pointer and does not retain the node, so target_ is meant to be used only
  // between this call and Stop().
  virtual void StartWithTarget(Node* target) { target_ = target; }
  // Called when the action is removed before or after finishing.
  virtual void Stop() { target_ = nullptr; }
  // dt is the time since the previous step, not the total; a subclass that needs the total has to
  // add it up.
  virtual void Step(float dt) = 0;
  virtual bool IsDone() const = 0;
  Node* Target() const { return target_; }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

 protected:
  // Null before the start and again after Stop().
  Node* target_ = nullptr;
  int tag_ = kNoTag;
};

// An action with a duration; Update(t) applies the state at fraction t of it.
class FiniteAction : public Action {
 public:
  ENG_CREATABLE;
  float Duration() const { return duration_; }
  void StartWithTarget(Node* target) override;
  void Step(float dt) override;
  // The 1e-4 allows for rounding in the summed steps: with a duration of 0.3, an elapsed time of
  // 0.29995 already counts as done. stepped_ matters for a duration of 0, where the time test
  // holds from the outset and the action would count as finished before it had done anything.
  bool IsDone() const override { return stepped_ && elapsed_ + 1e-4f >= duration_; }
  float Elapsed() const { return elapsed_; }
  // t in [0, 1].
  virtual void Update(float t) = 0;

 protected:
  // A negative duration becomes 0, so -1 gives an action that ends as soon as it has been stepped.
  explicit FiniteAction(float duration) : duration_(duration < 0 ? 0 : duration) {}
  float duration_;
  float elapsed_ = 0;
  bool stepped_ = false;
};

// ---- moves, scales, turns, fades -------------------------------------------
class MoveTo : public FiniteAction {
 public:
  ENG_CREATABLE;
  static MoveTo* Create(float duration, Vec2 to);
  void StartWithTarget(Node* target) override;
  void Update(float t) override;

 protected:
  MoveTo(float d, Vec2 v) : FiniteAction(d), end_(v) {}
  Vec2 start_, end_, delta_;
};

class MoveBy : public MoveTo {
 public:
  ENG_CREATABLE;
  static MoveBy* Create(float duration, Vec2 by);
  void StartWithTarget(Node* target) override;

 private:
  // The offset is also handed to MoveTo as its end, so after construction end_ holds an offset and
  // not yet a position. by_ keeps the offset apart, so it is still known if end_ is overwritten
  // for a new start.
  MoveBy(float d, Vec2 v) : MoveTo(d, v), by_(v) {}
  Vec2 by_;
};

class ScaleTo : public FiniteAction {
 public:
  ENG_CREATABLE;
  // One factor for both axes; the three-argument form sets them separately.
  static ScaleTo* Create(float duration, float s) { return Create(duration, s, s); }
  static ScaleTo* Create(float duration, float sx, float sy);
  void StartWithTarget(Node* target) override;
  void Update(float t) override;

 protected:
  ScaleTo(float d, float sx, float sy) : FiniteAction(d), end_x_(sx), end_y_(sy) {}
  // Only the start values have defaults; end_x_ and end_y_ get theirs from the constructor.
  float start_x_ = 1, start_y_ = 1, end_x_, end_y_;
};

class ScaleBy : public ScaleTo {
 public:
  ENG_CREATABLE;
  static ScaleBy* Create(float duration, float s) { return Create(duration, s, s); }
  static ScaleBy* Create(float duration, float sx, float sy);
  void StartWithTarget(Node* target) override;

 private:
  // As in MoveBy, the factors go to the base as end values and are kept in by_x_ and by_y_ as
  // well, so a restart can begin from the factors themselves.
  ScaleBy(float d, float sx, float sy) : ScaleTo(d, sx, sy), by_x_(sx), by_y_(sy) {}
  float by_x_, by_y_;
};

// Turns the shorter way to the given angle (degrees, clockwise).
class RotateTo : public FiniteAction {
 public:
  ENG_CREATABLE;
  static RotateTo* Create(float duration, float degrees);
  void StartWithTarget(Node* target) override;
  void Update(float t) override;

 private:
  RotateTo(float d, float deg) : FiniteAction(d), end_(deg) {}
  float start_ = 0, end_, delta_ = 0;
};

class RotateBy : public FiniteAction {
 public:
  ENG_CREATABLE;
  static RotateBy* Create(float duration, float degrees);
  void StartWithTarget(Node* target) override;
  void Update(float t) override;

 private:
  // The turn is stored as given, without reduction to one circle: 720 stays two full turns, and
  // the sign keeps the direction.
  RotateBy(float d, float deg) : FiniteAction(d), by_(deg) {}
  float start_ = 0, by_;
};

// From the node's current opacity to `opacity`.
class FadeTo : public FiniteAction {
 public:
  ENG_CREATABLE;
  static FadeTo* Create(float duration, uint8_t opacity);
  void StartWithTarget(Node* target) override;
  void Update(float t) override;

 protected:
  FadeTo(float d, uint8_t o) : FiniteAction(d), end_(o) {}
  float start_ = 255;
  // A byte, so the goal cannot leave the range 0 to 255; the start is a float.
  uint8_t end_;
};
// 0 to 255 and 255 to 0, whatever the opacity was.
class FadeIn : public FiniteAction {
 public:
  ENG_CREATABLE;
  static FadeIn* Create(float duration);
  void Update(float t) override;

 private:
  // Has no StartWithTarget of its own and no start value, unlike FadeTo, because nothing needs to
  // be remembered from the node.
  explicit FadeIn(float d) : FiniteAction(d) {}
};
class FadeOut : public FiniteAction {
 public:
  ENG_CREATABLE;
  static FadeOut* Create(float duration);
  void Update(float t) override;

 private:
  explicit FadeOut(float d) : FiniteAction(d) {}
};

class TintTo : public FiniteAction {
 public:
  ENG_CREATABLE;
  static TintTo* Create(float duration, Color3 to);
  void StartWithTarget(Node* target) override;
  void Update(float t) override;

 private:
  TintTo(float d, Color3 c) : FiniteAction(d), end_(c) {}
  Color3 start_, end_;
};

// Changes nothing on the node; its only effect is the time it takes, which makes it a gap between
// the steps of a Sequence.
class DelayTime : public FiniteAction {
 public:
  ENG_CREATABLE;
  static DelayTime* Create(float duration);
  void Update(float) override {}

 private:
  explicit DelayTime(float d) : FiniteAction(d) {}
};

// ---- instant actions ----------------------------------------------------------
class Show : public FiniteAction {
 public:
  ENG_CREATABLE;
  static Show* Create();
  void Update(float) override;

 private:
  // A duration of 0 makes IsDone true after the first step, so an instant action needs no special
  // case in the manager and fits wherever a FiniteAction is accepted.
  Show() : FiniteAction(0) {}
};
class Hide : public FiniteAction {
 public:
  ENG_CREATABLE;
  static Hide* Create();
  void Update(float) override;

 private:
  Hide() : FiniteAction(0) {}
};
class Place : public FiniteAction {
 public:
  ENG_CREATABLE;
  static Place* Create(Vec2 p);
  void Update(float) override;

 private:
  explicit Place(Vec2 p) : FiniteAction(0), p_(p) {}
  Vec2 p_;
};
// Removes the target from its parent (with cleanup).
class RemoveSelf : public FiniteAction {
 public:
  ENG_CREATABLE;
  static RemoveSelf* Create();
  void Update(float) override;

 private:
  RemoveSelf() : FiniteAction(0) {}
};
// Wraps a function as an instant action. The constructor takes no function, so a factory has to
// fill in fn_ or fn_node_ after creating the object.
class CallFunc : public FiniteAction {
 public:
  ENG_CREATABLE;
  // The argument list of the callable picks the overload: a lambda without parameters comes here,
  // one taking Node* goes to the other. A callable that accepts both forms is ambiguous and does
  // not compile.
  static CallFunc* Create(std::function<void()> fn);
  // With the target node.
  static CallFunc* Create(std::function<void(Node*)> fn);
  void Update(float) override;

 private:
  CallFunc() : FiniteAction(0) {}
  std::function<void()> fn_;
  std::function<void(Node*)> fn_node_;
  bool called_ = false;
  // Private here but still reached through a base pointer, since access is checked against the
  // static type and the call is virtual.
  void StartWithTarget(Node* target) override;
};

// ---- composition -------------------------------------------------------------
// One after the other.
class Sequence : public FiniteAction {
 public:
  ENG_CREATABLE;
  static Sequence* Create(std::initializer_list<FiniteAction*> actions);
  // For a list built at run time; a braced list of actions picks the overload above.
  static Sequence* Create(const std::vector<FiniteAction*>& actions);
  void StartWithTarget(Node* target) override;
  void Stop() override;
  void Update(float t) override;

 private:
  explicit Sequence(const std::vector<FiniteAction*>& actions);
  // Held through Ref, so the children live at least as long as the sequence, even though factories
  // return autoreleased objects.
  std::vector<Ref<FiniteAction>> actions_;
  std::vector<float> starts_;
  // Position in the list, kept between calls because Update gets only a fraction and no hint of
  // which child was running.
  std::size_t current_ = 0;
  bool current_started_ = false;
};

// All at once; lasts as long as the longest.
class Spawn : public FiniteAction {
 public:
  ENG_CREATABLE;
  static Spawn* Create(std::initializer_list<FiniteAction*> actions);
  void StartWithTarget(Node* target) override;
  void Stop() override;
  void Update(float t) override;

 private:
  explicit Spawn(const std::vector<FiniteAction*>& actions);
  // The children share one target and one clock, so two of them that set the same property
  // overwrite each other.
  std::vector<Ref<FiniteAction>> actions_;
  std::vector<bool> finished_;
};

class Repeat : public FiniteAction {
 public:
  ENG_CREATABLE;
  static Repeat* Create(FiniteAction* action, unsigned times);
  void StartWithTarget(Node* target) override;
  void Stop() override;
  void Update(float t) override;

 private:
  Repeat(FiniteAction* a, unsigned n);
  Ref<FiniteAction> inner_;
  // The initialiser belongs to done_ alone; times_ has no default and has to be set by the
  // constructor.
  unsigned times_, done_ = 0;
};

// Derives from Action and not FiniteAction, so the compiler refuses it as a child of Sequence,
// Spawn, Repeat or Ease, which all need a duration.
class RepeatForever : public Action {
 public:
  ENG_CREATABLE;
  static RepeatForever* Create(FiniteAction* action);
  void StartWithTarget(Node* target) override;
  void Stop() override;
  void Step(float dt) override;
  // ActionManager::Update therefore never removes it on its own; it runs until it or its node's
  // actions are removed, or the manager is cleared.
  bool IsDone() const override { return false; }

 private:
  explicit RepeatForever(FiniteAction* a) : inner_(a) {}
  Ref<FiniteAction> inner_;
};

// ---- easing -----------------------------------------------------------------------
// Runs the inner action on an eased clock.
class Ease : public FiniteAction {
 public:
  ENG_CREATABLE;
  enum class Curve { SineIn, SineOut, SineInOut, In, Out, InOut };
  // The default rate serves the sine helpers below, which pass none; EaseIn, EaseOut and EaseInOut
  // make the caller choose one.
  static Ease* Create(Curve curve, FiniteAction* inner, float rate = 2);
  // The eased fraction for t in [0, 1].
  static float Apply(Curve curve, float t, float rate);
  void StartWithTarget(Node* target) override;
  void Stop() override;
  void Update(float t) override;

 private:
  Ease(Curve c, FiniteAction* inner, float rate);
  Curve curve_;
  Ref<FiniteAction> inner_;
  float rate_;
};

inline Ease* EaseSineIn(FiniteAction* a) {
  return Ease::Create(Ease::Curve::SineIn, a);
}
inline Ease* EaseSineOut(FiniteAction* a) {
  return Ease::Create(Ease::Curve::SineOut, a);
}
inline Ease* EaseSineInOut(FiniteAction* a) {
  return Ease::Create(Ease::Curve::SineInOut, a);
}
// t^rate, t^(1/rate), and the two halves joined.
inline Ease* EaseIn(FiniteAction* a, float rate) {
  return Ease::Create(Ease::Curve::In, a, rate);
}
inline Ease* EaseOut(FiniteAction* a, float rate) {
  return Ease::Create(Ease::Curve::Out, a, rate);
}
inline Ease* EaseInOut(FiniteAction* a, float rate) {
  return Ease::Create(Ease::Curve::InOut, a, rate);
}

}  // namespace eng
