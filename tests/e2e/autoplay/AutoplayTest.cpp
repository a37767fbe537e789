// `mahjong --headless --autoplay N` against a local server of the test's own: it plays its
// rounds as a guest and says so, with every wall verified; when the server goes away it ends
// with an error instead of waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "server/PlatformServer.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/LocalServer.h"
#include "tests/common/TempDir.h"

namespace {

struct Autoplay {
  mjtest::LocalServer server;
  mjtest::TempDir dir{"mjautoplay"};
  mjtest::Child app;

  bool Start(int rounds) {
    mjserver::ServerOptions o = mjtest::LocalServerOptions();
    o.computer_wait_ms = 0;
    o.computer_think_ms = 0;
    std::string error;
    if (!server.Start(o, "mj-autoplay-e2e", &error)) return false;
    const std::string& tmp = dir.path();
    return app.Start(
        {MJ_CLIENT_PATH, "--headless", "--autoplay", std::to_string(rounds), "--login-host",
         o.address, "--settings-file", tmp + "/settings.json"},
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "MJ_KEY_FILE=" + tmp + "/secret.key",
         "MJ_ASSET_DIR=" MJ_SOURCE_DIR "/assets"});
  }
  // The exit status (-1: still running at the limit), reading the output all along.
  int Finish(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const int rc = app.Wait(std::chrono::seconds(1));
      if (rc != -1) {
        app.WaitFor("\x01never", std::chrono::seconds(5));  // the rest, up to its end
        return rc;
      }
      app.WaitFor("\x01never", std::chrono::seconds(1));
    }
    return -1;
  }
};

TEST(Autoplay, PlaysItsRoundsAsAGuestAndPrintsTheSummary) {
  Autoplay a;
  ASSERT_TRUE(a.Start(3));
  EXPECT_EQ(a.Finish(std::chrono::seconds(240)), 0) << a.app.seen;
  EXPECT_NE(a.app.seen.find("autoplay: rounds 3,"), std::string::npos) << a.app.seen;
  EXPECT_NE(a.app.seen.find("autoplay: walls verified 3, failed 0"), std::string::npos)
      << a.app.seen;
  EXPECT_NE(a.app.seen.find("frame time p99"), std::string::npos);
  EXPECT_NE(a.app.seen.find("kB at end"), std::string::npos);
  EXPECT_NE(a.app.seen.find("autoplay: ok"), std::string::npos);
}

TEST(Autoplay, ALostServerEndsTheRunWithAnError) {
  Autoplay a;
  ASSERT_TRUE(a.Start(1000));
  ASSERT_TRUE(a.app.WaitFor("autoplay: round 1 ended", std::chrono::seconds(120))) << a.app.seen;
  a.server.Stop();
  EXPECT_EQ(a.Finish(std::chrono::seconds(180)), 1) << a.app.seen;
  EXPECT_NE(a.app.seen.find("autoplay: error:"), std::string::npos) << a.app.seen;
}

}  // namespace
