#pragma once
// The window's first scene until the login scene takes its place: one of every
// kind of node the engine offers, laid out in the 960x640 design frame.
#include <functional>
#include <string>

#include "engine/core/Layer.h"

namespace mjapp {

class DemoScene : public eng::Scene {
 public:
  ENG_CREATABLE;
  // Tags of the nodes tests look for.
  enum Tag {
    kLayer = 1,
    kMenu = 2,
    kLoginItem = 3,
    kTextBox = 4,
    kScroll = 5,
    kTouchLabel = 6,
    kClock = 7
  };
  // Design point of the menu item the smoke test clicks.
  static constexpr float kLoginX = 160, kLoginY = 520;

  // on_click runs when the menu item is activated (after the demo's own reaction).
  static DemoScene* Create(std::function<void()> on_click = {});

 private:
  DemoScene() = default;
  bool Build();
  std::function<void()> on_click_;
  int seconds_ = 0;
};

}  // namespace mjapp
