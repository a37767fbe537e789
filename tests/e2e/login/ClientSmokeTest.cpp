// The client program (RunClient) in a real X window under Xvfb, against a local platform
// server of the test's own: a click on the guest button logs on and the lobby shows.
// Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "server/PlatformServer.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/LocalServer.h"
#include "tests/common/TempDir.h"

namespace {
using mjtest::Child;
using mjtest::FindProgram;

TEST(ClientWindowSmoke, GuestLogonByClickingShowsTheLobby) {
  const std::string xvfb = FindProgram("Xvfb"), xdotool = FindProgram("xdotool");
  if (xvfb.empty() || xdotool.empty())
    GTEST_SKIP()
        << "Xvfb or xdotool is not installed (apt-get install xvfb xdotool): no window smoke test";

  const mjserver::ServerOptions o = mjtest::LocalServerOptions();
  mjserver::PlatformServer server(o);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;

  Child x;
  std::string display;
  ASSERT_TRUE(mjtest::StartXvfb(xvfb, "1280x720x24", x, &display));
  if (display.empty()) GTEST_SKIP() << "Xvfb did not start here: " << x.seen;

  const mjtest::TempDir dir("mjclientsmoke");
  const std::string& tmp = dir.path();
  Child app;
  std::vector<std::string> env = {display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                  "MJ_KEY_FILE=" + tmp + "/secret.key",
                                  "MJ_ASSET_DIR=" MJ_SOURCE_DIR "/assets",
                                  // Empty is unset: the client picks its renderer itself.
                                  "SDL_RENDER_DRIVER=", "LIBGL_ALWAYS_SOFTWARE="};
  // Xvfb offers no direct rendering, so GL could only be a software rasteriser there: the
  // window draws with SDL's software renderer, unless the environment names one.
  std::string renderer = "renderer: software, as the X server offers no DRI3";
  for (std::string& e : mjtest::LeakCheckedWindowEnv()) {
    if (e.starts_with("SDL_RENDER_DRIVER=")) renderer = "renderer: software, as " + e;
    env.push_back(std::move(e));
  }
  ASSERT_TRUE(app.Start(
      {MJ_CLIENT_PATH, "--login-host", o.address, "--settings-file", tmp + "/settings.json"}, env));
  ASSERT_TRUE(app.WaitFor("mahjong: window ready", std::chrono::seconds(60))) << app.seen;
  // The start-up figures, in their order.
  ASSERT_TRUE(app.WaitFor("login dialog takes input", std::chrono::seconds(60))) << app.seen;
  const std::size_t first = app.seen.find("mahjong: first frame ");
  EXPECT_NE(first, std::string::npos) << app.seen;
  EXPECT_LT(first, app.seen.find("mahjong: login dialog takes input ")) << app.seen;
  EXPECT_NE(app.seen.find(renderer), std::string::npos) << app.seen;

  // The guest button's centre: design (802, 228) of the 960x640 window, 412 from the top.
  bool lobby = false;
  for (int attempt = 0; attempt < 15 && !lobby; ++attempt) {
    Child click;
    ASSERT_TRUE(click.Start({xdotool, "search", "--sync", "--name", "^mahjong$", "mousemove",
                             "--window", "%1", "802", "412", "click", "1"},
                            {display}));
    click.Wait(std::chrono::seconds(20));
    lobby = app.WaitFor("lobby: shown with", std::chrono::seconds(3));
  }
  EXPECT_TRUE(lobby) << app.seen;
  if (const std::string import = FindProgram("import");
      !import.empty() && std::getenv("MJ_KEEP_TEMP")) {
    Child shot;
    if (shot.Start({import, "-window", "root", tmp + "/lobby-window.png"}, {display}))
      shot.Wait(std::chrono::seconds(20));
  }
  kill(app.pid, SIGTERM);
  EXPECT_EQ(app.Wait(std::chrono::seconds(30)), 0) << app.seen;
  server.Stop();
}

}  // namespace
