/*
 * Checks the typed settings kept in a JSON store, and above all how the remembered password is
 * sealed with a key from a separate file. SetRememberedPassword puts the sealed text, marked by
 * the prefix "sb1:", under "RC" in the store; Flush writes the store to disk, and
 * RememberedPassword opens the text again. The tests therefore look in three places: the store in
 * memory, the raw file, and what a second store and key store read back after a restart. Captured
 * log lines are searched as well, since the password must not turn up there either.
 */
#include "Classes/shell/CGlobalSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/services/Log.h"
#include "tests/common/TempDir.h"

namespace {

// A file that cannot be opened gives an empty string, in which no search finds anything, so a
// check that text is absent means something only after an asserted Flush.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr const char* kPassword = "Secret-Pa55word";

class CGlobalSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink holds `this`, so TearDown has to replace it before the fixture and its `log` are
    // destroyed.
    eng::SetLogSink([this](eng::LogLevel, std::string_view line) { log += std::string(line) + "\n"; });
    store.Open(SettingsPath());
  }
  void TearDown() override { eng::SetLogSink({}); }

  std::string SettingsPath() const { return dir.file("settings.json"); }
  std::string KeyPath() const { return dir.file("keys/secret.key"); }
  // The settings object works on the caller's store, not on a copy of its own, which lets tests
  // write through one and read through the other.
  std::unique_ptr<CGlobalSettings> Make(eng::Settings& s) {
    return std::make_unique<CGlobalSettings>(s, std::make_unique<CKeyStoreDesktop>(KeyPath()));
  }
  // A fresh process's view: the file reopened, a new key store over the same key file.
  std::string PasswordAfterRestart() {
    // Sees only what has reached the disk, so callers Flush first.
    eng::Settings s;
    s.Open(SettingsPath());
    return Make(s)->RememberedPassword();
  }

  // Declared first and so destroyed last, after the store whose file lies in it.
  mjtest::TempDir dir;
  eng::Settings store;
  std::string log;
};

// These strings are the keys in files already on disk; changing one would make the value saved
// under the old name read as absent.
TEST_F(CGlobalSettingsTest, KeysAreTheStoredNames) {
  EXPECT_STREQ(kSettingRememberAccount, "bRA");
  EXPECT_STREQ(kSettingUser, "user");
  EXPECT_STREQ(kSettingRememberPassword, "bRC");
  EXPECT_STREQ(kSettingPassword, "RC");
  EXPECT_STREQ(kSettingAutoLogon, "bAL");
  EXPECT_STREQ(kSettingMusicOff, "bMusic");
  EXPECT_STREQ(kSettingEffectsOff, "bEffic");
  EXPECT_STREQ(kSettingDialectOff, "bFangY");
}

TEST_F(CGlobalSettingsTest, AbsentValuesReadFalseOrEmpty) {
  auto g = Make(store);
  EXPECT_FALSE(g->RememberAccount());
  EXPECT_FALSE(g->RememberPassword());
  EXPECT_FALSE(g->AutoLogon());
  EXPECT_FALSE(g->MusicOff());
  EXPECT_FALSE(g->EffectsOff());
  EXPECT_FALSE(g->DialectOff());
  EXPECT_EQ(g->User(), "");
  EXPECT_EQ(g->RememberedPassword(), "");
  EXPECT_FALSE(std::filesystem::exists(KeyPath()));  // reading creates no key
}

TEST_F(CGlobalSettingsTest, TypedValuesLandUnderTheirKeys) {
  auto g = Make(store);
  g->SetRememberAccount(true);
  g->SetUser("玩家");
  g->SetRememberPassword(true);
  g->SetAutoLogon(true);
  g->SetMusicOff(true);
  g->SetEffectsOff(false);
  g->SetDialectOff(true);
  ASSERT_TRUE(g->Flush());
  eng::Settings s;
  s.Open(SettingsPath());
  EXPECT_TRUE(s.GetBool("bRA"));
  EXPECT_EQ(s.GetString("user"), "玩家");
  EXPECT_TRUE(s.GetBool("bRC"));
  EXPECT_TRUE(s.GetBool("bAL"));
  EXPECT_TRUE(s.GetBool("bMusic"));
  EXPECT_TRUE(s.Has("bEffic"));
  // The fallback is true, so a false here can only be the stored value; with Has above, it shows
  // that turning a setting off writes it and does not just leave it out.
  EXPECT_FALSE(s.GetBool("bEffic", true));
  EXPECT_TRUE(s.GetBool("bFangY"));
}

TEST_F(CGlobalSettingsTest, PasswordIsEncryptedOnDiskAndReadBack) {
  auto g = Make(store);
  ASSERT_TRUE(g->SetRememberedPassword(kPassword));
  ASSERT_TRUE(g->Flush());
  const std::string file = ReadFile(SettingsPath());
  EXPECT_EQ(file.find(kPassword), std::string::npos) << file;
  EXPECT_NE(file.find("sb1:"), std::string::npos) << file;
  EXPECT_EQ(g->RememberedPassword(), kPassword);
  EXPECT_EQ(PasswordAfterRestart(), kPassword);
  // The key file exists now, owner-only.
  struct stat st {};
  ASSERT_EQ(stat(KeyPath().c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A fresh nonce each time: the same password never gives the same text.
  const std::string first = store.GetString("RC");
  g->SetRememberedPassword(kPassword);
  EXPECT_NE(store.GetString("RC"), first);
  EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
}

TEST_F(CGlobalSettingsTest, PasswordsOfAnyContentRoundTrip) {
  auto g = Make(store);
  // The awkward ones are a password that itself starts with the "sb1:" prefix, which must be
  // sealed like any other and not taken for sealed text, and two bytes that are not valid UTF-8,
  // which JSON could not carry as they are.
  for (const std::string& pw : {std::string("a"), std::string("密码 with spaces"), std::string(200, 'x'),
                               std::string("sb1:looks-protected"), std::string("\x01\xff", 2)}) {
    SCOPED_TRACE(pw);
    ASSERT_TRUE(g->SetRememberedPassword(pw));
    ASSERT_TRUE(g->Flush());
    EXPECT_EQ(PasswordAfterRestart(), pw);
  }
  ASSERT_TRUE(g->SetRememberedPassword(""));
  // An empty password is stored as an empty string, not sealed; the fallback "x" would show if the
  // key were missing.
  EXPECT_EQ(store.GetString("RC", "x"), "");
  EXPECT_EQ(g->RememberedPassword(), "");
}

TEST_F(CGlobalSettingsTest, LegacyPlainPasswordIsReadThenReplacedAtTheNextWrite) {
  {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before Open reads it.
    std::ofstream(SettingsPath()) << R"({"RC": "OldPlain123", "bRC": true, "user": "u"})";
  }
  eng::Settings s;
  ASSERT_TRUE(s.Open(SettingsPath()));
  auto g = Make(s);
  // A value without the prefix is returned as it stands, and sealed text takes its place in the
  // store; the Flush below then writes only the sealed form.
  EXPECT_EQ(g->RememberedPassword(), "OldPlain123");
  EXPECT_EQ(g->RememberedPassword(), "OldPlain123");  // still the same once converted
  ASSERT_TRUE(g->Flush());
  const std::string file = ReadFile(SettingsPath());
  EXPECT_EQ(file.find("OldPlain123"), std::string::npos) << file;
  EXPECT_NE(file.find("sb1:"), std::string::npos);
  EXPECT_EQ(PasswordAfterRestart(), "OldPlain123");
  EXPECT_TRUE(s.GetBool("bRC"));
  EXPECT_EQ(s.GetString("user"), "u");
  EXPECT_EQ(log.find("OldPlain123"), std::string::npos) << log;
}

// Whoever writes the store next (the sound settings flush it directly), no clear text.
TEST_F(CGlobalSettingsTest, LegacyPlainPasswordNeverReachesTheNextWrite) {
  {
    std::ofstream(SettingsPath()) << R"({"RC": "OldPlain123", "bMusic": false})";
  }
  eng::Settings s;
  ASSERT_TRUE(s.Open(SettingsPath()));
  // Nothing is called on `g` before the store is flushed directly, so making the settings object
  // must be enough to deal with the plain value.
  auto g = Make(s);
  s.SetBool("bMusic", true);
  ASSERT_TRUE(s.Flush());
  EXPECT_EQ(ReadFile(SettingsPath()).find("OldPlain123"), std::string::npos);
  EXPECT_EQ(PasswordAfterRestart(), "OldPlain123");

  // A plain value that turns up later (the store reopened) is sealed by the next Flush.
  s.SetString("RC", "LaterPlain");
  // This plain value arrived after `g` was made, so it is the Flush of `g`, not of the store, that
  // has to seal it.
  ASSERT_TRUE(g->Flush());
  EXPECT_EQ(ReadFile(SettingsPath()).find("LaterPlain"), std::string::npos);
  EXPECT_EQ(PasswordAfterRestart(), "LaterPlain");
}

TEST_F(CGlobalSettingsTest, WrongOrMissingKeyForgetsThePasswordWithoutCrashing) {
  {
    auto g = Make(store);
    ASSERT_TRUE(g->SetRememberedPassword(kPassword));
    ASSERT_TRUE(g->Flush());
  }
  const struct {
    const char* name;
    void (*damage)(const std::string& key_path);
  } cases[] = {
      {"missing", [](const std::string& p) { std::filesystem::remove(p); }},
      {"other key",
       [](const std::string& p) {
         // With the old file gone, LoadOrCreateKey makes a new key: the file is well formed, but
         // the saved password was sealed with another one.
         std::filesystem::remove(p);
         CKeyStoreImpl::Key k{};
         CKeyStoreDesktop(p).LoadOrCreateKey(k);
       }},
      {"truncated", [](const std::string& p) { std::filesystem::resize_file(p, 10); }},
      {"open to others", [](const std::string& p) { chmod(p.c_str(), 0644); }},
  };
  // In each case the sealed text stays intact and only the key file is harmed. The last case
  // leaves even the key bytes alone: mode 0644 is enough for the key to be refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the good key.
    {
      // Both files go, so nothing of the previous case's damage is left and the next
      // SetRememberedPassword creates a new key.
      std::filesystem::remove(KeyPath());
      std::filesystem::remove(KeyPath() + ".bad");
      auto g = Make(store);
      ASSERT_TRUE(g->SetRememberedPassword(kPassword));
      ASSERT_TRUE(g->Flush());
      ASSERT_EQ(PasswordAfterRestart(), kPassword);
    }
    c.damage(KeyPath());
    // Cleared here so that the log line expected below can come only from the failed read.
    log.clear();
    EXPECT_EQ(PasswordAfterRestart(), "");
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    // A new password can be remembered again.
    eng::Settings s;
    s.Open(SettingsPath());
    auto g = Make(s);
    // The lost password must not block the feature: the same damaged state has to accept, save and
    // reread a new one.
    ASSERT_TRUE(g->SetRememberedPassword("again"));
    ASSERT_TRUE(g->Flush());
    EXPECT_EQ(PasswordAfterRestart(), "again");
  }
}

TEST_F(CGlobalSettingsTest, DamagedProtectedValuesReadEmpty) {
  auto g = Make(store);
  ASSERT_TRUE(g->SetRememberedPassword(kPassword));
  std::string sealed = store.GetString("RC");
  std::string flipped = sealed;
  // Swaps one character in the middle for another valid base64 one, so the text still decodes and
  // it is the opening that must fail. Choosing B when the character is already A makes sure it
  // really changes.
  flipped[sealed.size() / 2] = flipped[sealed.size() / 2] == 'A' ? 'B' : 'A';
  for (const std::string& bad : {flipped, std::string("sb1:"), std::string("sb1:!!!not base64"),
                                 sealed.substr(0, 20)}) {
    SCOPED_TRACE(bad);
    store.SetString("RC", bad);
    EXPECT_EQ(g->RememberedPassword(), "");
  }
}

// With no key store a password cannot be sealed, so setting one reports false and leaves "RC"
// empty instead of keeping plain text.
TEST_F(CGlobalSettingsTest, NoKeyStoreMeansNothingRememberedInTheClear) {
  CGlobalSettings g(store, nullptr);
  EXPECT_FALSE(g.SetRememberedPassword(kPassword));
  EXPECT_EQ(store.GetString("RC"), "");
  // A legacy plain value is still honoured once, but not kept in the clear.
  store.SetString("RC", "legacy");
  // The read hands out the old value and empties the store in the same call, so a second read
  // would find nothing.
  EXPECT_EQ(g.RememberedPassword(), "legacy");
  EXPECT_EQ(store.GetString("RC"), "");
  ASSERT_TRUE(g.Flush());
  EXPECT_EQ(ReadFile(SettingsPath()).find("legacy"), std::string::npos);
}

TEST_F(CGlobalSettingsTest, SealAndOpenNeedTheSameKey) {
  CKeyStoreImpl::Key a{}, b{};
  a[0] = 1;
  b[0] = 2;
  const std::string sealed = CGlobalSettings::Seal("pw", a);
  // Starts with junk to show that Open overwrites it. After the try with the wrong key the "pw"
  // from the good one must be gone too, so a caller that ignores the result gets no old text.
  std::string out = "junk";
  EXPECT_TRUE(CGlobalSettings::Open(sealed, a, &out));
  EXPECT_EQ(out, "pw");
  EXPECT_FALSE(CGlobalSettings::Open(sealed, b, &out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(CGlobalSettings::Open("pw", a, &out));  // no prefix: not protected
}

}  // namespace
