// The client program (RunClient) in a real X window under Xvfb, against a local platform
// server of the test's own: a click on the guest button logs on and the lobby shows.
// Skipped where Xvfb or xdotool is missing.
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

#include "server/PlatformServer.h"
#include "tests/common/Loopback.h"

namespace {
using Clock = std::chrono::steady_clock;

// Tries each PATH directory in order, as a shell would, and returns the first executable match, or
// an empty string if there is none. An empty entry stands for the current directory:
// "/usr/bin::/bin" tries /usr/bin, then ".", then /bin.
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
  // Above zero only while there is a child left to reap. Wait resets it after reaping, so the
  // destructor can't signal a process that has since been given the same number.
  pid_t pid = -1;
  int out = -1;
  // All output so far, never trimmed: WaitFor also finds text that arrived during an earlier call,
  // and failure messages can print the whole log.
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
      // putenv keeps the pointer instead of copying, hence the strdup. The entries add to or
      // replace the inherited environment, which execv passes on.
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(strdup(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only if execv fails. _exit skips the exit handlers and buffered output that the
      // fork copied from the test process.
      _exit(127);
    }
    // While the parent holds this write end, read can't report end of file after the child exits.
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
      // Waits in slices of 200 ms so that a silent child can't hold the loop far past the
      // deadline.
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
        // Any death by signal gives 128, whatever the signal, so it can't pass for a clean exit
        // with 0.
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

TEST(ClientWindowSmoke, GuestLogonByClickingShowsTheLobby) {
  const std::string xvfb = FindProgram("Xvfb"), xdotool = FindProgram("xdotool");
  if (xvfb.empty() || xdotool.empty())
    GTEST_SKIP()
        << "Xvfb or xdotool is not installed (apt-get install xvfb xdotool): no window smoke test";

  mjserver::ServerOptions o;
  o.address = mjtest::UniqueLoopback();
  o.db_path = ":memory:";
  o.password_cost = mjserver::PasswordCost::kMinimum;
  o.control_path = std::string(1, '-');  // no operator channel
  o.quiet = true;
  mjserver::PlatformServer server(o);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;

  int dfd[2];
  ASSERT_EQ(pipe(dfd), 0);
  // Declared before the client, so on an early return the client is destroyed first and its
  // display after it.
  Child x;
  // Xvfb picks a free display number itself and writes it to this descriptor, which stays open
  // across exec under the same number.
  ASSERT_TRUE(x.Start({xvfb, "-displayfd", std::to_string(dfd[1]), "-screen", "0", "1280x720x24",
                       "-nolisten", "tcp"},
                      {}, dfd[1]));
  // With the parent's copy closed, the read below returns 0 if Xvfb dies, which ends the loop
  // before the 30 seconds are up.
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
  if (number.empty()) GTEST_SKIP() << "Xvfb did not start here: " << x.seen;
  // Cuts the line end: "99\n" becomes "99" and the variable below "DISPLAY=:99".
  number.erase(number.find_first_of("\r\n"));
  const std::string display = "DISPLAY=:" + number;

  char tmpl[] = "/tmp/mjclientsmoke-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string tmp = tmpl;
  Child app;
  ASSERT_TRUE(app.Start(
      {MJ_CLIENT_PATH, "--login-host", o.address, "--settings-file", tmp + "/settings.json"},
      {display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
       "MJ_KEY_FILE=" + tmp + "/secret.key", "MJ_ASSET_DIR=" MJ_SOURCE_DIR "/assets",
       "ASAN_OPTIONS=detect_leaks=0"}));
  ASSERT_TRUE(app.WaitFor("mahjong: window ready", std::chrono::seconds(60))) << app.seen;

  // The guest button's centre: design (802, 228) of the 960x640 window, 412 from the top.
  bool lobby = false;
  for (int attempt = 0; attempt < 15 && !lobby; ++attempt) {
    Child click;
    // --sync waits until a window with this exact name exists; %1 is the first match, and the
    // coordinates are relative to it.
    ASSERT_TRUE(click.Start({xdotool, "search", "--sync", "--name", "^mahjong$", "mousemove",
                             "--window", "%1", "802", "412", "click", "1"},
                            {display}));
    click.Wait(std::chrono::seconds(20));
    // A click may have no effect, so it is repeated up to 15 times. A lobby line that arrives late
    // from an earlier click also ends the loop.
    lobby = app.WaitFor("lobby: shown with", std::chrono::seconds(3));
  }
  EXPECT_TRUE(lobby) << app.seen;
  if (const std::string import = FindProgram("import");
      !import.empty() && std::getenv("MJ_KEEP_TEMP")) {
    Child shot;
    if (shot.Start({import, "-window", "root", tmp + "/lobby-window.png"}, {display}))
      shot.Wait(std::chrono::seconds(20));
  }
  // The client has to handle SIGTERM and exit with 0; dying from the signal would give 128 and
  // fail the check.
  kill(app.pid, SIGTERM);
  EXPECT_EQ(app.Wait(std::chrono::seconds(30)), 0) << app.seen;
  server.Stop();
  if (!std::getenv("MJ_KEEP_TEMP")) {
    unlink((tmp + "/settings.json").c_str());
    unlink((tmp + "/settings.json.tmp").c_str());
    unlink((tmp + "/secret.key").c_str());
    // rmdir removes only an empty directory, so each file the client leaves there needs its own
    // unlink above.
    rmdir(tmp.c_str());
  }
}

}  // namespace
