// The demo scene (every kind of node) at both window sizes, and the app's flags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/demo/AppConfig.h"
#include "app/demo/DemoScene.h"
#include "engine/Engine.h"
#include "engine/testing/Harness.h"

namespace {

// Drives the demo scene through the harness once per window size, and feeds mjapp::ParseArgs
// hand-made argument lists. The scene test is one pass in a fixed order: build, look up the login
// item, tap it, check the message box and sound, dismiss the box, then type into the text box. The
// flag tests share the process environment, so they set or unset the variables they depend on
// before parsing. Screenshots go to MJ_SCREENSHOT_DIR when it is set and not empty, otherwise to
// the harness's temporary directory.
std::string ShotPath(const eng::testing::Harness& h, const std::string& name) {
  const char* dir = std::getenv("MJ_SCREENSHOT_DIR");
  return (dir && *dir ? std::string(dir) : h.TempDir()) + "/" + name;
}

// The pair is the window's width and height in pixels.
class Demo : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(Demo, BuildsFillsTheWindowAndItsMenuWorks) {
  auto [w, hgt] = GetParam();
  eng::testing::Harness h({.width = w, .height = hgt, .asset_dir = MJ_SOURCE_DIR "/assets"});
  int clicks = 0;
  mjapp::DemoScene* scene = mjapp::DemoScene::Create([&] { ++clicks; });
  ASSERT_NE(scene, nullptr);
  h.Run(scene);
  h.Advance(1.5);
  eng::Node* item = h.Find("1/2/3");  // layer / menu / login item
  ASSERT_NE(item, nullptr) << "the demo needs the assets' btLogin_Nor.png";
  eng::Rect r = item->WorldBoundingBox();
  // The login constants are in 960x640 design units and each axis scales on its own: at 1280x720,
  // x grows by 1.333 and y by 1.125.
  EXPECT_NEAR(r.MidX(), mjapp::DemoScene::kLoginX * w / 960.0f, 0.5);
  EXPECT_NEAR(r.MidY(), mjapp::DemoScene::kLoginY * hgt / 640.0f, 0.5);
  ASSERT_TRUE(
      h.Screenshot(ShotPath(h, "demo-" + std::to_string(w) + "x" + std::to_string(hgt) + ".png")));
  // Takes the design point unscaled, so the same constants hit the item at both window sizes.
  h.TapDesign({mjapp::DemoScene::kLoginX, mjapp::DemoScene::kLoginY});
  EXPECT_EQ(clicks, 1);
  ASSERT_NE(h.CurrentMessageBox(), nullptr);
  EXPECT_EQ(h.CurrentMessageBox()->text, "菜单项已点击");
  // Stops here when no sound was played, because back() on an empty list is undefined.
  ASSERT_FALSE(h.Sounds().empty());
  EXPECT_EQ(h.Sounds().back(), (eng::Audio::Event{"effect", "boy/11.mp3"}));
  ASSERT_TRUE(h.Screenshot(
      ShotPath(h, "demo-box-" + std::to_string(w) + "x" + std::to_string(hgt) + ".png")));
  EXPECT_TRUE(h.DismissMessageBox());
  // The text box takes typed text up to its limit.
  auto* box = h.FindAs<eng::TextBox>("1/4");
  ASSERT_NE(box, nullptr);
  // 19 characters are typed and 16 stay: "guest" plus the first 11 digits. The last three, "234",
  // are dropped.
  ASSERT_TRUE(h.TypeInto(box, "guest12345678901234"));
  EXPECT_EQ(box->Text(), "guest12345678901");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, Demo,
                         ::testing::Values(std::pair{960, 640}, std::pair{1280, 720}),
                         [](const auto& info) {
                           // gtest allows only letters, digits and underscores in these names,
                           // hence "960x640" with a plain x.
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

TEST(AppFlags, ParsesFlagsOverEnvironmentAndRefusesBadOnes) {
  // Set before parsing, so the first ParseArgs call, which has no --login-host, takes the host
  // from here.
  setenv("MJ_LOGIN_HOST", "10.0.0.5", 1);
  mjapp::AppConfig c;
  std::string err;
  const char* ok[] = {"mahjong",  "--size", "1280x720",    "--headless",
                      "--frames", "5",      "--asset-dir", "/x"};
  ASSERT_TRUE(mjapp::ParseArgs(8, ok, &c, &err)) << err;
  EXPECT_EQ(c.login_host, "10.0.0.5");
  EXPECT_EQ(c.width, 1280);
  EXPECT_EQ(c.height, 720);
  EXPECT_TRUE(c.headless);
  EXPECT_EQ(c.frames, 5);
  EXPECT_EQ(c.asset_dir, "/x");
  const char* flag[] = {"mahjong", "--login-host", "127.0.0.9"};
  ASSERT_TRUE(mjapp::ParseArgs(3, flag, &c, &err));
  EXPECT_EQ(c.login_host, "127.0.0.9");
  unsetenv("MJ_LOGIN_HOST");
  // In turn: a size with no height, a size of 99999x2, a frame count that is not a number, a flag
  // with its value left out, and an unknown flag.
  const std::vector<std::vector<const char*>> bad = {
      {"mahjong", "--size", "12"}, {"mahjong", "--size", "99999x2"}, {"mahjong", "--frames", "x"},
      {"mahjong", "--frames"},     {"mahjong", "--bogus"},
  };
  for (auto& args : bad) {
    EXPECT_FALSE(mjapp::ParseArgs(static_cast<int>(args.size()), args.data(), &c, &err)) << args[1];
    EXPECT_FALSE(err.empty());
  }
}

TEST(AppFlags, LogLevelComesFromTheEnvironmentAndVerbose) {
  struct Case {
    const char* env;  // null: unset
    bool verbose;
    bool ok;
    // Not compared in the "loud" row, where parsing has to fail.
    eng::LogLevel level;
  } cases[] = {
      {nullptr, false, true, eng::LogLevel::Info}, {"debug", false, true, eng::LogLevel::Debug},
      {"warn", false, true, eng::LogLevel::Warn},  {"warn", true, true, eng::LogLevel::Debug},
      {nullptr, true, true, eng::LogLevel::Debug}, {"loud", false, false, eng::LogLevel::Info},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.env ? c.env : "unset") + (c.verbose ? " --verbose" : ""));
    if (c.env) {
      setenv("MJ_LOG_LEVEL", c.env, 1);
    } else {
      // Clears what the shell or the previous row left behind; otherwise a null row would not test
      // the default.
      unsetenv("MJ_LOG_LEVEL");
    }
    std::vector<const char*> args = {"mahjong-demo"};
    if (c.verbose) args.push_back("--verbose");
    mjapp::AppConfig config;
    std::string err;
    ASSERT_EQ(mjapp::ParseArgs(static_cast<int>(args.size()), args.data(), &config, &err), c.ok);
    if (c.ok) {
      EXPECT_EQ(config.log_level, c.level);
    } else {
      EXPECT_NE(err.find("MJ_LOG_LEVEL"), std::string::npos) << err;
    }
  }
  unsetenv("MJ_LOG_LEVEL");
}

// The demo's help names the demo and only the flags it uses.
TEST(AppFlags, TheDemosUsageIsItsOwn) {
  const std::string usage = mjapp::Usage();
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // check.
  EXPECT_EQ(usage.rfind("Usage: mahjong-demo [options]\n", 0), 0u) << usage;
  for (const char* used :
       {"--exit-after-click", "--headless", "--size", "--verbose", "MJ_LOG_LEVEL", "MJ_ASSET_DIR"})
    EXPECT_NE(usage.find(used), std::string::npos) << used;
  for (const char* unused : {"--login-host", "--payment-url", "--reset-password-url",
                             "--analytics-key", "--server-db", "MJ_LOGIN_HOST", "MJ_KEY_FILE"})
    EXPECT_EQ(usage.find(unused), std::string::npos) << unused;
}

}  // namespace
