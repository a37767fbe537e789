#pragma once
// The replay viewer's control bar: back, play/pause, forward, speed, leave and the step
// count, drawn as text buttons on a dark strip at the top of the window. It swallows every
// touch on the screen, so the table under it can be looked at but not played.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Layer.h"

namespace eng {
class Label;
}

class ReplayControlBar : public eng::Layer {
 public:
  ENG_CREATABLE;
  enum Button { kBack, kPlay, kForward, kSpeed, kLeave, kButtonCount };
  static constexpr int kTouchPriority = -200;  // before every menu (-128)

  // `on_press` gets the button pressed.
  static ReplayControlBar* create(std::function<void(Button)> on_press);
  // What the bar shows: the step, the count, playing and the speed.
  void Show(std::size_t step, std::size_t count, bool playing, int speed, const std::string& note);
  // A button's rectangle in window points (tests tap it).
  eng::Rect ButtonRect(Button b) const;
  std::string ButtonText(Button b) const;
  std::string StatusText() const;

  void OnEnter() override;
  void OnExit() override;
  bool OnTouchBegan(eng::Touch* t) override;
  void OnTouchEnded(eng::Touch* t) override;

 protected:
  ReplayControlBar() = default;
  bool init(std::function<void(Button)> on_press);

 private:
  int ButtonAt(eng::Vec2 p) const;

  std::function<void(Button)> on_press_;
  eng::Label* labels_[kButtonCount] = {};
  eng::Rect rects_[kButtonCount];
  eng::Label* status_ = nullptr;
  int pressed_ = -1;
};
