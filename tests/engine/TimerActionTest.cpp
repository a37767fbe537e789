// Timers on the virtual clock, action timing and easing.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "engine/testing/Harness.h"

namespace {

// Each test gets a scene of its own running in a harness. Time moves only when the test calls Step
// or Advance, at 60 frames to the second, so timings can be checked in whole frames.
class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_ = eng::Scene::Create();
    h_.Run(scene_);
  }
  eng::testing::Harness h_;
  eng::Scene* scene_ = nullptr;
};

// Two seconds at a quarter-second interval give 2.0 / 0.25 = 8 calls.
TEST_F(Timers, IntervalRepeatAndDelay) {
  std::vector<double> every_quarter, three_times, delayed;
  scene_->Schedule(
      "q", [&](float) { every_quarter.push_back(h_.Now()); }, 0.25f);
  scene_->Schedule(
      "r", [&](float) { three_times.push_back(h_.Now()); }, 0.1f, 2);
  // The one-second delay takes the place of the first interval instead of adding to it: a sum
  // would put the first call at 1.5.
  scene_->Schedule(
      "d", [&](float) { delayed.push_back(h_.Now()); }, 0.5f, eng::kRepeatForever, 1.0f);
  // Times are measured from here, so the checks do not depend on where the harness clock starts.
  const double t0 = h_.Now();
  h_.Advance(2.0);
  ASSERT_EQ(every_quarter.size(), 8u);
  // Now() counts the frames before the current one.
  EXPECT_NEAR(every_quarter[0] - t0, 0.25 - 1.0 / 60, 1e-3);
  EXPECT_EQ(three_times.size(), 3u);  // the first call and 2 repeats
  ASSERT_EQ(delayed.size(), 3u);      // at 1.0, 1.5, 2.0
  EXPECT_NEAR(delayed[1] - delayed[0], 0.5, 1e-3);
  // A timer that has used up its repeats must also give up its key.
  EXPECT_FALSE(scene_->IsScheduled("r"));
}

TEST_F(Timers, OnceAndUnscheduleFromInsideTheCallback) {
  int once = 0, self = 0;
  scene_->ScheduleOnce(
      "once", [&](float) { ++once; }, 0.2f);
  // With no interval the callback runs every frame. It removes its own key while it is being
  // called, and without that the second below would bring 60 calls.
  scene_->Schedule("self", [&](float) {
    if (++self == 2) scene_->Unschedule("self");
  });
  h_.Advance(1.0);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(self, 2);
}

TEST_F(Timers, StoppedFrameLoopRunsNothing) {
  int ticks = 0;
  scene_->Schedule("t", [&](float) { ++ticks; });
  eng::Director::Shared().StopAnimation();
  h_.Step(10);
  EXPECT_EQ(ticks, 0);
  eng::Director::Shared().StartAnimation();
  // Exactly 10 ticks are expected after the restart, so the frames stepped while stopped must not
  // be made up for.
  h_.Step(10);
  EXPECT_EQ(ticks, 10);
}

TEST_F(Timers, MoveToTakesItsDurationOnTheVirtualClock) {
  eng::Node* n = eng::Node::Create();
  scene_->AddChild(n);
  n->RunAction(eng::MoveTo::Create(1.0f, {120, 60}));
  // 30 of the 60 frames is half the way to (120, 60).
  h_.Step(30);
  EXPECT_NEAR(n->PositionX(), 60, 0.5);
  EXPECT_NEAR(n->PositionY(), 30, 0.5);
  h_.Step(30);
  // The last frame must land on the target itself, with no rounding left over, and the finished
  // action must leave the node.
  EXPECT_EQ(n->Position(), (eng::Vec2{120, 60}));
  EXPECT_EQ(n->RunningActionCount(), 0u);
}

TEST_F(Timers, SequenceSpawnRepeatAndCallbacks) {
  eng::Node* n = eng::Node::Create();
  scene_->AddChild(n);
  std::vector<std::pair<std::string, double>> events;
  const double t0 = h_.Now();
  // The spawn lasts as long as its longest child, 0.5 s, and the three repeats add 0.3 s, so the
  // callbacks are due at 0.5 and 0.8 s.
  n->RunAction(eng::Sequence::Create({
      eng::Spawn::Create({eng::MoveBy::Create(0.5f, {50, 0}), eng::ScaleTo::Create(0.25f, 2.0f)}),
      eng::CallFunc::Create([&] {
        events.push_back({"spawned", h_.Now() - t0});
      }),
      eng::Repeat::Create(eng::MoveBy::Create(0.1f, {10, 0}), 3),
      eng::Hide::Create(),
      eng::CallFunc::Create([&](eng::Node* target) {
        events.push_back({target == n ? "done-with-target" : "wrong target", h_.Now() - t0});
      }),
  }));
  // The scaling is over here while the move beside it is only half done.
  h_.Advance(0.25);
  EXPECT_FLOAT_EQ(n->ScaleX(), 2.0f);
  h_.Advance(1.0);
  // 50 from the spawned move plus 3 * 10 from the repeats.
  EXPECT_NEAR(n->PositionX(), 80, 1e-3);
  EXPECT_FALSE(n->IsVisible());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "spawned");
  EXPECT_NEAR(events[0].second, 0.5 - 1.0 / 60, 0.02);
  EXPECT_EQ(events[1].first, "done-with-target");
  EXPECT_NEAR(events[1].second, 0.8 - 1.0 / 60, 0.02);
}

TEST_F(Timers, RepeatForeverBlinkAndStopByTag) {
  eng::Node* n = eng::Node::Create();
  scene_->AddChild(n);
  // One fade out and in takes 1.2 s, or 72 frames: dark at frame 36, opaque at 72, and half faded
  // again at 90, in the second round.
  eng::Action* blink = eng::RepeatForever::Create(
      eng::Sequence::Create({eng::FadeOut::Create(0.6f), eng::FadeIn::Create(0.6f)}));
  blink->SetTag(5);
  n->RunAction(blink);
  h_.Step(36);
  EXPECT_LE(n->Opacity(), 1);
  h_.Step(36);
  EXPECT_GE(n->Opacity(), 254);
  h_.Step(18);
  EXPECT_NEAR(n->Opacity(), 128, 3);
  EXPECT_EQ(n->GetActionByTag(5), blink);
  n->StopActionByTag(5);
  EXPECT_EQ(n->RunningActionCount(), 0u);
  uint8_t o = n->Opacity();
  h_.Step(10);
  EXPECT_EQ(n->Opacity(), o);
}

TEST_F(Timers, RotateToTakesTheShorterWay) {
  eng::Node* n = eng::Node::Create();
  scene_->AddChild(n);
  n->SetRotation(350);
  // From 350 to 10 is 20 degrees forwards or 340 back. Halfway along the short way is 360, which
  // counts as 0.
  n->RunAction(eng::RotateTo::Create(0.5f, 10));
  h_.Step(15);
  EXPECT_NEAR(std::fmod(n->Rotation() + 360, 360), 0, 0.5);
}

struct EaseCase {
  eng::Ease::Curve curve;
  float rate;
  float t;
  float expected;
};

TEST(Easing, CurveValues) {
  const float pi = 3.14159265f;
  // Worked by hand: Out with rate 3 is 0.125 ^ (1/3) = 0.5. InOut with rate 2 is 0.5 * (2 * 0.25)
  // ^ 2 = 0.125 in the first half, mirrored to 1 - 0.125 = 0.875 at 0.75.
  const EaseCase cases[] = {
      {eng::Ease::Curve::SineIn, 0, 0.5f, 1 - std::cos(pi / 4)},
      {eng::Ease::Curve::SineOut, 0, 0.5f, std::sin(pi / 4)},
      {eng::Ease::Curve::SineInOut, 0, 0.25f, 0.5f * (1 - std::cos(pi / 4))},
      {eng::Ease::Curve::SineInOut, 0, 0.5f, 0.5f},
      {eng::Ease::Curve::In, 2, 0.5f, 0.25f},
      {eng::Ease::Curve::Out, 3, 0.125f, 0.5f},
      {eng::Ease::Curve::InOut, 2, 0.25f, 0.125f},
      {eng::Ease::Curve::InOut, 2, 0.75f, 0.875f},
      {eng::Ease::Curve::InOut, 2, 1.0f, 1.0f},
  };
  for (const EaseCase& c : cases)
    EXPECT_NEAR(eng::Ease::Apply(c.curve, c.t, c.rate), c.expected, 1e-5)
        << "curve " << static_cast<int>(c.curve) << " t " << c.t;
}

TEST_F(Timers, EasedMoveFollowsItsCurveAndEndsExactly) {
  eng::Node* n = eng::Node::Create();
  scene_->AddChild(n);
  n->RunAction(eng::EaseOut(eng::MoveTo::Create(1.0f, {100, 0}), 3));
  h_.Step(15);  // t = 0.25
  // The cube root of 0.25 is about 0.63, so the node is already near x = 63 after a quarter of the
  // time.
  EXPECT_NEAR(n->PositionX(), 100 * std::pow(0.25f, 1.0f / 3), 0.5);
  h_.Step(45);
  EXPECT_FLOAT_EQ(n->PositionX(), 100);
}

}  // namespace
