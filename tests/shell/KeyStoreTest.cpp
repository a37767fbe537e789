/*
 * Exercises the desktop key store on real files in temporary directories. LoadKey only reads,
 * while LoadOrCreateKey also writes a new key when no acceptable one exists, after moving an unfit
 * file aside under a .bad name. The tests cover file modes, the reuse of a stored key, unfit
 * files, a path where nothing can be created, and the order of the environment variables behind
 * the default path.
 */
#include "platform/keystore/KeyStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/common/TempDir.h"

namespace {

using Key = CKeyStoreImpl::Key;

// Uses lstat so that a symlink is judged itself and not by its target. A failure gives 0, which
// matches none of the expected modes.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

class KeyStoreTest : public ::testing::Test {
 protected:
  // Nothing in the fixture creates cfg or mahjong, so the store has to make the directories
  // itself.
  std::string KeyPath() const { return dir.file("cfg/mahjong/secret.key"); }
  mjtest::TempDir dir;
};

TEST_F(KeyStoreTest, CreatedOnFirstUseOwnerOnlyAndStable) {
  CKeyStoreDesktop store(KeyPath());
  Key key{}, again{}, none{};
  EXPECT_FALSE(store.LoadKey(key));  // nothing yet, and LoadKey creates nothing
  EXPECT_FALSE(std::filesystem::exists(KeyPath()));
  ASSERT_TRUE(store.LoadOrCreateKey(key));
  EXPECT_NE(key, none);
  EXPECT_EQ(ModeOf(KeyPath()), 0600u);
  EXPECT_EQ(ModeOf(dir.file("cfg/mahjong")), 0700u);
  EXPECT_EQ(std::filesystem::file_size(KeyPath()), CKeyStoreImpl::kKeySize);

  // A second store on the same path can know the key only from the file, not from the first
  // object's memory.
  CKeyStoreDesktop other(KeyPath());
  ASSERT_TRUE(other.LoadKey(again));
  EXPECT_EQ(again, key);
  ASSERT_TRUE(other.LoadOrCreateKey(again));
  EXPECT_EQ(again, key);
  // Only the key file itself is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("cfg/mahjong")),
                          std::filesystem::directory_iterator()), 1);
}

TEST_F(KeyStoreTest, DistinctStoresGetDistinctKeys) {
  CKeyStoreDesktop a(dir.file("a.key")), b(dir.file("b.key"));
  Key ka{}, kb{};
  ASSERT_TRUE(a.LoadOrCreateKey(ka));
  ASSERT_TRUE(b.LoadOrCreateKey(kb));
  EXPECT_NE(ka, kb);
}

TEST_F(KeyStoreTest, UntrustedFilesAreRefusedThenReplaced) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path, const std::string& dir);
  };
  // Each row breaks one condition: mode 0644, 5 bytes, 64 bytes, or a symlink. The link's target
  // has 32 bytes and mode 0600, so only the link itself can be the reason to refuse it.
  const Case cases[] = {
      {"open to others",
       [](const std::string& p, const std::string&) {
         std::ofstream(p, std::ios::binary) << std::string(32, 'k');
         chmod(p.c_str(), 0644);
       }},
      {"short",
       [](const std::string& p, const std::string&) {
         std::ofstream(p, std::ios::binary) << std::string(5, 'k');
         chmod(p.c_str(), 0600);
       }},
      {"long",
       [](const std::string& p, const std::string&) {
         std::ofstream(p, std::ios::binary) << std::string(64, 'k');
         chmod(p.c_str(), 0600);
       }},
      {"symlink",
       [](const std::string& p, const std::string& d) {
         const std::string target = d + "/elsewhere";
         std::ofstream(target, std::ios::binary) << std::string(32, 'k');
         chmod(target.c_str(), 0600);
         symlink(target.c_str(), p.c_str());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each row keeps an earlier .bad file from satisfying the check below.
    mjtest::TempDir d;
    const std::string path = d.file("secret.key");
    c.make(path, d.path());
    CKeyStoreDesktop store(path);
    Key key{};
    EXPECT_FALSE(store.LoadKey(key));
    ASSERT_TRUE(store.LoadOrCreateKey(key));
    EXPECT_NE(key, Key{});
    // A fresh key, not the planted one (one byte alone matches by chance 1 in 256).
    Key planted{};
    planted.fill('k');
    EXPECT_NE(key, planted);
    // On Linux a symlink itself reports 0777, so 0600 also shows that the link was replaced and
    // not written through.
    EXPECT_EQ(ModeOf(path), 0600u);
    // Looks at the .bad entry without following it, since in the last row that entry may be a
    // link.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path + ".bad")));
    Key again{};
    ASSERT_TRUE(store.LoadKey(again));
    EXPECT_EQ(again, key);
  }
}

TEST_F(KeyStoreTest, NoPlaceForTheKeyFails) {
  // A plain file stands where a directory is needed, which makes creation fail even for root, as
  // mode bits would not.
  std::ofstream(dir.file("plainfile")) << "x";
  CKeyStoreDesktop store(dir.file("plainfile/secret.key"));
  Key key{};
  EXPECT_FALSE(store.LoadOrCreateKey(key));
  EXPECT_FALSE(store.LoadKey(key));
}

TEST_F(KeyStoreTest, DefaultPathFollowsTheEnvironment) {
  // Restores each variable when the test ends, even after an early exit. The had flag separates a
  // variable set to an empty text from one that was not set.
  struct SavedEnv {
    const char* name;
    bool had;
    std::string value;
    explicit SavedEnv(const char* n) : name(n), had(std::getenv(n) != nullptr), value(had ? std::getenv(n) : "") {}
    ~SavedEnv() {
      if (had) setenv(name, value.c_str(), 1);
      else unsetenv(name);
    }
  } key("MJ_KEY_FILE"), settings("MJ_SETTINGS_FILE"), xdg("XDG_CONFIG_HOME");

  // Each step removes the variable that won before: the key file's own path comes first, then
  // secret.key beside the settings file, so /profile/settings.json gives /profile/secret.key, and
  // then the mahjong folder under XDG_CONFIG_HOME.
  setenv("MJ_KEY_FILE", "/some/where.key", 1);
  setenv("MJ_SETTINGS_FILE", "/profile/settings.json", 1);
  EXPECT_EQ(CKeyStoreDesktop::DefaultPath(), "/some/where.key");
  unsetenv("MJ_KEY_FILE");
  EXPECT_EQ(CKeyStoreDesktop::DefaultPath(), "/profile/secret.key");
  unsetenv("MJ_SETTINGS_FILE");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(CKeyStoreDesktop::DefaultPath(), "/xdg/mahjong/secret.key");
}

}  // namespace
