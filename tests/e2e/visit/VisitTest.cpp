// A whole visit as a person makes it, against the local server: a guest logon through the
// login scene, the lobby's dialogs (user information, shop, bank, rank list), quick start
// into a room, three rounds at the table under trusteeship with chat, leaving the table and
// the lobby. Its real worth is under the sanitizer build (.ci/run): no report from
// AddressSanitizer, UBSan or, at exit, LeakSanitizer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Classes/lobby/BankLayer.h"
#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/GameRankLayer.h"
#include "Classes/lobby/GameShopLayer.h"
#include "Classes/lobby/TipModifyLayer.h"
#include "Classes/lobby/UserInfoLayer.h"
#include "Classes/login/LoginScene.h"
#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/CGameView.h"
#include "engine/core/Layer.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Menu.h"
#include "tests/common/FindNode.h"
#include "tests/common/LocalServer.h"
#include "tests/login/LoginTestPeer.h"

namespace {

using Clock = std::chrono::steady_clock;
using mjtest::FindIn;

class Visit : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MJ_KEY_FILE", files_.file("key").c_str(), 1);
    setenv("MJ_SETTINGS_FILE", files_.file("settings.json").c_str(), 1);
    logintest::ResetGlobalUnits();
    logintest::UseSerial("VISIT-SERIAL-" + std::to_string(getpid()));
    harness_ = std::make_unique<eng::testing::Harness>(eng::testing::HarnessOptions{
        .width = 960, .height = 640, .asset_dir = MJ_SOURCE_DIR "/assets"});
    mjserver::ServerOptions o = mjtest::LocalServerOptions();
    o.logon_pause_ms = 0;
    o.computer_wait_ms = 0;
    o.computer_think_ms = 0;
    std::string error;
    ASSERT_TRUE(server_.Start(o, "mj-visit", &error)) << error;
    GameShopLayer::SetPaymentUrl("http://127.0.0.1/pay/");
    LoginScene::SetLoginHost(o.address);
  }
  void TearDown() override {
    harness_.reset();
    server_.Stop();
    CGlobalUnits::SetSerialBridgeFactoryForTesting({});
    LoginScene::SetLoginHost("");
    logintest::ResetGlobalUnits();
    unsetenv("MJ_SETTINGS_FILE");
  }
  eng::testing::Harness& h() const { return *harness_; }
  // The virtual clock at most five times ahead of real time (the heartbeat runs on it).
  bool StepUntil(const std::function<bool()>& cond, int seconds = 60) {
    const auto start = Clock::now();
    const double virtual_start = h().Now();
    while (!cond()) {
      if (Clock::now() > start + std::chrono::seconds(seconds)) return false;
      h().Step();
      const double real = std::chrono::duration<double>(Clock::now() - start).count();
      const double ahead = (h().Now() - virtual_start) / 5.0 - real;
      std::this_thread::sleep_for(std::chrono::duration<double>(std::max(ahead, 0.0005)));
    }
    return true;
  }
  eng::Node* Running() const { return eng::Director::Shared().RunningScene(); }
  CLobbyScene* Lobby() const { return FindIn<CLobbyScene>(Running()); }
  LoginScene* Login() const { return FindIn<LoginScene>(Running()); }
  CGameView* View() const { return FindIn<CGameView>(Running()); }
  void DismissBoxes() {
    while (h().DismissMessageBox()) h().Step();
  }

  mjtest::TempDir files_{"mj-visit"};
  mjtest::LocalServer server_;
  std::unique_ptr<eng::testing::Harness> harness_;
};

TEST_F(Visit, LogonLobbyDialogsARoomThreeRoundsChatAndLeave) {
  const GameViewFactory table_view = CGameRoomScene::ViewFactory<CGameView>();
  auto room = [table_view] { return CGameRoomScene::scene(table_view); };
  h().Run(LoginScene::scene([room] { return CLobbyScene::scene(room); }));
  h().Advance(1.0);

  // Logon.
  h().TapNode(Login()
                  ->background()
                  ->GetChildByTag(LoginScene::kTagMenu)
                  ->GetChildByTag(LoginScene::kButtonGuest));
  ASSERT_TRUE(StepUntil([&] { return Lobby() != nullptr; }));
  CLobbyScene* lobby = Lobby();
  eng::Ref<eng::Node> keep_lobby(lobby);
  h().Step(2);
  if (FindIn<TipModifyLayer>(lobby) != nullptr) ASSERT_TRUE(h().PressBack());
  DismissBoxes();

  // The lobby's dialogs, each closed with the back key.
  lobby->menuUserInfoCenter(nullptr);
  h().Step();
  EXPECT_NE(FindIn<UserInfoLayer>(lobby), nullptr);
  EXPECT_TRUE(h().PressBack());
  lobby->menuShop(nullptr);
  h().Step();
  EXPECT_NE(FindIn<GameShopLayer>(lobby), nullptr);
  EXPECT_TRUE(h().PressBack());
  lobby->menuBank(nullptr);
  h().Step();
  EXPECT_NE(lobby->GetChildByTag(CLobbyScene::kTagBankDialog), nullptr);
  EXPECT_TRUE(h().PressBack());
  lobby->menuGamePhb(nullptr);
  auto* rank = dynamic_cast<GameRankLayer*>(lobby->GetChildByTag(CLobbyScene::kTagRankDialog));
  ASSERT_NE(rank, nullptr);
  ASSERT_TRUE(StepUntil([&] { return rank->listLayer() != nullptr; }));
  EXPECT_TRUE(h().PressBack());
  h().Step();
  EXPECT_EQ(lobby->GetChildByTag(CLobbyScene::kTagRankDialog), nullptr);
  DismissBoxes();

  // A room: quick start seats the player with three computer players.
  lobby->menuQuickStart(nullptr);
  ASSERT_TRUE(StepUntil([&] {
    CGameView* v = View();
    return v != nullptr && v->LoadingFinished() && v->StartButton()->IsVisible();
  })) << (h().MessageBoxes().empty() ? "" : h().MessageBoxes().back().text);
  CGameView* view = View();
  eng::Ref<eng::Node> keep_view(view);

  // Three rounds, each under trusteeship to its result, with chat along the way.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    view->menubtGameStart();
    ASSERT_TRUE(StepUntil([&] { return view->GetGameStatus() == CGameView::kStatusPlaying; }));
    view->SendGameMsgBySelf(("第" + std::to_string(round + 1) + "局,你好").c_str());
    view->SendGameMsgByQuick(round);
    view->menubtTrusteeship();
    ASSERT_TRUE(StepUntil([&] { return view->GetGameStatus() == CGameView::kStatusFree; }, 240));
  }
  h().Advance(0.5);
  EXPECT_GE(view->ChatHistory().size(), 3u);

  // Leave the table, then the lobby.
  ASSERT_TRUE(view->RequestQuitGame());
  eng::Director::Shared().PopScene();
  ASSERT_TRUE(StepUntil([&] { return Lobby() != nullptr && View() == nullptr; }));
  DismissBoxes();
  lobby->menuReturn(nullptr);
  ASSERT_TRUE(StepUntil([&] { return Login() != nullptr && Lobby() == nullptr; }));
}

}  // namespace
