#pragma once
// Timers on the frame loop's clock. Main thread only. A timer's target is
// retained while its callback runs, so the callback may remove or release it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Node.h"

namespace eng {

class Scheduler {
 public:
  // target may be null for a timer that belongs to no node (key must be unique then).
  void Schedule(Node* target, std::string key, TimerFn fn, float interval, unsigned repeat,
                float delay, bool paused);
  void Unschedule(const Node* target, std::string_view key);
  void UnscheduleAll(const Node* target);
  bool IsScheduled(const Node* target, std::string_view key) const;
  void Pause(const Node* target);
  void Resume(const Node* target);

  // Runs the timers that are due. Timers added meanwhile start with the next call.
  void Update(float dt);
  void Clear();
  std::size_t TimerCount() const;

 private:
  struct Timer {
    Node* target;
    std::string key;
    TimerFn fn;
    float interval, delay;
    unsigned repeat;
    unsigned fired = 0;
    float elapsed = 0;
    bool delay_done;
    bool paused;
    bool dead = false;
  };
  std::vector<std::shared_ptr<Timer>> timers_;
};

}  // namespace eng
