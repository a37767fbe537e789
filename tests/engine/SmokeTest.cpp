// The real program in a real X window (Xvfb): a click with xdotool on the demo's
// menu item must reach its callback. Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/common/ChildProcess.h"
#include "tests/common/TempDir.h"

namespace {
using mjtest::Child;
using mjtest::FindProgram;

// Where to click the demo's login button (design (160, 520) of the 960x640 frame:
// 120 from the top), after resizing the window to resize_w x resize_h when set.
struct ClickCase {
  int resize_w = 0, resize_h = 0;
  int x = 160, y = 120;
};

void ClickTheLoginButton(const ClickCase& c) {
  const std::string xvfb = FindProgram("Xvfb"), xdotool = FindProgram("xdotool");
  if (xvfb.empty() || xdotool.empty())
    GTEST_SKIP()
        << "Xvfb or xdotool is not installed (apt-get install xvfb xdotool): no window smoke test";

  Child server;
  std::string display;
  ASSERT_TRUE(mjtest::StartXvfb(xvfb, "1920x1080x24", server, &display));
  if (display.empty()) GTEST_SKIP() << "Xvfb did not start here: " << server.seen;

  const mjtest::TempDir dir("mjsmoke");
  const std::string& tmp = dir.path();
  Child app;
  std::vector<std::string> env = {display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                  "MJ_ASSET_DIR=" MJ_SOURCE_DIR "/assets"};
  for (std::string& e : mjtest::LeakCheckedWindowEnv()) env.push_back(std::move(e));
  ASSERT_TRUE(app.Start(
      {MJ_APP_PATH, "--exit-after-click", "--settings-file", tmp + "/settings.json"}, env));
  ASSERT_TRUE(app.WaitFor("mahjong: window ready", std::chrono::seconds(60))) << app.seen;

  if (c.resize_w > 0) {
    Child resize;
    ASSERT_TRUE(
        resize.Start({xdotool, "search", "--sync", "--name", "^mahjong$", "windowsize", "--sync",
                      "%1", std::to_string(c.resize_w), std::to_string(c.resize_h)},
                     {display}));
    EXPECT_EQ(resize.Wait(std::chrono::seconds(20)), 0) << resize.seen;
  }
  bool activated = false;
  for (int attempt = 0; attempt < 10 && !activated; ++attempt) {
    Child click;
    ASSERT_TRUE(
        click.Start({xdotool, "search", "--sync", "--name", "^mahjong$", "mousemove", "--window",
                     "%1", std::to_string(c.x), std::to_string(c.y), "click", "1"},
                    {display}));
    click.Wait(std::chrono::seconds(20));
    activated = app.WaitFor("demo: menu item activated", std::chrono::seconds(3));
  }
  EXPECT_TRUE(activated) << app.seen;
  EXPECT_EQ(app.Wait(std::chrono::seconds(30)), 0) << app.seen;  // --exit-after-click ends it
}

TEST(WindowSmoke, ClickOnAMenuItemUnderXvfbRunsItsCallback) {
  ClickTheLoginButton({});
}

// 1800x1000 draws the frame 1.5625 times as large between 150-pixel side bars.
TEST(WindowSmoke, AfterAResizeAClickOnTheScaledMenuItemRunsItsCallback) {
  ClickTheLoginButton({.resize_w = 1800, .resize_h = 1000, .x = 150 + 250, .y = 188});
}

}  // namespace
