#pragma once
// Child processes for the window smoke tests: a program with its output in a pipe,
// and an Xvfb server on a display it picks itself.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace mjtest {

// Environment for a windowed program of ours under a sanitizer build: its leaks are
// checked (the outside libraries' reviewed ones suppressed). Without a GL renderer, since
// Mesa's driver is unloaded before the leak check, where its leaks could not be named.
#if defined(__SANITIZE_ADDRESS__)
#define MJ_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MJ_TEST_UNDER_ASAN 1
#endif
#endif
inline std::vector<std::string> LeakCheckedWindowEnv() {
#if defined(MJ_TEST_UNDER_ASAN)
  return {"LSAN_OPTIONS=suppressions=" MJ_SOURCE_DIR "/tests/lsan.supp",
          "SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0"};
#else
  return {};
#endif
}

// The full path of `name` on PATH, or empty.
inline std::string FindProgram(const char* name) {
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
  using Clock = std::chrono::steady_clock;
  pid_t pid = -1;
  int out = -1;
  std::string seen;

  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // keep_fd stays open in the child (Xvfb writes its display number there).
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

// Starts Xvfb in `server` with one screen of `screen` (e.g. "1280x720x24"). False when
// it could not be started at all; otherwise *display is "DISPLAY=:N", or empty when
// Xvfb never named its display (server.seen tells why).
inline bool StartXvfb(const std::string& xvfb, const std::string& screen, Child& server,
                      std::string* display) {
  display->clear();
  // Xvfb picks a free display itself and tells us which through a pipe.
  int dfd[2];
  if (pipe(dfd) != 0) return false;
  if (!server.Start({xvfb, "-displayfd", std::to_string(dfd[1]), "-screen", "0", screen,
                     "-nolisten", "tcp"},
                    {}, dfd[1])) {
    close(dfd[0]);
    close(dfd[1]);
    return false;
  }
  close(dfd[1]);
  std::string number;
  auto end = Child::Clock::now() + std::chrono::seconds(30);
  while (number.find('\n') == std::string::npos && Child::Clock::now() < end) {
    pollfd p{dfd[0], POLLIN, 0};
    if (poll(&p, 1, 200) > 0) {
      char c[16];
      ssize_t n = read(dfd[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<std::size_t>(n));
    }
  }
  close(dfd[0]);
  if (number.empty()) return true;
  number.erase(number.find_first_of("\r\n"));
  *display = "DISPLAY=:" + number;
  return true;
}

}  // namespace mjtest
