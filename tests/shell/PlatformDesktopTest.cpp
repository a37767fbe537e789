/*
 * Checks the device id and device name bridge and the opening of web addresses on the desktop.
 * Most device id tests write the machine id text into a temporary directory and pass those paths
 * in, so the id follows from the test's own files. The address tests start a small shell script as
 * the opener and read back the arguments it recorded. The opener runs apart from the test, so its
 * output has to be waited for. The log sink, current bridge and opener name are shared by the
 * whole process and are reset in TearDown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/services/Log.h"
#include "platform/ClientSerialData.h"
#include "platform/WebViewImpl.h"
#include "platform/desktop/ClientSerialDataDesktop.h"
#include "platform/desktop/WebViewImplDesktop.h"
#include "tests/common/TempDir.h"

namespace {

using mjtest::TempDir;

// The stream is a temporary, closed at the end of the statement, so the text can be read back
// straight away. It makes no missing parent directory and reports no failure.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Only lower-case digits pass, so an id written in upper case fails here.
bool is_hex32(const std::string& s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class DesktopDeviceId : public ::testing::Test {
 protected:
  // Each call rewrites the same machine-id file, so a struct returned earlier then reads the
  // newest text. The folders of the fallback path are not made here: keeping an id there requires
  // the code under test to make them.
  DesktopDeviceIdSources sources(const std::string& machine_id_text) {
    DesktopDeviceIdSources s;
    // The first path never exists, so an id is found only if the search goes on past a missing
    // file.
    s.machine_id_files = {dir.file("missing-machine-id"), dir.file("machine-id")};
    write_file(dir.file("machine-id"), machine_id_text);
    s.fallback_file = dir.file("config/mahjong/device-id");
    return s;
  }
  TempDir dir;
};

TEST_F(DesktopDeviceId, IsAStableKeyedHashOfTheMachineId) {
  const std::string machine = "0123456789abcdef0123456789abcdef";
  const std::string id = ComputeDesktopDeviceId(sources(machine + "\n"));
  ASSERT_TRUE(is_hex32(id)) << id;
  EXPECT_NE(id, machine) << "the machine id itself must not show";
  // Neither the final newline nor the case of the digits may change the id, while a change of the
  // first digit must.
  EXPECT_EQ(ComputeDesktopDeviceId(sources(machine)), id);
  EXPECT_EQ(ComputeDesktopDeviceId(sources("0123456789ABCDEF0123456789ABCDEF\n")), id);
  EXPECT_NE(ComputeDesktopDeviceId(sources("1123456789abcdef0123456789abcdef\n")), id);
  EXPECT_NE(access(dir.file("config/mahjong/device-id").c_str(), F_OK), 0) << "no fallback needed";
}

TEST_F(DesktopDeviceId, FallsBackToAKeptRandomIdWhenNoMachineIdIsValid) {
  // In turn: nothing at all, a word, 31 digits, 32 characters ending in a non-hex letter, and 33
  // digits.
  for (const char* bad : {"", "uninitialized\n", "0123456789abcdef0123456789abcde\n",
                          "0123456789abcdef0123456789abcdeg\n", "0123456789abcdef0123456789abcdef0\n"}) {
    SCOPED_TRACE(bad);
    const auto s = sources(bad);
    // A fallback kept by the round before would be reused, and this round would then not test its
    // creation.
    std::remove(s.fallback_file.c_str());
    const std::string first = ComputeDesktopDeviceId(s);
    ASSERT_TRUE(is_hex32(first)) << first;
    struct stat st {};
    ASSERT_EQ(stat(s.fallback_file.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. Only the owner may read or
    // write the kept id.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string kept = read_file(s.fallback_file);
    EXPECT_EQ(kept.size(), 33u);
    EXPECT_EQ(kept.find(first), std::string::npos) << "the kept text is hashed too";
    // A second random id would differ, so equality shows that the kept file was read again.
    EXPECT_EQ(ComputeDesktopDeviceId(s), first);
  }
}

TEST_F(DesktopDeviceId, StillAnswersWhenTheFallbackCannotBeKept) {
  auto s = sources("");
  write_file(dir.file("plain-file"), "x");
  // A path below a regular file cannot be created by any user, root included, so the failure does
  // not depend on who runs the test.
  s.fallback_file = dir.file("plain-file/device-id");
  EXPECT_TRUE(is_hex32(ComputeDesktopDeviceId(s)));
}

TEST_F(DesktopDeviceId, DefaultFallbackLivesBesideTheSettings) {
  DesktopDeviceIdSources s;
  s.machine_id_files = {dir.file("missing-machine-id")};
  // With fallback_file left unset, the id is kept as device-id in the folder of the settings file.
  setenv("MJ_SETTINGS_FILE", dir.file("profile/settings.json").c_str(), 1);
  const std::string id = ComputeDesktopDeviceId(s);
  // Cleared before the second half, which checks the place under XDG_CONFIG_HOME that is used
  // without this variable.
  unsetenv("MJ_SETTINGS_FILE");
  EXPECT_TRUE(is_hex32(id));
  EXPECT_EQ(access(dir.file("profile/device-id").c_str(), F_OK), 0);
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  // The new place holds no id yet, so another random one is made and the result differs.
  EXPECT_NE(ComputeDesktopDeviceId(s), id);
  EXPECT_EQ(access(dir.file("mahjong/device-id").c_str(), F_OK), 0);
}

TEST_F(DesktopDeviceId, BridgeCopiesWithinTheBuffer) {
  CClientSerialDataDesktop bridge(sources("0123456789abcdef0123456789abcdef\n"));
  char serial[33] = {};
  ASSERT_EQ(bridge.ClientSerialData(serial, sizeof serial), 1);
  EXPECT_TRUE(is_hex32(serial));
  char small[10];
  // Filled with x so that a missing terminator would show: ten bytes must hold the first nine
  // digits and a zero.
  std::memset(small, 'x', sizeof small);
  ASSERT_EQ(bridge.ClientSerialData(small, sizeof small), 1);
  EXPECT_EQ(std::string(small), std::string(serial, 9));
  EXPECT_EQ(bridge.ClientSerialData(nullptr, 33), 0);
  char untouched = 'x';
  // With a size of 0 there is no room even for the terminator, so the call answers 0 and leaves
  // the byte alone.
  EXPECT_EQ(bridge.ClientSerialData(&untouched, 0), 0);
  EXPECT_EQ(untouched, 'x');

  char text[64];
  ASSERT_EQ(bridge.DeviceName(text, sizeof text), 1);
  EXPECT_STREQ(text, "Linux");
  ASSERT_EQ(bridge.DeviceDetailName(text, sizeof text), 1);
  EXPECT_EQ(std::string(text).rfind("Linux ", 0), 0u) << text;
  // Starts non-empty, so the empty number must really have been written.
  char phone[11] = {'x'};
  ASSERT_EQ(bridge.PhoneNumber(phone, sizeof phone), 1);
  EXPECT_STREQ(phone, "");
  EXPECT_EQ(bridge.DeviceName(nullptr, 5), 0);
}

TEST_F(DesktopDeviceId, FactoryMakesTheDesktopBridge) {
  // Keeps any fallback id inside this test's own directory.
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  // The caller owns the bridge that the factory returns.
  std::unique_ptr<CClientSerialDataImpl> bridge(__createClientSerialData());
  ASSERT_NE(dynamic_cast<CClientSerialDataDesktop*>(bridge.get()), nullptr);
  char serial[33] = {};
  ASSERT_EQ(bridge->ClientSerialData(serial, sizeof serial), 1);
  EXPECT_TRUE(is_hex32(serial)) << serial;
}

TEST(DesktopUrl, OnlyHttpAndHttpsAddressesAreOpened) {
  struct Case {
    std::string url;
    bool ok;
  };
  const Case cases[] = {
      {"http://127.0.0.1/reset-password", true},
      {"https://pay.example.com:8443/p?q=1&r=2#top", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"http://例子.cn/页面", true},
      {"http://h", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"httpx://example.com", false},
      {"mailto:a@b.c", false},
      {"-http://example.com", false},
      {" http://example.com", false},
      {"http://", false},
      {"http:///etc/passwd", false},
      {"https://?q", false},
      {"http://a b", false},
      {"http://a\nb", false},
      {"http://a\tb", false},
      {"http://a\x7f", false},
      {"", false},
      {"http://" + std::string(5000, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOpenableWebAddress(c.url), c.ok) << c.url;
}

// An opener stand-in that records its arguments, one a line, after their count.
class DesktopUrlOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    opener = dir.file("fake-opener");
    // The script writes to out.tmp and then renames it, so once "out" exists it is complete and a
    // waiting test cannot read half of it.
    write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + dir.file("out.tmp") + "' && mv '" +
                           dir.file("out.tmp") + "' '" + dir.file("out") + "'\n");
    // The file was written without execute permission, and the opener could not be started without
    // it.
    chmod(opener.c_str(), 0700);
    // The sink holds a pointer to this fixture, so it must be removed before the fixture goes
    // away.
    eng::SetLogSink([this](eng::LogLevel level, std::string_view line) {
      if (level == eng::LogLevel::Error) errors.emplace_back(line);
    });
  }
  void TearDown() override {
    eng::SetLogSink({});
    // The current bridge may be a local object of the test that has just ended.
    SetCurrentWebViewImpl(nullptr);
    SetDesktopUrlOpener("xdg-open");
  }
  // What the opener received, once it has run (empty after 10 s).
  std::string wait_for_output() {
    for (int i = 0; i < 1000; ++i) {
      // A file left by an earlier opener run would be returned at once, so a test that opens twice
      // must delete it in between.
      if (access(dir.file("out").c_str(), F_OK) == 0) return read_file(dir.file("out"));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  TempDir dir;
  std::string opener;
  std::vector<std::string> errors;
};

TEST_F(DesktopUrlOpen, PassesTheAddressAsOneArgumentWithoutAShell) {
  // A shell given this text would run the commands in it and create the PWNED file. The expected
  // count of 1 shows that the blank-free but special characters did not split the address.
  const std::string url = "http://127.0.0.1/pay?a=1&b=$(id>" + dir.file("PWNED") + ");c=`id`|id";
  WebViewImplDesktop bridge(nullptr, opener);
  bridge.opendURL(url.c_str());
  EXPECT_EQ(wait_for_output(), "1\n" + url + "\n");
  EXPECT_NE(access(dir.file("PWNED").c_str(), F_OK), 0);
  std::remove(dir.file("out").c_str());
  bridge.openWebURL("https://127.0.0.1/shop");
  EXPECT_EQ(wait_for_output(), "1\nhttps://127.0.0.1/shop\n");
  EXPECT_TRUE(errors.empty());
}

TEST_F(DesktopUrlOpen, RefusesOtherAddressesAndLogsWithoutTheAddress) {
  EXPECT_FALSE(SpawnUrlOpener(opener, "file:///etc/passwd"));
  EXPECT_FALSE(SpawnUrlOpener(opener, nullptr));
  WebViewImplDesktop bridge(nullptr, opener);
  bridge.opendURL("javascript:alert(document.cookie)");
  // One error for each refusal: the file address, the null pointer and the javascript address. The
  // first names the scheme in quotes but not the path.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("\"file\""), std::string::npos) << errors[0];
  for (const auto& e : errors) {
    EXPECT_EQ(e.find("passwd"), std::string::npos) << e;
    EXPECT_EQ(e.find("cookie"), std::string::npos) << e;
  }
  // The opener runs on its own, so one started by mistake needs a moment to leave its output.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(access(dir.file("out").c_str(), F_OK), 0) << "the opener must not have run";
}

TEST_F(DesktopUrlOpen, MissingOpenerIsReported) {
  // The failure must be known and logged by the time the call returns, since nothing is waited for
  // here.
  EXPECT_FALSE(SpawnUrlOpener(dir.file("no-such-opener"), "http://127.0.0.1/"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("could not start"), std::string::npos);
}

TEST_F(DesktopUrlOpen, WithoutAnOpenerTheAddressIsHandedOnToBeShown) {
  std::vector<std::string> shown;
  // The handler refers to a local vector and is cleared below before that vector goes away.
  SetUnopenedUrlHandler([&](const std::string& url) { shown.push_back(url); });
  WebViewImplDesktop missing(nullptr, dir.file("no-such-opener"));
  missing.opendURL("http://127.0.0.1/index/resetPwd.htm");
  missing.openWebURL("javascript:alert(1)");  // refused: never shown
  WebViewImplDesktop working(nullptr, opener);
  working.openWebURL("https://127.0.0.1/shop");
  EXPECT_EQ(wait_for_output(), "1\nhttps://127.0.0.1/shop\n");
  SetUnopenedUrlHandler({});
  // Of three addresses only the first is handed on: the second is refused and the third finds a
  // working opener.
  EXPECT_EQ(shown, std::vector<std::string>{"http://127.0.0.1/index/resetPwd.htm"});
}

class MockWebViewImpl : public WebViewImpl {
 public:
  MOCK_METHOD(void, openWebURL, (const char* url), (override));
  MOCK_METHOD(void, opendURL, (const char* url), (override));
};

TEST_F(DesktopUrlOpen, HelperUsesTheCurrentBridgeOrATemporaryOne) {
  MockWebViewImpl current;
  EXPECT_CALL(current, opendURL(testing::StrEq("http://127.0.0.1/reset-password")));
  EXPECT_CALL(current, openWebURL(testing::StrEq("http://127.0.0.1/pay")));
  SetCurrentWebViewImpl(&current);
  EXPECT_EQ(GetCurrentWebViewImpl(), &current);
  OpenURLThroughBridge("http://127.0.0.1/reset-password");
  OpenWebURLThroughBridge("http://127.0.0.1/pay");
  // Checks both calls now, before the current bridge is taken away for the second half.
  testing::Mock::VerifyAndClearExpectations(&current);

  SetCurrentWebViewImpl(nullptr);
  SetDesktopUrlOpener(opener);
  // With no current bridge, the helper still opens the address, through the opener name set just
  // above.
  OpenURLThroughBridge("http://127.0.0.1/reset-password");
  EXPECT_EQ(wait_for_output(), "1\nhttp://127.0.0.1/reset-password\n");

  std::unique_ptr<WebViewImpl> made(__createWebView(nullptr));
  EXPECT_NE(dynamic_cast<WebViewImplDesktop*>(made.get()), nullptr);
}

}  // namespace
