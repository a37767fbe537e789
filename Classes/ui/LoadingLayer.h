#pragma once
// The animated waiting picture over the login scene while it builds itself and while a
// logon is on its way. Its middle picture ("loadMidbg.png", tag 10) gives the picture size
// the screen proportions derive from. It takes no touches. Positions are window points.
#include <cstdint>

#include "engine/core/Layer.h"

namespace eng {
class Sprite;
}

class LoadingLayer : public eng::Layer {
 public:
  ENG_CREATABLE;
  static constexpr int kTag = 10;  // under the login scene
  static constexpr int kZOrder = 255;
  static constexpr int kMiddleTag = 10;  // "loadMidbg.png" inside the overlay

  // Null when a picture is missing.
  static LoadingLayer* create();
  void setPercent() {}

  // The login scene's loading steps.
  uint8_t step() const { return step_; }
  void set_step(uint8_t s) { step_ = s; }
  // The middle picture, whose size is the picture size.
  eng::Sprite* middle() const { return middle_; }
  int front_card() const { return front_; }
  int dot_counter() const { return dots_; }

  void OnExit() override;
  // One tick of the animation (also what the timer runs).
  void Tick();

 protected:
  LoadingLayer() = default;
  bool init();

 private:
  uint8_t step_ = 0;
  eng::Sprite* cards_[5] = {};
  eng::Sprite* letters_[8] = {};  // five letters, then the three dots
  eng::Sprite* part1_ = nullptr;
  eng::Sprite* middle_ = nullptr;
  int front_ = 0;
  int dots_ = 0;
};
