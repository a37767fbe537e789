// Secrets never written in the clear: the client logs on as a guest with a canary device
// serial, registers a canary account with a canary password and logs on with it (password
// remembered), against the local server with a database file; every debug line goes out.
// Then every file the client and the server wrote, and everything both printed, is
// searched: no password, no digest of it as the logon sends it, no serial.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/TipModifyLayer.h"
#include "Classes/login/LoginScene.h"
#include "Classes/login/RegisterLayer.h"
#include "Classes/net/MD5Encrypt.h"
#include "engine/core/Layer.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/services/Log.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Menu.h"
#include "engine/ui/TextBox.h"
#include "server/PlatformServer.h"
#include "tests/common/FindNode.h"
#include "tests/common/LocalServer.h"
#include "tests/common/TempDir.h"
#include "tests/login/LoginTestPeer.h"

namespace {

using mjtest::FindIn;

// Runs the real client under a test harness against an in-process server, with both pointed at one
// temporary directory, then scans the files there for the canaries. The fixture sets paths, serial
// and output capture before it creates either side, so startup is covered too. The test drives the
// logons through the client's own buttons and text boxes. Finish has to run before the scan, since
// it stops both sides and gathers what they wrote. The account name is not a secret here: finding
// it in the settings shows that the logon was remembered.
constexpr const char* kAccount = "canaryuser7";
constexpr const char* kPassword = "Kx9canaryPw42";
constexpr const char* kSerial = "CANARY-SERIAL-5f3e9a17";

// stdout and stderr of the process into one file while it lives.
class CapturedOutput {
 public:
  explicit CapturedOutput(const std::string& path) {
    // Text still buffered from before belongs to the old destinations; without the flush it would
    // land in the capture file.
    std::fflush(stdout);
    std::fflush(stderr);
    // Duplicates keep the original destinations open while 1 and 2 point elsewhere, so the
    // destructor can put them back.
    saved_out_ = dup(1);
    saved_err_ = dup(2);
    FILE* f = std::fopen(path.c_str(), "w");
    // A duplicate survives the fclose below, which closes only the stream's own descriptor.
    fd_ = dup(fileno(f));
    std::fclose(f);
    // Both descriptors share one open file and so one write position: stdout and stderr follow
    // each other instead of overwriting.
    dup2(fd_, 1);
    dup2(fd_, 2);
  }
  ~CapturedOutput() {
    // Flushed before the switch back, so that the last buffered lines still reach the file.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, 1);
    dup2(saved_err_, 2);
    close(saved_out_);
    close(saved_err_);
    close(fd_);
  }

 private:
  int saved_out_ = -1, saved_err_ = -1, fd_ = -1;
};

std::string Lower(std::string s) {
  // The lambda takes unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char may hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// The digest's 16 bytes as well as its text.
std::string Binary(const std::string& hex) {
  std::string out;
  // Two digits make a byte: "0aff" gives 0x0a, 0xff. Testing i + 1 drops an odd last digit and,
  // unlike size() - 1, does not wrap on an empty string.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

class Secrets : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MJ_KEY_FILE", dir_.file("secret.key").c_str(), 1);
    setenv("MJ_SETTINGS_FILE", dir_.file("settings.json").c_str(), 1);
    logintest::ResetGlobalUnits();
    logintest::UseSerial(kSerial);
    // Capture starts before the harness and the server exist, so their first lines are in the file
    // as well.
    output_ = std::make_unique<CapturedOutput>(dir_.file("output.txt"));
    eng::SetMinLogLevel(eng::LogLevel::Debug);
    harness_ = std::make_unique<eng::testing::Harness>(eng::testing::HarnessOptions{
        .width = 960, .height = 640, .asset_dir = MJ_SOURCE_DIR "/assets"});
    mjserver::ServerOptions o = mjtest::LocalServerOptions();
    o.db_path = dir_.file("server.db");
    o.control_path = dir_.file("control.sock");
    o.quiet = false;
    o.computer_wait_ms = 0;
    o.logon_pause_ms = 0;
    server_ = std::make_unique<mjserver::PlatformServer>(o);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    LoginScene::SetLoginHost(o.address);
  }
  // gtest calls this even when an assertion in SetUp failed, so the members may be only partly
  // built.
  void TearDown() override {
    Finish();
    eng::SetMinLogLevel(eng::LogLevel::Info);
    CGlobalUnits::SetSerialBridgeFactoryForTesting({});
    LoginScene::SetLoginHost("");
    logintest::ResetGlobalUnits();
    unsetenv("MJ_SETTINGS_FILE");
  }
  // Everything written: the server stopped, the client's files in place, the output closed.
  void Finish() {
    // The order matters: the server stops first, the harness's directory is copied while the
    // harness still exists, and the output closes last to catch what the shutdown prints. The test
    // and TearDown both call this; the second call finds null pointers and does nothing.
    if (server_) server_->Stop();
    server_.reset();
    if (harness_) {
      std::error_code ec;
      std::filesystem::copy(harness_->TempDir(), dir_.file("harness"),
                            std::filesystem::copy_options::recursive, ec);
    }
    harness_.reset();
    output_.reset();
  }

  eng::testing::Harness& h() { return *harness_; }
  CLobbyScene* Lobby() const { return FindIn<CLobbyScene>(eng::Director::Shared().RunningScene()); }
  eng::Node* Button(int tag) const {
    return login_->background()->GetChildByTag(LoginScene::kTagMenu)->GetChildByTag(tag);
  }
  void InTheLobbyThenBack() {
    // A message box ends the wait early, and its text then explains the failure. That text is read
    // only when there is no lobby, in which case a box must exist.
    ASSERT_TRUE(logintest::StepUntil(
        h(), [&] { return Lobby() != nullptr || !h().MessageBoxes().empty(); }));
    ASSERT_NE(Lobby(), nullptr) << h().MessageBoxes().back().text;
    h().Step(2);
    // An open TipModifyLayer takes one press of back for itself; the next one leaves the lobby.
    if (FindIn<TipModifyLayer>(Lobby()) != nullptr) ASSERT_TRUE(h().PressBack());
    ASSERT_TRUE(h().PressBack());
    ASSERT_TRUE(logintest::StepUntil(h(), [&] { return Lobby() == nullptr; }));
  }

  // Declared first and so destroyed last, after the members that write into it.
  mjtest::TempDir dir_{"mj-secrets"};
  std::unique_ptr<CapturedOutput> output_;
  std::unique_ptr<eng::testing::Harness> harness_;
  std::unique_ptr<mjserver::PlatformServer> server_;
  // Not owned. The test finds it in the running scene and uses it again after each return from the
  // lobby.
  LoginScene* login_ = nullptr;
};

TEST_F(Secrets, NoPasswordDigestOrSerialInAnyFileOrOutput) {
  h().Run(
      LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); }));
  login_ = FindIn<LoginScene>(eng::Director::Shared().RunningScene());
  h().Advance(1.0);

  h().TapNode(Button(LoginScene::kButtonGuest));
  InTheLobbyThenBack();

  h().TapNode(Button(LoginScene::kButtonRegister));
  auto* popup = FindIn<RegisterLayer>(login_);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(h().TypeInto(popup->account_box(), kAccount));
  ASSERT_TRUE(h().TypeInto(popup->password_box(), kPassword));
  h().TapNode(popup->background()
                  ->GetChildByTag(RegisterLayer::kTagMenu)
                  ->GetChildByTag(RegisterLayer::kButtonRegister));
  InTheLobbyThenBack();

  // Emptied first, so that the boxes hold just what is typed, whatever was left in them.
  login_->account_box()->SetText("");
  login_->password_box()->SetText("");
  ASSERT_TRUE(h().TypeInto(login_->account_box(), kAccount));
  ASSERT_TRUE(h().TypeInto(login_->password_box(), kPassword));
  h().TapNode(Button(LoginScene::kButtonLogon));
  InTheLobbyThenBack();
  // A wrong one too: refusals are logged.
  login_->password_box()->SetText(std::string(kPassword) + "x");
  h().TapNode(Button(LoginScene::kButtonLogon));
  ASSERT_TRUE(logintest::StepUntil(h(), [&] { return !h().MessageBoxes().empty(); }));
  Finish();

  char digest[CMD5Encrypt::DIGEST_TEXT_SIZE];
  // The digest is searched in both letter cases and as raw bytes, so a hit does not depend on how
  // a writer formats it.
  CMD5Encrypt::EncryptData(kPassword, digest);
  const std::string hex = digest;
  const std::vector<std::pair<std::string, std::string>> secrets = {
      {"the password", kPassword},
      {"the password's digest", Lower(hex)},
      {"the password's digest", Upper(hex)},
      {"the password's digest bytes", Binary(hex)},
      {"the serial", kSerial},
  };
  int files = 0;
  bool remembered = false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
    if (!e.is_regular_file()) continue;
    ++files;
    std::ifstream in(e.path(), std::ios::binary);
    // Read whole and in binary; a std::string keeps zero bytes, so find also looks past them in
    // the database.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const auto& [what, text] : secrets)
      EXPECT_EQ(bytes.find(text), std::string::npos) << what << " in " << e.path();
    remembered |=
        e.path().filename() == "settings.json" && bytes.find(kAccount) != std::string::npos;
  }
  // What was searched: the database, the settings with the remembered logon, the key, the
  // output of both.
  EXPECT_GE(files, 4);
  // Without these checks a run that wrote nothing would pass the search.
  EXPECT_TRUE(remembered);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("server.db")));
  EXPECT_GT(std::filesystem::file_size(dir_.file("output.txt")), 0u);
}

}  // namespace
