/*
 * Creates a uniquely named directory under the system's temporary path on construction and deletes
 * it with all its contents on destruction, ending the process if it cannot be created.
 */
#pragma once
// A directory of its own for each test, removed afterwards.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mjtest {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mj-shell-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the final name is known only after this
    // call.
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
  }
  ~TempDir() {
    // With an error code given, a failed removal is ignored rather than thrown from the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the directory while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace mjtest
