#pragma once
// One finger (on the desktop: the mouse). Locations in window points, y up.
#include "engine/base/Types.h"

namespace eng {

class Touch {
 public:
  Touch() = default;
  Touch(int id, Vec2 at) : id_(id), start_(at), prev_(at), loc_(at) {}
  int Id() const { return id_; }
  Vec2 Location() const { return loc_; }
  Vec2 PreviousLocation() const { return prev_; }
  Vec2 StartLocation() const { return start_; }
  Vec2 Delta() const { return loc_ - prev_; }
  void MoveTo(Vec2 at) {
    prev_ = loc_;
    loc_ = at;
  }

 private:
  int id_ = 0;
  Vec2 start_, prev_, loc_;
};

}  // namespace eng
