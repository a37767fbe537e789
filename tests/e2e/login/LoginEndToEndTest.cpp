// End to end against the local platform server: the login scene logs on as a guest, then
// registers an account and logs on with it, and each time reaches the lobby showing the
// server's rooms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/RoomListView.h"
#include "Classes/lobby/TipModifyLayer.h"
#include "Classes/login/LoginScene.h"
#include "Classes/login/RegisterLayer.h"
#include "engine/director/Director.h"
#include "engine/core/Layer.h"
#include "engine/nodes/Sprite.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Menu.h"
#include "engine/ui/TextBox.h"
#include "server/PlatformServer.h"
#include "server/base/ServerConfig.h"
#include "tests/common/FindNode.h"
#include "tests/common/LocalServer.h"
#include "tests/login/LoginTestPeer.h"

namespace {

using mjtest::FindIn;

class LoginEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    logintest::UseTempKeyFile();
    logintest::ResetGlobalUnits();
    logintest::UseSerial("E2E-DEVICE-0001");
    harness_ = std::make_unique<eng::testing::Harness>(eng::testing::HarnessOptions{
        .width = 960, .height = 640, .asset_dir = MJ_SOURCE_DIR "/assets"});
    mjserver::ServerOptions o = mjtest::LocalServerOptions();
    o.computer_wait_ms = 0;
    o.logon_pause_ms = 0;
    server_ = std::make_unique<mjserver::PlatformServer>(o);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    LoginScene::SetLoginHost(o.address);
  }
  void TearDown() override {
    harness_.reset();
    if (server_) server_->Stop();
    CGlobalUnits::SetSerialBridgeFactoryForTesting({});
    LoginScene::SetLoginHost("");
    logintest::ResetGlobalUnits();
  }
  eng::testing::Harness& h() { return *harness_; }
  CLobbyScene* Lobby() const { return FindIn<CLobbyScene>(eng::Director::Shared().RunningScene()); }
  eng::Node* Button(int tag) const {
    return login_->background()->GetChildByTag(LoginScene::kTagMenu)->GetChildByTag(tag);
  }
  // The lobby is up with the server's rooms; then back to the login scene.
  void ExpectLobbyWithRooms() {
    ASSERT_TRUE(logintest::StepUntil(h(), [&] {
      return Lobby() != nullptr || !h().MessageBoxes().empty();
    })) << "no lobby";
    ASSERT_NE(Lobby(), nullptr) << h().MessageBoxes().back().text;
    size_t rooms = 0;  // what the room list takes: kind 17, types 2, 4 and 256
    for (const mjserver::RoomConfig& r : mjserver::DefaultRooms())
      if (r.kind_id == 17 && (r.server_type == 2 || r.server_type == 4 || r.server_type == 256))
        ++rooms;
    EXPECT_GT(rooms, 0u);
    EXPECT_EQ(g_GlobalUnits.server_list.GetServerCount(), rooms);
    ASSERT_NE(Lobby()->room_list(), nullptr);
    EXPECT_EQ(static_cast<size_t>(Lobby()->room_list()->room_count()), rooms);
    EXPECT_NE(g_GlobalUnits.user_id, 0u);
    h().Step(2);
    // scripts/screenshots collects it for the README.
    const char* shots = std::getenv("MJ_SCREENSHOT_DIR");
    h().Screenshot((shots ? std::string(shots) : h().TempDir()) + "/lobby-960x640.png");
    // An account the server asks to complete gets the tip first; back closes it.
    if (FindIn<TipModifyLayer>(Lobby()) != nullptr) ASSERT_TRUE(h().PressBack());
    ASSERT_TRUE(h().PressBack());
    ASSERT_TRUE(logintest::StepUntil(h(), [&] { return Lobby() == nullptr; }));
  }

  std::unique_ptr<eng::testing::Harness> harness_;
  std::unique_ptr<mjserver::PlatformServer> server_;
  LoginScene* login_ = nullptr;
};

TEST_F(LoginEndToEnd, GuestThenRegisteredAccountReachTheLobby) {
  h().Run(
      LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); }));
  login_ = FindIn<LoginScene>(eng::Director::Shared().RunningScene());
  h().Advance(1.0);

  h().TapNode(Button(LoginScene::kButtonGuest));
  ExpectLobbyWithRooms();
  const uint32_t guest = g_GlobalUnits.user_id;

  // Register a new account through the popup; the server logs it on directly.
  h().TapNode(Button(LoginScene::kButtonRegister));
  auto* popup = FindIn<RegisterLayer>(login_);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(h().TypeInto(popup->account_box(), "e2euser1"));
  ASSERT_TRUE(h().TypeInto(popup->password_box(), "secret99"));
  h().TapNode(popup->background()
                  ->GetChildByTag(RegisterLayer::kTagMenu)
                  ->GetChildByTag(RegisterLayer::kButtonRegister));
  ExpectLobbyWithRooms();
  EXPECT_NE(g_GlobalUnits.user_id, guest);
  const uint32_t registered = g_GlobalUnits.user_id;

  // And with the account and password, as a person types them.
  login_->account_box()->SetText("");
  login_->password_box()->SetText("");
  ASSERT_TRUE(h().TypeInto(login_->account_box(), "e2euser1"));
  ASSERT_TRUE(h().TypeInto(login_->password_box(), "secret99"));
  h().TapNode(Button(LoginScene::kButtonLogon));
  ExpectLobbyWithRooms();
  EXPECT_EQ(g_GlobalUnits.user_id, registered);

  // A wrong password is refused with the server's text.
  login_->password_box()->SetText("wrongpass");
  h().TapNode(Button(LoginScene::kButtonLogon));
  ASSERT_TRUE(logintest::StepUntil(h(), [&] { return !h().MessageBoxes().empty(); }));
  EXPECT_EQ(Lobby(), nullptr);
  EXPECT_FALSE(h().MessageBoxes().back().text.empty());
}

}  // namespace
