#pragma once
// The real client program in a window under an Xvfb of its own, against a local platform
// server on a loopback address of its own: what the app benchmarks measure.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/ChildProcess.h"
#include "tests/common/LocalServer.h"
#include "tests/common/TempDir.h"

namespace mjbench {

// How the window is drawn: GL on Mesa's software rasteriser, SDL's software renderer, or
// whatever the client picks by itself (what a person running it gets).
enum class Renderer { kGlLlvmpipe, kSoftware, kAuto };

inline const char* Name(Renderer r) {
  switch (r) {
    case Renderer::kGlLlvmpipe:
      return "gl";
    case Renderer::kSoftware:
      return "software";
    case Renderer::kAuto:
      break;
  }
  return "auto";
}

// Processor time (user + system) of a process, in seconds; nothing when it has gone.
inline std::optional<double> CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The command name may hold spaces: the fields after it start behind the last ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU of `pid` over `seconds` of wall time, in per cent of one core; -1 when it ended.
inline double CpuPercent(pid_t pid, double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  const std::optional<double> c0 = CpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const std::optional<double> c1 = CpuSeconds(pid);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!c0 || !c1) return -1;
  return 100.0 * (*c1 - *c0) / wall;
}

// One Xvfb, one local server and the client started against it with extra flags.
class ClientRun {
 public:
  // False with *error set when something could not be started. bundled: no login host, so
  // the client starts its own server on 127.0.0.1 (its database in a temporary directory).
  bool Start(Renderer renderer, const std::vector<std::string>& flags, std::string* error,
             bool bundled = false) {
    xvfb_ = mjtest::FindProgram("Xvfb");
    xdotool_ = mjtest::FindProgram("xdotool");
    if (xvfb_.empty() || xdotool_.empty()) {
      *error = "Xvfb or xdotool is not installed (apt-get install xvfb xdotool)";
      return false;
    }
    if (!bundled && !server_.Start(mjtest::LocalServerOptions(), "mj-bench-app", error))
      return false;
    if (!mjtest::StartXvfb(xvfb_, "1280x720x24", x_, &display_) || display_.empty()) {
      *error = "Xvfb did not start: " + x_.seen;
      return false;
    }
    dir_.emplace("mj-bench-client");
    std::vector<std::string> env = {display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                    "MJ_KEY_FILE=" + dir_->path() + "/secret.key",
                                    "MJ_ASSET_DIR=" MJ_SOURCE_DIR "/assets"};
    if (renderer == Renderer::kGlLlvmpipe) {
      env.push_back("SDL_RENDER_DRIVER=opengl");
      env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    } else if (renderer == Renderer::kSoftware) {
      env.push_back("SDL_RENDER_DRIVER=software");
    } else {
      // Empty is unset to SDL and Mesa: nothing of the bench's own environment leaks in.
      env.push_back("SDL_RENDER_DRIVER=");
      env.push_back("LIBGL_ALWAYS_SOFTWARE=");
    }
    // MJ_BENCH_CLIENT: another build of the program, to compare with.
    const char* other = std::getenv("MJ_BENCH_CLIENT");
    std::vector<std::string> argv = {other ? other : MJ_CLIENT_PATH, "--settings-file",
                                     dir_->path() + "/settings.json"};
    if (bundled) {
      argv.insert(argv.end(), {"--server-db", dir_->path() + "/server.db"});
    } else {
      argv.insert(argv.end(), {"--login-host", server_.address()});
    }
    argv.insert(argv.end(), flags.begin(), flags.end());
    started_ = std::chrono::steady_clock::now();
    if (!app_.Start(argv, env)) {
      *error = "the client did not start";
      return false;
    }
    return true;
  }

  // Waits for a line of the client's output.
  bool WaitFor(const std::string& text, int seconds = 60) {
    return app_.WaitFor(text, std::chrono::seconds(seconds));
  }

  // Clicks the window at (x, y) pixels from its top-left corner.
  void Click(int x, int y) {
    mjtest::Child click;
    if (click.Start({xdotool_, "search", "--sync", "--name", "^mahjong$", "mousemove", "--window",
                     "%1", std::to_string(x), std::to_string(y), "click", "1"},
                    {display_}))
      click.Wait(std::chrono::seconds(20));
  }

  // A PNG of the screen when MJ_BENCH_SHOTS names a directory (to see what was measured).
  void Shot(const std::string& name) {
    const char* dir = std::getenv("MJ_BENCH_SHOTS");
    const std::string import = mjtest::FindProgram("import");
    if (dir == nullptr || import.empty()) return;
    mjtest::Child shot;
    if (shot.Start({import, "-window", "root", std::string(dir) + "/" + name + ".png"}, {display_}))
      shot.Wait(std::chrono::seconds(20));
  }

  // Seconds from starting the program to now.
  double SinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  }

  pid_t pid() const { return app_.pid; }
  const std::string& output() const { return app_.seen; }

  ~ClientRun() {
    if (app_.pid > 0) {
      kill(app_.pid, SIGTERM);
      app_.Wait(std::chrono::seconds(20));
    }
    server_.Stop();
  }

 private:
  std::string xvfb_, xdotool_, display_;
  mjtest::LocalServer server_;
  mjtest::Child x_;
  mjtest::Child app_;
  std::optional<mjtest::TempDir> dir_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace mjbench
