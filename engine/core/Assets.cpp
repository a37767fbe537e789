#include "engine/core/Assets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#ifndef MJ_DEFAULT_ASSET_DIR
#define MJ_DEFAULT_ASSET_DIR "assets"
#endif
#ifndef MJ_INSTALLED_ASSET_DIR
#define MJ_INSTALLED_ASSET_DIR "/usr/share/mahjong"
#endif

namespace eng {
namespace {
bool IsDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An installed program finds share/mahjong beside its bin/, wherever the tree was
// unpacked; a build uses its source tree; else the install prefix.
std::string DefaultDir() {
  const char* env = std::getenv("MJ_ASSET_DIR");
  if (env && *env) return env;
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      const std::string beside = path.substr(0, slash) + "/../share/mahjong";
      if (IsDir(beside)) return beside;
    }
  }
  if (IsDir(MJ_DEFAULT_ASSET_DIR)) return MJ_DEFAULT_ASSET_DIR;
  return MJ_INSTALLED_ASSET_DIR;
}

std::string& Dir() {
  static std::string dir = DefaultDir();
  return dir;
}

bool IsFile(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

void Assets::SetDirectory(std::string dir) {
  Dir() = std::move(dir);
}
const std::string& Assets::Directory() {
  return Dir();
}

std::string Assets::Resolve(std::string_view name) {
  if (name.empty()) return {};
  std::string n(name);
  if (n.front() == '/') return IsFile(n) ? n : std::string();
  // Names come from screens and, through them, sometimes from the network.
  if (n == ".." || n.rfind("../", 0) == 0 || n.find("/../") != std::string::npos ||
      (n.size() >= 3 && n.compare(n.size() - 3, 3, "/..") == 0))
    return {};
  std::string p = Dir().empty() ? n : Dir() + "/" + n;
  return IsFile(p) ? p : std::string();
}

}  // namespace eng
