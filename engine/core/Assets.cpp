#include "engine/core/Assets.h"

#include <sys/stat.h>

#include <cstdlib>

#ifndef MJ_DEFAULT_ASSET_DIR
#define MJ_DEFAULT_ASSET_DIR "assets"
#endif

namespace eng {
namespace {
std::string& Dir() {
  static std::string dir = [] {
    const char* env = std::getenv("MJ_ASSET_DIR");
    return std::string(env && *env ? env : MJ_DEFAULT_ASSET_DIR);
  }();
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
