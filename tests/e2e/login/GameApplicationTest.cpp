// The application object: start-up, background and foreground, a renderer reset.
#include <gtest/gtest.h>

#include <memory>

#include "Classes/lobby/CLobbyScene.h"
#include "Classes/login/LoginScene.h"
#include "Classes/shell/Analytics.h"
#include "Classes/shell/GameApplication.h"
#include "app/ClientMain.h"
#include "engine/director/Director.h"
#include "engine/core/Layer.h"
#include "engine/services/Audio.h"
#include "engine/testing/Harness.h"
#include "tests/common/FindNode.h"
#include "tests/login/LoginTestPeer.h"

namespace {

using mjtest::FindIn;

// Takes one GameApplication through launch, background, foreground and a renderer reset, and
// checks after each the shared Director, the audio history and the recorded analytics calls. These
// are process-wide, so the test clears or overwrites what it compares. The order matters, as the
// call list grows from phase to phase and the first scene must survive to the end. A second test
// checks the text of the client's usage.
TEST(GameApplication, LifecycleKeepsOneApplicationAndTheScene) {
  logintest::UseTempKeyFile();
  umeng::MobClickCpp::ResetForTesting();
  eng::testing::Harness h({.width = 960, .height = 640, .asset_dir = MJ_SOURCE_DIR "/assets"});
  int heard = 0;
  GameApplication app(
      "0123456789abcdef01234567",
      [] {
        return LoginScene::scene(
            [] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); });
      },
      [&] { ++heard; });
  // The constructor alone registers the instance, before Launch.
  EXPECT_EQ(GameApplication::Instance(), &app);
  eng::Director& d = eng::Director::Shared();
  // Values the launch must replace: if it left them alone, the checks for 1/60 and hidden
  // statistics would fail.
  d.SetAnimationInterval(0.5);
  d.SetDisplayStats(true);
  ASSERT_TRUE(h.Launch(app));
  EXPECT_DOUBLE_EQ(d.AnimationInterval(), 1.0 / 60);
  EXPECT_FALSE(d.DisplaysStats());
  EXPECT_EQ(umeng::MobClickCpp::Calls(), (std::vector<std::string>{"installMainLoop", "start"}));
  EXPECT_EQ(umeng::MobClickCpp::ApplicationKey(), "0123456789abcdef01234567");
  eng::Scene* first = d.RunningScene();
  LoginScene* login = FindIn<LoginScene>(first);
  ASSERT_NE(login, nullptr);

  eng::Audio& audio = eng::Audio::Shared();
  audio.PlayMusic("background.mp3", true);
  audio.PlayEffect("boy/10.mp3");
  // Drops the two play events, so the exact comparison below sees only what the background and
  // foreground calls add.
  audio.ClearHistory();
  app.OnBackground();
  EXPECT_FALSE(d.IsAnimating());
  const uint64_t frames = d.FrameCount();
  h.Step(5);
  EXPECT_EQ(d.FrameCount(), frames);  // no frame runs while in the background
  app.OnForeground();
  EXPECT_TRUE(d.IsAnimating());
  h.Step(1);
  EXPECT_GT(d.FrameCount(), frames);
  // Music paused and resumed; effects left alone.
  EXPECT_EQ(audio.History(), (std::vector<eng::Audio::Event>{{"pause", ""}, {"resume", ""}}));
  EXPECT_EQ(umeng::MobClickCpp::Calls(),
            (std::vector<std::string>{"installMainLoop", "start", "background", "foreground"}));

  // A renderer reset calls the application's callback once and does not restart anything.
  EXPECT_EQ(heard, 0);
  d.OnRendererReset();
  // The reset is reported through the Director and the application both, yet the callback may be
  // heard only once.
  app.OnRendererReset();
  h.Step(2);
  EXPECT_EQ(heard, 1);
  // The same pointers as at launch show that neither the scene nor its login node was built again.
  EXPECT_EQ(d.RunningScene(), first);
  EXPECT_EQ(FindIn<LoginScene>(d.RunningScene()), login);
  EXPECT_EQ(GameApplication::Instance(), &app);
}

// The client's help names every flag and variable it reads, the key file and log level too.
TEST(ClientFlags, TheUsageNamesTheKeyFileAndTheLogLevel) {
  const std::string usage = ClientUsage();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(usage.rfind("Usage: mahjong [options]\n", 0), 0u) << usage;
  for (const char* named :
       {"--login-host", "--server-db", "--verbose", "MJ_KEY_FILE", "MJ_LOG_LEVEL", "MJ_SERVER_DB"})
    EXPECT_NE(usage.find(named), std::string::npos) << named;
  EXPECT_EQ(usage.find("--exit-after-click"), std::string::npos);
}

}  // namespace
