// Every test ctest knows has a readable name that stays the same from build to build: no
// printed parameter values (a struct prints as its raw bytes, pointers included).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The names in the add_test calls of one discovery script.
std::vector<std::string> NamesIn(const fs::path& script) {
  std::ifstream in(script);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  static const std::regex kAddTest(R"(add_test\(\[(=*)\[(.*?)\]\1\])");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(s.begin(), s.end(), kAddTest); it != std::sregex_iterator();
       ++it)
    names.push_back((*it)[2].str());
  return names;
}

TEST(TestNames, EveryDiscoveredTestHasAReadableName) {
  static const std::regex kReadable(R"([A-Za-z0-9_]+(\.[A-Za-z0-9_]+)+(/[A-Za-z0-9_.]+)*)");
  int scripts = 0, names = 0;
  for (const auto& entry : fs::recursive_directory_iterator(MJ_BINARY_DIR "/tests")) {
    const std::string file = entry.path().filename().string();
    if (!entry.is_regular_file() || !file.ends_with("_tests.cmake")) continue;
    ++scripts;
    for (const std::string& name : NamesIn(entry.path())) {
      ++names;
      EXPECT_TRUE(std::regex_match(name, kReadable)) << name << " in " << file;
    }
  }
  // This program's own script is among them.
  EXPECT_GT(scripts, 1);
  EXPECT_GT(names, 1);
}

}  // namespace
