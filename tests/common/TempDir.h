#pragma once
// A directory of its own for each test, removed with everything in it afterwards (kept
// when $MJ_KEEP_TEMP is set, to look at what the test wrote).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mjtest {

class TempDir {
 public:
  // Under $TMPDIR (or /tmp); prefix only tells the areas' directories apart.
  explicit TempDir(const std::string& prefix = "mj-test") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
  }
  ~TempDir() {
    if (std::getenv("MJ_KEEP_TEMP")) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace mjtest
