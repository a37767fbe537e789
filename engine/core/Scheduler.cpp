#include "engine/core/Scheduler.h"

#include <algorithm>

namespace eng {
namespace {
// Frame times add up in float: 15 frames of 1/60 s must reach a 0.25 s interval.
constexpr float kSlack = 1e-4f;
}  // namespace

void Scheduler::Schedule(Node* target, std::string key, TimerFn fn, float interval, unsigned repeat,
                         float delay, bool paused) {
  Unschedule(target, key);
  auto t = std::make_shared<Timer>();
  t->target = target;
  t->key = std::move(key);
  t->fn = std::move(fn);
  t->interval = interval < 0 ? 0 : interval;
  t->delay = delay < 0 ? 0 : delay;
  t->repeat = repeat;
  t->delay_done = t->delay <= 0;
  t->paused = paused;
  timers_.push_back(std::move(t));
}

void Scheduler::Unschedule(const Node* target, std::string_view key) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if ((*it)->target == target && (*it)->key == key) {
      (*it)->dead = true;
      timers_.erase(it);
      return;
    }
  }
}

void Scheduler::UnscheduleAll(const Node* target) {
  std::erase_if(timers_, [&](const std::shared_ptr<Timer>& t) {
    if (t->target != target) return false;
    t->dead = true;
    return true;
  });
}

bool Scheduler::IsScheduled(const Node* target, std::string_view key) const {
  return std::any_of(timers_.begin(), timers_.end(), [&](const std::shared_ptr<Timer>& t) {
    return t->target == target && t->key == key;
  });
}

void Scheduler::Pause(const Node* target) {
  for (auto& t : timers_)
    if (t->target == target) t->paused = true;
}

void Scheduler::Resume(const Node* target) {
  for (auto& t : timers_)
    if (t->target == target) t->paused = false;
}

void Scheduler::Update(float dt) {
  // A snapshot: callbacks may add, replace or remove timers (their own included).
  std::vector<std::shared_ptr<Timer>> due = timers_;
  for (auto& t : due) {
    if (t->dead || t->paused) continue;
    t->elapsed += dt;
    float since;
    if (!t->delay_done) {
      if (t->elapsed + kSlack < t->delay) continue;
      since = t->elapsed;
      t->delay_done = true;
      // The interval counts from the first call.
      t->elapsed = 0;
    } else {
      if (t->elapsed + kSlack < t->interval) continue;
      since = t->elapsed;
      // Keep the remainder so an interval longer than a frame keeps its rate, but
      // never build a backlog: at most one call per frame.
      t->elapsed = t->interval > 0 ? std::clamp(t->elapsed - t->interval, 0.0f, t->interval) : 0;
    }
    ++t->fired;
    bool last = t->repeat != kRepeatForever && t->fired > t->repeat;
    if (last) Unschedule(t->target, t->key);
    Ref<Node> keep(t->target);
    t->fn(since);
  }
}

void Scheduler::Clear() {
  for (auto& t : timers_) t->dead = true;
  timers_.clear();
}

std::size_t Scheduler::TimerCount() const {
  return timers_.size();
}

}  // namespace eng
