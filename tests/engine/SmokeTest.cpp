// The real program in a real X window (Xvfb): a click with xdotool on the demo's
// menu item must reach its callback. Skipped where Xvfb or xdotool is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string full = (dir.empty() ? "." : dir) + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

// A child process with its stdout (and stderr) in a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string seen;

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             int keep_fd = -1) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      if (keep_fd < 0) close(fds[1]);
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(strdup(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    out = fds[0];
    fcntl(out, F_SETFL, O_NONBLOCK);
    return true;
  }
  // Reads until `text` was seen or the deadline passed.
  bool WaitFor(const std::string& text, std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    while (seen.find(text) == std::string::npos) {
      if (Clock::now() > end) return false;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 200) > 0) {
        char buf[4096];
        ssize_t n = read(out, buf, sizeof buf);
        if (n > 0)
          seen.append(buf, static_cast<std::size_t>(n));
        else if (n == 0)
          return seen.find(text) != std::string::npos;
      }
    }
    return true;
  }
  // The exit status, or -1 when it did not end in time.
  int Wait(std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      WaitFor("\x01never", std::chrono::seconds(0));
      usleep(50 * 1000);
    }
    return -1;
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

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

  // Xvfb picks a free display itself and tells us which through a pipe.
  int dfd[2];
  ASSERT_EQ(pipe(dfd), 0);
  Child server;
  ASSERT_TRUE(server.Start({xvfb, "-displayfd", std::to_string(dfd[1]), "-screen", "0",
                            "1920x1080x24", "-nolisten", "tcp"},
                           {}, dfd[1]));
  close(dfd[1]);
  std::string number;
  auto end = Clock::now() + std::chrono::seconds(30);
  while (number.find('\n') == std::string::npos && Clock::now() < end) {
    pollfd p{dfd[0], POLLIN, 0};
    if (poll(&p, 1, 200) > 0) {
      char c[16];
      ssize_t n = read(dfd[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<std::size_t>(n));
    }
  }
  close(dfd[0]);
  if (number.empty()) GTEST_SKIP() << "Xvfb did not start here: " << server.seen;
  number.erase(number.find_first_of("\r\n"));
  const std::string display = "DISPLAY=:" + number;

  char tmpl[] = "/tmp/mjsmoke-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string tmp = tmpl;
  Child app;
  ASSERT_TRUE(
      app.Start({MJ_APP_PATH, "--exit-after-click", "--settings-file", tmp + "/settings.json"},
                {display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                 "MJ_ASSET_DIR=" MJ_SOURCE_DIR "/assets", "ASAN_OPTIONS=detect_leaks=0"}));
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
  unlink((tmp + "/settings.json").c_str());
  rmdir(tmp.c_str());
}

TEST(WindowSmoke, ClickOnAMenuItemUnderXvfbRunsItsCallback) {
  ClickTheLoginButton({});
}

// 1800x1000 draws the frame 1.5625 times as large between 150-pixel side bars.
TEST(WindowSmoke, AfterAResizeAClickOnTheScaledMenuItemRunsItsCallback) {
  ClickTheLoginButton({.resize_w = 1800, .resize_h = 1000, .x = 150 + 250, .y = 188});
}

}  // namespace
