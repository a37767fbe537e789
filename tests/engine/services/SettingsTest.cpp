/*
 * Exercises the settings store against real files: loading, typed values, damaged input, failed
 * and killed writes, and the choice of path. Most tests change values in one store, flush it, and
 * open a second store on the same path to see what reached the disk. A write goes through fixed
 * steps, from a temporary file to a rename, and a hook called at each step lets the tests fail or
 * kill it there. That hook, the log sink, the environment and the default file name belong to the
 * process, so tests that set them also undo them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/services/Log.h"
#include "engine/services/Settings.h"
#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Step = eng::Settings::WriteStep;

// Reads in binary so that damaged bytes compare exactly. A file that cannot be opened reads as an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces any earlier contents. The stream is a temporary, so the file is closed when the
// function returns.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::SetLogSink([this](eng::LogLevel, std::string_view line) { log += std::string(line) + "\n"; });
  }
  void TearDown() override {
    // Cleared here as well as in the tests, because a failed ASSERT returns before a test's own
    // clean-up.
    eng::Settings::SetWriteHookForTesting({});
    eng::SetLogSink({});
  }
  // Bare file names in sorted order, since a directory iterator promises none. Tests compare the
  // list to spot files left behind.
  std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  mjtest::TempDir dir;
  std::string log;
};

TEST_F(SettingsTest, RoundTripKeepsBoolsAndTexts) {
  // Neither folder exists yet: Flush has to make both.
  const std::string path = dir.file("sub/dir/settings.json");
  {
    eng::Settings s;
    EXPECT_TRUE(s.Open(path));  // missing file: empty store
    EXPECT_FALSE(s.GetBool("bRA"));
    EXPECT_TRUE(s.GetBool("bRA", true));
    EXPECT_EQ(s.GetString("user", "none"), "none");
    s.SetBool("bRA", true);
    s.SetBool("bMusic", false);
    s.SetString("user", "玩家01");
    s.SetString("empty", "");
    // The length is given because the NUL would otherwise end the text. The byte 0xb9 cannot begin
    // a UTF-8 character, so this value cannot be stored as plain JSON text and must still come
    // back byte for byte.
    s.SetString("bytes", std::string("\xb9\xfa\x00\xff", 4));  // GB2312 and a NUL
    ASSERT_TRUE(s.Flush());
  }
  eng::Settings s;
  ASSERT_TRUE(s.Open(path));
  EXPECT_EQ(s.Path(), path);
  EXPECT_TRUE(s.GetBool("bRA"));
  EXPECT_FALSE(s.GetBool("bMusic", true));
  EXPECT_EQ(s.GetString("user"), "玩家01");
  // An empty text is a stored value: Has finds it, and the default is not used in its place.
  EXPECT_TRUE(s.Has("empty"));
  EXPECT_EQ(s.GetString("empty", "def"), "");
  EXPECT_EQ(s.GetString("bytes"), std::string("\xb9\xfa\x00\xff", 4));
  // The other type gives the default.
  EXPECT_EQ(s.GetString("bRA", "def"), "def");
  EXPECT_TRUE(s.GetBool("user", true));
  // Directories made for the store are the owner's only.
  struct stat st {};
  ASSERT_EQ(stat(dir.file("sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SettingsTest, OverwriteAndRemove) {
  const std::string path = dir.file("s.json");
  eng::Settings s;
  s.Open(path);
  s.SetString("k", "one");
  s.SetBool("k", true);  // a key holds one value of either type
  s.SetString("gone", "x");
  s.Remove("gone");
  ASSERT_TRUE(s.Flush());
  eng::Settings t;
  t.Open(path);
  EXPECT_TRUE(t.GetBool("k"));
  EXPECT_FALSE(t.Has("gone"));
}

TEST_F(SettingsTest, BadFilesGiveAnEmptyStoreAndAreKeptAside) {
  // The last two are valid JSON, but the top level is not an object, so they count as damaged like
  // the rest.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"garbage", "\x01\x02not json"},
      {"torn", "{\"bRA\": true, \"user\": \"ab"},
      {"empty", ""},
      {"array", "[1,2,3]"},
      {"number", "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".json");
    WriteFile(path, c.text);
    eng::Settings s;
    // False here, unlike a missing file, which opens as an empty store with true.
    EXPECT_FALSE(s.Open(path));
    EXPECT_FALSE(s.GetBool("bRA"));
    EXPECT_EQ(ReadFile(path + ".corrupt"), c.text);
    // The store is usable and the next write makes a good file.
    s.SetBool("bRA", true);
    ASSERT_TRUE(s.Flush());
    eng::Settings t;
    EXPECT_TRUE(t.Open(path));
    EXPECT_TRUE(t.GetBool("bRA"));
  }
  EXPECT_NE(log.find("corrupt"), std::string::npos);
}

TEST_F(SettingsTest, UnknownValueTypesAreSkippedOthersKept) {
  const std::string path = dir.file("s.json");
  // An object with a "hex" text is a form the store knows, but "zz" is not hex, so "f" is dropped
  // like the number and the null. One bad entry must not cost the good ones or make Open fail.
  WriteFile(path, R"({"a": 1, "b": true, "c": null, "d": [1], "e": "x", "f": {"hex": "zz"}})");
  eng::Settings s;
  EXPECT_TRUE(s.Open(path));
  EXPECT_FALSE(s.Has("a"));
  EXPECT_FALSE(s.Has("c"));
  EXPECT_FALSE(s.Has("f"));
  EXPECT_TRUE(s.GetBool("b"));
  EXPECT_EQ(s.GetString("e"), "x");
}

TEST_F(SettingsTest, UnreadablePathGivesEmptyStore) {
  fs::create_directory(dir.file("adir"));
  eng::Settings s;
  EXPECT_FALSE(s.Open(dir.file("adir")));  // a directory in place of the file
  EXPECT_FALSE(s.Has("x"));
  EXPECT_FALSE(s.Flush());  // cannot replace a directory; nothing thrown
}

TEST_F(SettingsTest, FlushIntoImpossibleDirectoryFailsAndKeepsValues) {
  // A plain file stands where a folder is needed, so the directory cannot be made, whatever rights
  // the test runs with.
  WriteFile(dir.file("plainfile"), "x");
  eng::Settings s;
  s.Open(dir.file("plainfile/settings.json"));
  s.SetString("user", "a");
  EXPECT_FALSE(s.Flush());
  EXPECT_EQ(s.GetString("user"), "a");
  EXPECT_FALSE(log.empty());
}

// Every step of a write that fails leaves the old file as it was and no temporary file.
TEST_F(SettingsTest, InjectedFailureAtEachStepKeepsTheOldFile) {
  const std::string path = dir.file("s.json");
  {
    eng::Settings s;
    s.Open(path);
    s.SetString("user", "old");
    ASSERT_TRUE(s.Flush());
  }
  const std::string old_text = ReadFile(path);
  // SyncDir is left out: it comes after the rename, when the new file is already in place and the
  // old one cannot be kept.
  for (Step fail_at : {Step::OpenTemp, Step::WriteHalf, Step::WriteAll, Step::SyncFile, Step::Rename}) {
    SCOPED_TRACE(static_cast<int>(fail_at));
    eng::Settings s;
    ASSERT_TRUE(s.Open(path));
    s.SetString("user", "new");
    // Returning false makes the write fail at that step, while true lets it go on.
    eng::Settings::SetWriteHookForTesting([fail_at](Step step) { return step != fail_at; });
    EXPECT_FALSE(s.Flush());
    eng::Settings::SetWriteHookForTesting({});
    // From the second round on this also shows that the previous store, destroyed with its unsaved
    // "new", did not write it on the way out.
    EXPECT_EQ(ReadFile(path), old_text);
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"s.json"});
    EXPECT_EQ(s.GetString("user"), "new");  // kept in memory
  }
  eng::Settings s;
  s.Open(path);
  s.SetString("user", "new");
  ASSERT_TRUE(s.Flush());
  eng::Settings t;
  t.Open(path);
  EXPECT_EQ(t.GetString("user"), "new");
}

// A process killed at any step of a write leaves the old or the new file, never a torn one.
TEST_F(SettingsTest, CrashDuringWriteLeavesOldOrNewFile) {
  const std::string path = dir.file("s.json");
  {
    eng::Settings s;
    s.Open(path);
    s.SetString("user", "old");
    s.SetString("pad", std::string(20000, 'o'));  // big enough that half a write is visible
    ASSERT_TRUE(s.Flush());
  }
  for (Step kill_at : {Step::OpenTemp, Step::WriteHalf, Step::WriteAll, Step::SyncFile, Step::Rename,
                       Step::SyncDir}) {
    SCOPED_TRACE(static_cast<int>(kill_at));
    // The write runs in a child process so that it can really die. SIGKILL cannot be caught, so no
    // destructor or clean-up code runs, as in a real crash.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      eng::Settings s;
      s.Open(path);
      s.SetString("user", "new");
      s.SetString("pad", std::string(30000, 'n'));
      eng::Settings::SetWriteHookForTesting([kill_at](Step step) {
        if (step == kill_at) raise(SIGKILL);
        return true;
      });
      s.Flush();
      // Reached only if the hook never saw the chosen step. A normal exit then fails the
      // WIFSIGNALED check in the parent, and _exit keeps the child from running the rest of the
      // test program.
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    eng::Settings s;
    ASSERT_TRUE(s.Open(path)) << "torn file after a kill";
    // The two values were written together, so they must also be read back as a pair: an old name
    // with new padding would mean a mixed file.
    const std::string user = s.GetString("user");
    if (user == "old") {
      EXPECT_EQ(s.GetString("pad"), std::string(20000, 'o'));
    } else {
      EXPECT_EQ(user, "new");
      EXPECT_EQ(s.GetString("pad"), std::string(30000, 'n'));
    }
    // Killed before the rename: the old file; after it: the new one.
    EXPECT_EQ(user, kill_at == Step::SyncDir ? "new" : "old");
    // Restore the old contents for the next round, and sweep the dead writer's temp file.
    for (const auto& name : FilesIn(dir.path())) {
      // The leftover is only moments old, so Open still takes it for a write in progress and
      // leaves it alone.
      if (name != "s.json") fs::remove(dir.file(name));
    }
    s.SetString("user", "old");
    s.SetString("pad", std::string(20000, 'o'));
    ASSERT_TRUE(s.Flush());
  }
}

// What a write killed before its rename left behind goes at the next start, once it is
// old enough not to be another process's write in progress.
TEST_F(SettingsTest, OpenRemovesOnlyStaleTemporaryFiles) {
  // A temporary name is the store's file name, a dot and exactly six letters or digits: "Ab12C" is
  // one short and "Ab-2Cd" has a hyphen. Only a regular file with such a name that is also old
  // enough may go.
  struct Case {
    const char* name;
    int age_seconds;
    bool directory;
    bool removed;
  } cases[] = {
      {"s.json.Ab12Cd", 120, false, true},  // stale temporary file
      {"s.json.zzzzzz", 61 + eng::Settings::kStaleTemporarySeconds, false, true},
      {"s.json.Xy34Zw", 5, false, false},     // fresh: maybe a write in progress
      {"s.json.corrupt", 120, false, false},  // kept aside on purpose
      {"s.json.Ab12C", 120, false, false},    // not a temporary name
      {"s.json.Ab-2Cd", 120, false, false},
      {"t.json.Ab12Cd", 120, false, false},  // another store's
      {"s.json.Qq11Ww", 120, true, false},   // not a file
  };
  const std::string path = dir.file("s.json");
  WriteFile(path, "{\"user\": \"kept\"}");
  const auto now = fs::file_time_type::clock::now();
  for (const Case& c : cases) {
    if (c.directory)
      fs::create_directory(dir.file(c.name));
    else
      WriteFile(dir.file(c.name), "{\"user\": \"half");
    // Set after the file is written, as writing would make it fresh again. All ages count back
    // from one moment.
    fs::last_write_time(dir.file(c.name), now - std::chrono::seconds(c.age_seconds));
  }
  eng::Settings s;
  ASSERT_TRUE(s.Open(path));
  EXPECT_EQ(s.GetString("user"), "kept");
  // Checked only after Open, which does the sweeping. The real settings file beside them must load
  // untouched.
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.file(c.name)), !c.removed) << c.name;
}

TEST_F(SettingsTest, DefaultPathFollowsTheEnvironment) {
  const char* saved_file = std::getenv("MJ_SETTINGS_FILE");
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  const char* saved_home = std::getenv("HOME");
  // Copied because setenv and unsetenv may invalidate what getenv returned. Afterwards the old
  // pointers serve only to tell an unset variable from an empty one.
  const std::string keep_file = saved_file ? saved_file : "";
  const std::string keep_xdg = saved_xdg ? saved_xdg : "";
  const std::string keep_home = saved_home ? saved_home : "";

  setenv("HOME", "/home/someone", 1);
  unsetenv("MJ_SETTINGS_FILE");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(eng::Settings::DefaultPath(), "/home/someone/.config/settings.json");
  // The application names its own file at start-up.
  eng::Settings::SetDefaultFile("mahjong/settings.json");
  EXPECT_EQ(eng::Settings::DefaultPath(), "/home/someone/.config/mahjong/settings.json");
  // A relative folder is passed over, and the path falls back to .config under HOME.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(eng::Settings::DefaultPath(), "/home/someone/.config/mahjong/settings.json");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(eng::Settings::DefaultPath(), "/xdg/mahjong/settings.json");
  // This variable names the whole file, so it wins over both folders and the default file name is
  // not added to it.
  setenv("MJ_SETTINGS_FILE", "/tmp/x/s.json", 1);
  EXPECT_EQ(eng::Settings::DefaultPath(), "/tmp/x/s.json");

  auto restore = [](const char* name, const char* was, const std::string& value) {
    if (was) setenv(name, value.c_str(), 1);
    else unsetenv(name);
  };
  restore("MJ_SETTINGS_FILE", saved_file, keep_file);
  restore("XDG_CONFIG_HOME", saved_xdg, keep_xdg);
  restore("HOME", saved_home, keep_home);
  // The name was set through a static call and would otherwise carry over into later tests.
  eng::Settings::SetDefaultFile({});
}

TEST_F(SettingsTest, SharedOpensTheDefaultFileOnFirstUse) {
  const std::string path = dir.file("shared.json");
  WriteFile(path, R"({"bAL": true})");
  // Has to be set before the first call to Shared in this process, because the path is chosen
  // then.
  setenv("MJ_SETTINGS_FILE", path.c_str(), 1);
  eng::Settings& s = eng::Settings::Shared();
  EXPECT_TRUE(s.GetBool("bAL"));
  EXPECT_EQ(s.Path(), path);
  EXPECT_EQ(&s, &eng::Settings::Shared());
  s.SetString("user", "u");
  ASSERT_TRUE(s.Flush());
  eng::Settings t;
  t.Open(path);
  EXPECT_EQ(t.GetString("user"), "u");
  // The value loaded from the file is still there beside the new one, so a flush writes the whole
  // store and not just what changed.
  EXPECT_TRUE(t.GetBool("bAL"));
  unsetenv("MJ_SETTINGS_FILE");
}

}  // namespace
