/*
 * Changes nodes over time. Step turns elapsed time into a progress t from 0 to 1 and passes it to
 * Update, where each action writes a value worked out from what StartWithTarget recorded; starting
 * must therefore come before the first Update. Sequence, Spawn, Repeat and Ease drive their inner
 * actions through StartWithTarget, Update and Stop with a t of their own, while RepeatForever
 * calls the inner Step. A call-back can stop the action that is running it, so these hold a Ref to
 * themselves during an update, and those that loop check target_ again after each child.
 */
#include "engine/actions/Action.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Node.h"

namespace eng {
namespace {
constexpr float kPi = 3.14159265358979f;
float Clamp01(float t) {
  return t < 0 ? 0 : (t > 1 ? 1 : t);
}
}  // namespace

// Resetting the clock here lets the same object run again, as RepeatForever needs for its inner
// action.
void FiniteAction::StartWithTarget(Node* target) {
  Action::StartWithTarget(target);
  elapsed_ = 0;
  stepped_ = false;
}

void FiniteAction::Step(float dt) {
  elapsed_ += dt;
  stepped_ = true;
  // The same slack as IsDone: the last frame of an action lands exactly on 1.
  Update(duration_ > 0 && elapsed_ + 1e-4f < duration_ ? Clamp01(elapsed_ / duration_) : 1.0f);
}

// ---- moves, scales, turns, fades -------------------------------------------
MoveTo* MoveTo::Create(float d, Vec2 to) {
  return MakeAutoreleased<MoveTo>(d, to);
}
// The start is read here and not in Create, so a move inside a Sequence sets out from where the
// one before it ended.
void MoveTo::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  start_ = target->Position();
  delta_ = end_ - start_;
}
// Computed from the start each time, so rounding does not add up over frames: from 10 to 30, t =
// 0.5 gives 20. It also overwrites position changes made by others since the last frame.
void MoveTo::Update(float t) {
  if (target_) target_->SetPosition(start_ + delta_ * t);
}
MoveBy* MoveBy::Create(float d, Vec2 by) {
  return MakeAutoreleased<MoveBy>(d, by);
}
void MoveBy::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  start_ = target->Position();
  // The offset is the delta itself, so each restart moves on by by_ from the place reached.
  delta_ = by_;
}

ScaleTo* ScaleTo::Create(float d, float sx, float sy) {
  return MakeAutoreleased<ScaleTo>(d, sx, sy);
}
void ScaleTo::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  start_x_ = target->ScaleX();
  start_y_ = target->ScaleY();
}
void ScaleTo::Update(float t) {
  if (target_)
    target_->SetScale(start_x_ + (end_x_ - start_x_) * t, start_y_ + (end_y_ - start_y_) * t);
}
ScaleBy* ScaleBy::Create(float d, float sx, float sy) {
  return MakeAutoreleased<ScaleBy>(d, sx, sy);
}
// ScaleTo has to run first, because the end is a multiple of the start it records. From 2 with a
// factor of 1.5 the end is 3; a second pass goes on to 4.5.
void ScaleBy::StartWithTarget(Node* target) {
  ScaleTo::StartWithTarget(target);
  end_x_ = start_x_ * by_x_;
  end_y_ = start_y_ * by_y_;
}

RotateTo* RotateTo::Create(float d, float deg) {
  return MakeAutoreleased<RotateTo>(d, deg);
}
// Turns the shorter way round. From 350 to 10 the difference is -340, which becomes +20, so the
// node finishes at 370, the same angle as 10. fmod keeps the sign, hence a correction on either
// side.
void RotateTo::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  start_ = std::fmod(target->Rotation(), 360.0f);
  delta_ = std::fmod(end_ - start_, 360.0f);
  if (delta_ > 180) delta_ -= 360;
  if (delta_ < -180) delta_ += 360;
}
void RotateTo::Update(float t) {
  if (target_) target_->SetRotation(start_ + delta_ * t);
}
RotateBy* RotateBy::Create(float d, float deg) {
  return MakeAutoreleased<RotateBy>(d, deg);
}
// Unlike RotateTo nothing is reduced to one turn, so 720 makes two full turns.
void RotateBy::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  start_ = target->Rotation();
}
void RotateBy::Update(float t) {
  if (target_) target_->SetRotation(start_ + by_ * t);
}

namespace {
uint8_t ToByte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}
}  // namespace

FadeTo* FadeTo::Create(float d, uint8_t o) {
  return MakeAutoreleased<FadeTo>(d, o);
}
void FadeTo::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  start_ = target->Opacity();
}
void FadeTo::Update(float t) {
  if (target_) target_->SetOpacity(ToByte(start_ + (end_ - start_) * t));
}
FadeIn* FadeIn::Create(float d) {
  return MakeAutoreleased<FadeIn>(d);
}
// Runs from 0 whatever the node's opacity was, and FadeOut likewise from 255; only FadeTo starts
// at the current value.
void FadeIn::Update(float t) {
  if (target_) target_->SetOpacity(ToByte(255 * t));
}
FadeOut* FadeOut::Create(float d) {
  return MakeAutoreleased<FadeOut>(d);
}
void FadeOut::Update(float t) {
  if (target_) target_->SetOpacity(ToByte(255 * (1 - t)));
}

TintTo* TintTo::Create(float d, Color3 c) {
  return MakeAutoreleased<TintTo>(d, c);
}
void TintTo::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  start_ = target->Color();
}
void TintTo::Update(float t) {
  if (!target_) return;
  auto mix = [t](uint8_t a, uint8_t b) { return ToByte(a + (float(b) - a) * t); };
  target_->SetColor({mix(start_.r, end_.r), mix(start_.g, end_.g), mix(start_.b, end_.b)});
}

DelayTime* DelayTime::Create(float d) {
  return MakeAutoreleased<DelayTime>(d);
}

// ---- instant actions ----------------------------------------------------------
Show* Show::Create() {
  return MakeAutoreleased<Show>();
}
void Show::Update(float) {
  if (target_) target_->SetVisible(true);
}
Hide* Hide::Create() {
  return MakeAutoreleased<Hide>();
}
void Hide::Update(float) {
  if (target_) target_->SetVisible(false);
}
Place* Place::Create(Vec2 p) {
  return MakeAutoreleased<Place>(p);
}
void Place::Update(float) {
  if (target_) target_->SetPosition(p_);
}
RemoveSelf* RemoveSelf::Create() {
  return MakeAutoreleased<RemoveSelf>();
}
void RemoveSelf::Update(float) {
  if (target_) target_->RemoveFromParent(true);
}
CallFunc* CallFunc::Create(std::function<void()> fn) {
  auto* a = MakeAutoreleased<CallFunc>();
  a->fn_ = std::move(fn);
  return a;
}
CallFunc* CallFunc::Create(std::function<void(Node*)> fn) {
  auto* a = MakeAutoreleased<CallFunc>();
  a->fn_node_ = std::move(fn);
  return a;
}
// Clearing called_ lets Repeat fire the call-back once in each pass.
void CallFunc::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  called_ = false;
}
void CallFunc::Update(float) {
  if (called_) return;
  // Set before the call, so an Update made from inside the call-back does not run it again.
  called_ = true;
  // The call-back may drop the last reference to this action, which owns the function being run,
  // or stop it and so change target_; hence the Ref and the copy of the target.
  Ref<Action> keep(this);
  Node* target = target_;
  if (fn_) fn_();
  if (fn_node_) fn_node_(target);
}

// ---- composition -------------------------------------------------------------
namespace {
float TotalDuration(const std::vector<FiniteAction*>& v) {
  float d = 0;
  for (auto* a : v) d += a->Duration();
  return d;
}
float MaxDuration(const std::vector<FiniteAction*>& v) {
  float d = 0;
  for (auto* a : v) d = std::max(d, a->Duration());
  return d;
}
}  // namespace

Sequence::Sequence(const std::vector<FiniteAction*>& actions)
    : FiniteAction(TotalDuration(actions)) {
  // starts_ holds the running sum: durations 1, 0 and 2 give starts 0, 1 and 1.
  float at = 0;
  for (auto* a : actions) {
    if (!a) continue;
    actions_.emplace_back(a);
    starts_.push_back(at);
    at += a->Duration();
  }
}
Sequence* Sequence::Create(std::initializer_list<FiniteAction*> actions) {
  return Create(std::vector<FiniteAction*>(actions));
}
Sequence* Sequence::Create(const std::vector<FiniteAction*>& actions) {
  return MakeAutoreleased<Sequence>(actions);
}
// No child is started here. Update starts each one when its turn comes, so it reads the node as
// the previous child left it.
void Sequence::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  current_ = 0;
  current_started_ = false;
}
// Only the child in progress needs stopping; Update has stopped the finished ones. Clearing
// current_started_ is how Update notices a stop made from inside a child.
void Sequence::Stop() {
  if (current_ < actions_.size() && current_started_) actions_[current_]->Stop();
  current_started_ = false;
  FiniteAction::Stop();
}
void Sequence::Update(float t) {
  // Keep ourselves alive: a child (a call-back) may stop us or remove the target.
  Ref<Action> keep(this);
  const float now = t * duration_;
  // One update can pass several children: with durations 1, 0 and 2 and t = 0.5, now is 1.5, so
  // the first two finish and the third gets (1.5 - 1) / 2 = 0.25.
  while (current_ < actions_.size() && target_) {
    FiniteAction* a = actions_[current_].get();
    if (!current_started_) {
      a->StartWithTarget(target_);
      current_started_ = true;
    }
    float end = starts_[current_] + a->Duration();
    // Testing t as well finishes every child at the end, even if rounding leaves now just below
    // the last end.
    if (now >= end || t >= 1.0f) {
      a->Update(1.0f);
      if (!current_started_) return;  // stopped from inside the child
      a->Stop();
      ++current_;
      current_started_ = false;
      continue;
    }
    a->Update(a->Duration() > 0 ? Clamp01((now - starts_[current_]) / a->Duration()) : 1.0f);
    break;
  }
}

Spawn::Spawn(const std::vector<FiniteAction*>& actions) : FiniteAction(MaxDuration(actions)) {
  for (auto* a : actions)
    if (a) actions_.emplace_back(a);
  finished_.assign(actions_.size(), false);
}
Spawn* Spawn::Create(std::initializer_list<FiniteAction*> actions) {
  return MakeAutoreleased<Spawn>(std::vector<FiniteAction*>(actions));
}
void Spawn::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  finished_.assign(actions_.size(), false);
  // All children start together and read the node before any of them has changed it.
  for (auto& a : actions_) a->StartWithTarget(target);
}
void Spawn::Stop() {
  for (std::size_t i = 0; i < actions_.size(); ++i)
    if (!finished_[i]) actions_[i]->Stop();
  FiniteAction::Stop();
}
void Spawn::Update(float t) {
  Ref<Action> keep(this);
  const float now = t * duration_;
  for (std::size_t i = 0; i < actions_.size() && target_; ++i) {
    if (finished_[i]) continue;
    FiniteAction* a = actions_[i].get();
    // Each child runs at its own pace: with durations 1 and 4 and t = 0.5, now is 2, so the first
    // finishes and the second is at 0.5. finished_ keeps a child from being updated or stopped
    // again.
    float local = a->Duration() > 0 ? Clamp01(now / a->Duration()) : 1.0f;
    a->Update(local);
    if (local >= 1.0f) {
      finished_[i] = true;
      a->Stop();
    }
  }
}

Repeat::Repeat(FiniteAction* a, unsigned n)
    : FiniteAction(a->Duration() * n), inner_(a), times_(n) {}
Repeat* Repeat::Create(FiniteAction* a, unsigned n) {
  return MakeAutoreleased<Repeat>(a, n);
}
void Repeat::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  done_ = 0;
  if (times_ > 0) inner_->StartWithTarget(target);
}
void Repeat::Stop() {
  if (done_ < times_) inner_->Stop();
  FiniteAction::Stop();
}
void Repeat::Update(float t) {
  Ref<Action> keep(this);
  if (times_ == 0) return;
  const float d = inner_->Duration();
  // Passes due so far, with a fraction: 4 passes and t = 0.6 give 2.4, so two are completed and
  // the third is set to 0.4. An inner action without duration waits for t = 1 and then runs all
  // its passes.
  const float passes = d > 0 ? t * times_ : (t >= 1 ? times_ : 0);
  while (done_ < times_ && target_ && (passes >= done_ + 1 || t >= 1.0f)) {
    // Each pass is brought to its end and stopped before the next start, so a MoveBy inside builds
    // on the full distance.
    inner_->Update(1.0f);
    inner_->Stop();
    ++done_;
    if (done_ < times_ && target_) inner_->StartWithTarget(target_);
  }
  if (done_ < times_ && target_ && d > 0) inner_->Update(Clamp01(passes - done_));
}

RepeatForever* RepeatForever::Create(FiniteAction* a) {
  return MakeAutoreleased<RepeatForever>(a);
}
void RepeatForever::StartWithTarget(Node* target) {
  Action::StartWithTarget(target);
  inner_->StartWithTarget(target);
}
void RepeatForever::Stop() {
  inner_->Stop();
  Action::Stop();
}
void RepeatForever::Step(float dt) {
  Ref<Action> keep(this);
  inner_->Step(dt);
  if (inner_->IsDone() && target_) {
    // Carry the overshoot into the next pass so the rhythm does not drift.
    float over = inner_->Elapsed() - inner_->Duration();
    inner_->Stop();
    inner_->StartWithTarget(target_);
    // Only the remainder is played: with a duration of 1 and an overshoot of 2.3 the new pass
    // starts at 0.3, and the two passes between are skipped along with their call-backs.
    if (over > 0 && inner_->Duration() > 0) inner_->Step(std::fmod(over, inner_->Duration()));
  }
}

// ---- easing -----------------------------------------------------------------------
Ease::Ease(Curve c, FiniteAction* inner, float rate)
    : FiniteAction(inner->Duration()), curve_(c), inner_(inner), rate_(rate) {}
Ease* Ease::Create(Curve c, FiniteAction* inner, float rate) {
  return MakeAutoreleased<Ease>(c, inner, rate);
}
float Ease::Apply(Curve c, float t, float rate) {
  switch (c) {
    case Curve::SineIn:
      return 1 - std::cos(t * kPi / 2);
    case Curve::SineOut:
      return std::sin(t * kPi / 2);
    case Curve::SineInOut:
      return -0.5f * (std::cos(kPi * t) - 1);
    case Curve::In:
      return std::pow(t, rate);
    case Curve::Out:
      return std::pow(t, 1 / rate);
    case Curve::InOut: {
      float u = t * 2;
      if (u < 1) return 0.5f * std::pow(u, rate);
      return 1.0f - 0.5f * std::pow(2 - u, rate);
    }
  }
  return t;
}
void Ease::StartWithTarget(Node* target) {
  FiniteAction::StartWithTarget(target);
  inner_->StartWithTarget(target);
}
void Ease::Stop() {
  inner_->Stop();
  FiniteAction::Stop();
}
void Ease::Update(float t) {
  Ref<Action> keep(this);
  // The end bypasses the curve, as rounding there could give slightly less than 1 and leave an
  // inner Sequence, Spawn or Repeat unfinished.
  inner_->Update(t >= 1 ? 1.0f : Apply(curve_, t, rate_));
}

}  // namespace eng
