// The scene stack: enter/exit on push and pop, pausing, and safe removal from
// inside callbacks.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/testing/Harness.h"

namespace {

// A scene that logs its enter/exit and notes its destruction.
class LoggedScene : public eng::Scene {
 public:
  // The log pointer is set only after construction, so scenes must come from Create: the enter,
  // exit and destructor hooks all write through it unchecked.
  ENG_CREATABLE;
  static LoggedScene* Create(std::string name, std::vector<std::string>* log) {
    auto* s = eng::MakeAutoreleased<LoggedScene>();
    s->name_ = std::move(name);
    s->log_ = log;
    return s;
  }
  // Runs whenever the last reference goes, possibly during harness teardown, so the log has to be
  // declared before the harness.
  ~LoggedScene() override { log_->push_back(name_ + ":destroyed"); }
  void OnEnter() override {
    // The base class goes first, so an entry in the log means the engine's own enter work is
    // already done.
    eng::Scene::OnEnter();
    log_->push_back(name_ + ":enter");
  }
  void OnExit() override {
    eng::Scene::OnExit();
    log_->push_back(name_ + ":exit");
  }

 private:
  std::string name_;
  std::vector<std::string>* log_ = nullptr;
};

TEST(SceneStack, PushAndPopSendExitAndEnterAndDestroyThePopped) {
  std::vector<std::string> log;  // outlives the harness, which frees the last scenes
  eng::testing::Harness h;
  auto& d = eng::Director::Shared();
  h.Run(LoggedScene::Create("login", &log));
  d.PushScene(LoggedScene::Create("lobby", &log));
  h.Step();
  // No "login:destroyed" here: a covered scene exits but stays on the stack, which is why the
  // count is 2.
  EXPECT_EQ(log, (std::vector<std::string>{"login:enter", "login:exit", "lobby:enter"}));
  EXPECT_EQ(d.SceneCount(), 2u);
  log.clear();
  d.PopScene();
  h.Step();
  // The popped scene is destroyed before the one below enters. When a scene pops itself from its
  // own timer, destruction comes last instead.
  EXPECT_EQ(log, (std::vector<std::string>{"lobby:exit", "lobby:destroyed", "login:enter"}));
  EXPECT_EQ(d.SceneCount(), 1u);
}

TEST(SceneStack, CoveredSceneTimersActionsAndHandlersPause) {
  eng::testing::Harness h;
  auto& d = eng::Director::Shared();
  eng::Scene* below = eng::Scene::Create();
  int ticks = 0;
  below->Schedule("tick", [&](float) { ++ticks; });
  eng::Node* mover = eng::Node::Create();
  below->AddChild(mover);
  // 100 units in one second at 60 frames a second, so 30 frames bring it to x = 50.
  mover->RunAction(eng::MoveBy::Create(1.0f, {100, 0}));
  mover->SetTouchEnabled(true);
  mover->SetBackKeyEnabled(true);
  h.Run(below);
  h.Step(29);  // 30 frames with the one of Run
  EXPECT_EQ(ticks, 30);
  EXPECT_NEAR(mover->PositionX(), 50, 0.5);
  EXPECT_TRUE(d.Touches().IsRegistered(mover));

  d.PushScene(eng::Scene::Create());
  // Long enough to finish the move and add 60 ticks if the covered scene were still running.
  h.Step(60);
  EXPECT_EQ(ticks, 30);
  EXPECT_NEAR(mover->PositionX(), 50, 0.5);
  EXPECT_FALSE(d.Touches().IsRegistered(mover));
  EXPECT_FALSE(d.BackKeys().IsRegistered(mover));

  d.PopScene();
  h.Step(30);
  // Counting resumes where it stopped: 30 + 30 ticks and 50 + 50 units. The 60 covered frames are
  // not made up.
  EXPECT_EQ(ticks, 60);
  EXPECT_NEAR(mover->PositionX(), 100, 0.01);
  EXPECT_TRUE(d.Touches().IsRegistered(mover));
  EXPECT_TRUE(d.BackKeys().IsRegistered(mover));
}

TEST(SceneStack, ASceneMayPopItselfFromItsOwnTimer) {
  std::vector<std::string> log;  // outlives the harness, which frees the last scenes
  eng::testing::Harness h;
  auto& d = eng::Director::Shared();
  h.Run(LoggedScene::Create("lobby", &log));
  LoggedScene* room = LoggedScene::Create("room", &log);
  room->Schedule("poll", [&](float) {
    eng::Director::Shared().PopScene();
    // Logged after the PopScene call but ahead of "room:exit", which shows that the call only
    // requests the pop.
    log.push_back("room:popped itself");
  });
  d.PushScene(room);
  // More frames than the pop needs, so a timer that survived it would log a second "popped
  // itself".
  h.Step(3);
  EXPECT_EQ(d.SceneCount(), 1u);
  // The pop is carried out after the timer returned; the room is freed at frame end.
  EXPECT_EQ(log, (std::vector<std::string>{"lobby:enter", "lobby:exit", "room:enter",
                                           "room:popped itself", "room:exit", "lobby:enter",
                                           "room:destroyed"}));
}

// Notes whether it was destroyed.
class Tracked : public eng::Node {
 public:
  ENG_CREATABLE;
  static Tracked* Create(bool* destroyed) {
    auto* t = eng::MakeAutoreleased<Tracked>();
    t->destroyed_ = destroyed;
    return t;
  }
  // The flag is written through a plain pointer and must still exist when the node dies.
  ~Tracked() override { *destroyed_ = true; }

 private:
  bool* destroyed_ = nullptr;
};

TEST(Lifetime, NodeRemovedInsideItsOwnTimerIsDestroyedAfterTheCall) {
  eng::testing::Harness h;
  eng::Scene* scene = eng::Scene::Create();
  bool destroyed = false;
  Tracked* n = Tracked::Create(&destroyed);
  scene->AddChild(n);
  int calls = 0;
  n->Schedule("once", [&, n](float) {
    ++calls;
    n->RemoveFromParent();
    EXPECT_FALSE(destroyed);  // still alive until the callback returns
    n->SetPosition(1, 2);     // touching it is fine (ASan checks)
  });
  h.Run(scene);
  h.Step(3);
  EXPECT_TRUE(destroyed);
  // The run and three steps offer several frames, yet the timer fires once because removal ends
  // it.
  EXPECT_EQ(calls, 1);
}

TEST(Lifetime, ActionCallbackRemovingItsTargetMidSequence) {
  eng::testing::Harness h;
  eng::Scene* scene = eng::Scene::Create();
  bool destroyed = false;
  Tracked* n = Tracked::Create(&destroyed);
  scene->AddChild(n);
  bool after = false;
  n->RunAction(eng::Sequence::Create({eng::DelayTime::Create(0.1f), eng::RemoveSelf::Create(),
                                      eng::CallFunc::Create([&] { after = true; })}));
  h.Run(scene);
  // Well past the 0.1 second delay, so the last step of the sequence would have run had it not
  // been stopped.
  h.Advance(0.5);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(after);  // removing stops the target's actions
}

TEST(Lifetime, RunLaterWaitsForTheFixedPointOfTheFrame) {
  eng::testing::Harness h;
  eng::Scene* scene = eng::Scene::Create();
  std::vector<std::string> log;
  scene->Schedule("poll", [&](float) {
    log.push_back("poll");
    eng::Director::Shared().RunLater([&] {
      log.push_back("later");
      // Queued while the queued work is being run, so it waits for the next frame's point rather
      // than joining this one.
      eng::Director::Shared().RunLater([&] { log.push_back("next point"); });
    });
    log.push_back("poll returns");
    // Keeps later frames from logging "poll" again, so that "next point" is the last entry after
    // the next step.
    scene->Unschedule("poll");
  });
  h.Run(scene);
  EXPECT_EQ(log, (std::vector<std::string>{"poll", "poll returns", "later"}));
  h.Step();
  EXPECT_EQ(log.back(), "next point");
}

TEST(Lifetime, UnreferencedNodesAreFreedAtTheEndOfTheFrame) {
  eng::testing::Harness h;
  bool destroyed = false;
  // The result is dropped on purpose: with no parent, nothing keeps the node past the frame.
  Tracked::Create(&destroyed);
  EXPECT_FALSE(destroyed);
  h.Step();
  EXPECT_TRUE(destroyed);
}

class PausingApp : public eng::Application {
 public:
  bool OnLaunched() override {
    scene = eng::Scene::Create();
    scene->Schedule("tick", [this](float) { ++ticks; });
    eng::Director::Shared().RunWithScene(scene);
    return true;
  }
  // The loop stops and restarts through these two overrides, which the harness triggers by its
  // background and foreground calls.
  void OnBackground() override { eng::Director::Shared().StopAnimation(); }
  void OnForeground() override { eng::Director::Shared().StartAnimation(); }
  eng::Scene* scene = nullptr;
  int ticks = 0;
};

TEST(Application, LaunchRunsTheFirstSceneAndBackgroundStopsTheLoop) {
  eng::testing::Harness h;
  PausingApp app;
  ASSERT_TRUE(h.Launch(app));
  EXPECT_EQ(eng::Director::Shared().RunningScene(), app.scene);
  EXPECT_EQ(eng::Application::Current(), &app);
  h.Step(9);
  // Launching already ran one frame, so nine steps make 10 ticks.
  EXPECT_EQ(app.ticks, 10);
  h.SendToBackground(app);
  h.Advance(1.0);
  EXPECT_EQ(app.ticks, 10);
  h.BringToForeground(app);
  // Coming back runs a single frame, 10 + 1, and the second spent in the background is not caught
  // up.
  EXPECT_EQ(app.ticks, 11);
  EXPECT_EQ(eng::Director::Shared().RunningScene(), app.scene);  // not restarted
}

}  // namespace
