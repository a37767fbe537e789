// The login link cut at byte offsets of a guest logon, in either direction, between the
// login scene and the local server: the scene says why and stays usable, nothing of the
// cut exchange is half-applied (no lobby, no doubled rooms), and the next try reaches the
// lobby with the server's rooms exactly once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/TipModifyLayer.h"
#include "Classes/login/LoginScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "engine/core/Layer.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Menu.h"
#include "protocol/Ports.h"
#include "server/base/ServerConfig.h"
#include "tests/common/FaultProxy.h"
#include "tests/common/FindNode.h"
#include "tests/common/LocalServer.h"
#include "tests/login/LoginTestPeer.h"

namespace {

using mjtest::FindIn;
using mjtest::Toward;

struct Cut {
  Toward toward;
  std::size_t offset;
};

class ChaosLoginCut : public ::testing::TestWithParam<Cut> {
 protected:
  void SetUp() override {
    logintest::UseTempKeyFile();
    logintest::ResetGlobalUnits();
    logintest::UseSerial("CHAOS-LOGIN-CUT-" + std::to_string(getpid()));
    harness_ = std::make_unique<eng::testing::Harness>(eng::testing::HarnessOptions{
        .width = 960, .height = 640, .asset_dir = MJ_SOURCE_DIR "/assets"});
    mjserver::ServerOptions o = mjtest::LocalServerOptions();
    o.logon_pause_ms = 0;
    proxy_ = std::make_unique<mjtest::FaultProxy>(mjtest::UniqueLoopback(), o.address);
    o.advertised_address = proxy_->address();
    std::string error;
    ASSERT_TRUE(server_.Start(o, "mj-chaos-login", &error)) << error;
    ASSERT_TRUE(proxy_->Start({mjproto::kLoginPort}, &error)) << error;
    LoginScene::SetLoginHost(proxy_->address());
  }
  void TearDown() override {
    harness_.reset();
    proxy_.reset();
    server_.Stop();
    CGlobalUnits::SetSerialBridgeFactoryForTesting({});
    LoginScene::SetLoginHost("");
    logintest::ResetGlobalUnits();
  }
  CLobbyScene* Lobby() const { return FindIn<CLobbyScene>(eng::Director::Shared().RunningScene()); }
  void TapGuest() {
    harness_->TapNode(login_->background()
                          ->GetChildByTag(LoginScene::kTagMenu)
                          ->GetChildByTag(LoginScene::kButtonGuest));
  }
  static std::size_t Rooms() {
    std::size_t rooms = 0;
    for (const mjserver::RoomConfig& r : mjserver::DefaultRooms())
      if (r.kind_id == 17 && (r.server_type == 2 || r.server_type == 4 || r.server_type == 256))
        ++rooms;
    return rooms;
  }
  void ExpectRoomsOnce() {
    EXPECT_EQ(g_GlobalUnits.server_list.GetServerCount(), Rooms());
    std::set<std::pair<std::uint16_t, std::uint16_t>> seen;
    for (std::size_t i = 0; i < g_GlobalUnits.server_list.GetServerCount(); ++i) {
      const tagGameServer& s = g_GlobalUnits.server_list.EnumServerItem(i)->GetItemInfo();
      EXPECT_TRUE(seen.insert({s.kind_id, s.server_id}).second) << "room " << s.server_id;
    }
  }

  mjtest::LocalServer server_;
  std::unique_ptr<mjtest::FaultProxy> proxy_;
  std::unique_ptr<eng::testing::Harness> harness_;
  LoginScene* login_ = nullptr;
};

TEST_P(ChaosLoginCut, TheSceneSaysWhyAndTheNextTryLogsOnWhole) {
  harness_->Run(
      LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); }));
  login_ = FindIn<LoginScene>(eng::Director::Shared().RunningScene());
  harness_->Advance(1.0);
  mjtest::Fault cut;
  cut.toward = GetParam().toward;
  cut.cut_at = GetParam().offset;
  proxy_->ArmNext(mjproto::kLoginPort, cut);
  TapGuest();
  // A cut is told at once or by the logon's time-out (virtual time).
  ASSERT_TRUE(logintest::StepUntil(
      *harness_,
      [&] {
        return proxy_->Cuts() == 1 && (Lobby() != nullptr || !harness_->MessageBoxes().empty());
      }))
      << "cuts " << proxy_->Cuts();
  EXPECT_EQ(Lobby(), nullptr) << "the lobby after a cut exchange";
  EXPECT_FALSE(login_->polling());
  harness_->GetDirector().MessageBoxes().Clear();
  harness_->GetDirector().MessageBoxes().ClearHistory();
  harness_->Step();

  TapGuest();
  ASSERT_TRUE(logintest::StepUntil(
      *harness_, [&] { return Lobby() != nullptr || !harness_->MessageBoxes().empty(); }));
  ASSERT_NE(Lobby(), nullptr) << harness_->MessageBoxes().back().text;
  EXPECT_EQ(proxy_->Links(mjproto::kLoginPort), 2);
  EXPECT_NE(g_GlobalUnits.user_id, 0u);
  ExpectRoomsOnce();
}

// Toward the server: before, inside and near the end of the guest logon.
// Toward the client: inside the logon answer, inside the server list, before its end.
INSTANTIATE_TEST_SUITE_P(
    Offsets, ChaosLoginCut,
    ::testing::Values(Cut{Toward::kServer, 0}, Cut{Toward::kServer, 5}, Cut{Toward::kServer, 60},
                      Cut{Toward::kServer, 95}, Cut{Toward::kClient, 0}, Cut{Toward::kClient, 4},
                      Cut{Toward::kClient, 200}, Cut{Toward::kClient, 500},
                      Cut{Toward::kClient, 900}),
    [](const ::testing::TestParamInfo<Cut>& info) {
      return std::string(info.param.toward == Toward::kServer ? "TowardServer" : "TowardClient") +
             "At" + std::to_string(info.param.offset);
    });

}  // namespace
