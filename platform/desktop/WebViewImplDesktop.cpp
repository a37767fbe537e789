/*
 * Opens web addresses by starting an external program. An address is checked by
 * IsOpenableWebAddress, then SpawnUrlOpener starts the program and leaves a detached thread to
 * reap it. OpenOrShowUrl adds the fallback: when the start fails, the address goes to the handler
 * held in g_unopened. A bridge copies g_opener when it is built, so a later SetDesktopUrlOpener
 * does not reach existing bridges.
 */
#include "platform/desktop/WebViewImplDesktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/services/Log.h"

extern char** environ;

namespace {

std::string g_opener = "xdg-open";
std::function<void(const std::string&)> g_unopened;

// The prefix must be given in lower case, since only s is folded.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsOpenableWebAddress(std::string_view url) {
  if (url.size() > 4096) return false;
  std::size_t rest;
  if (starts_with_nocase(url, "http://")) rest = 7;
  else if (starts_with_nocase(url, "https://")) rest = 8;
  else return false;
  if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') return false;
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool SpawnUrlOpener(const std::string& program, const char* url) {
  if (url == nullptr || !IsOpenableWebAddress(url)) {
    // The scheme is enough to tell what was refused; the rest may carry a session.
    const std::string_view u = url != nullptr ? url : "";
    const std::size_t colon = u.find(':');
    // A colon beyond index 16 is not taken as the end of a scheme, so nothing before it is logged.
    const std::string_view scheme = u.substr(0, colon == std::string_view::npos || colon > 16 ? 0 : colon);
    ENG_LOGE("refused to open an address that is not http or https (scheme \"%.*s\", %zu bytes)",
             static_cast<int>(scheme.size()), scheme.data(), u.size());
    return false;
  }
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string arg0 = program;
  std::string arg1 = url;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  // The error comes back as the result, not through errno, hence strerror(rc) below.
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ENG_LOGE("could not start the address opener \"%s\": %s", program.c_str(), std::strerror(rc));
    return false;
  }
  // The opener may outlive the call (it starts a browser); reap it without making the
  // frame loop wait.
  std::thread([pid] {
    // Without a wait the ended child would remain a zombie; a signal only restarts the wait.
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

void SetDesktopUrlOpener(std::string program) { g_opener = std::move(program); }
void SetUnopenedUrlHandler(std::function<void(const std::string& url)> handler) {
  g_unopened = std::move(handler);
}
void OpenOrShowUrl(const std::string& program, const char* url) {
  // SpawnUrlOpener also returns false for refused addresses, so the check is repeated to keep
  // those from the handler.
  if (!SpawnUrlOpener(program, url) && url != nullptr && IsOpenableWebAddress(url) && g_unopened)
    g_unopened(url);
}
std::string DesktopUrlOpener() { return g_opener; }
