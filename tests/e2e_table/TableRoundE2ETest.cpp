// End to end at the table: the local server in-process, a guest seated with three computer
// players, the player's view readies, plays a whole round under trusteeship on the virtual
// clock and shows the result window; screenshots of the round and of the result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/GameViewRegistration.h"
#include "engine/core/Director.h"
#include "engine/testing/Harness.h"
#include "tests/common/GlobalUnitsReset.h"
#include "tests/common/GuestLogon.h"
#include "tests/common/LocalServer.h"
#include "tests/room/RoomTestPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct WindowSize {
  int width, height;
};

void PrintTo(const WindowSize& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}

class TableRoundEndToEnd : public ::testing::TestWithParam<WindowSize> {
 protected:
  void SetUp() override {
    mjserver::ServerOptions options = mjtest::LocalServerOptions();
    options.computer_wait_ms = 0;
    options.computer_think_ms = 0;
    address_ = options.address;
    std::string error;
    ASSERT_TRUE(server_.Start(options, "mj-table-e2e", &error)) << error;
    eng::testing::HarnessOptions h;
    h.width = GetParam().width;
    h.height = GetParam().height;
    h.asset_dir = MJ_SOURCE_DIR "/assets";
    harness_ = std::make_unique<eng::testing::Harness>(h);
    RegisterGameView();
  }
  void TearDown() override {
    room_ref_.reset();
    harness_.reset();
    CGameRoomScene::SetGameViewFactory({});
    mjtest::ResetGlobalUnits();
    server_.Stop();
  }

  // Frames of the virtual clock, kept at most five times faster than real time: the room's
  // heartbeat runs on the virtual clock while the server answers in real time, so a loaded
  // machine must not see the connection as dead.
  bool StepUntil(const std::function<bool()>& cond, int seconds = 60) {
    const auto start = Clock::now();
    const double virtual_start = harness_->Now();
    const auto end = start + std::chrono::seconds(seconds);
    while (!cond()) {
      if (Clock::now() > end) return false;
      harness_->Step();
      const double real = std::chrono::duration<double>(Clock::now() - start).count();
      const double ahead = (harness_->Now() - virtual_start) / 5.0 - real;
      std::this_thread::sleep_for(std::chrono::duration<double>(std::max(ahead, 0.0002)));
    }
    return true;
  }
  std::string Shot(const std::string& name) {
    const char* dir = std::getenv("MJ_SCREENSHOT_DIR");
    const std::string base = dir != nullptr ? dir : harness_->TempDir();
    return base + "/" + name + "-" + std::to_string(GetParam().width) + "x" +
           std::to_string(GetParam().height) + ".png";
  }
  CGameView* View() const {
    return room_ != nullptr ? dynamic_cast<CGameView*>(room_->GetGameViewNode()) : nullptr;
  }

  std::string address_;
  mjtest::LocalServer server_;
  std::unique_ptr<eng::testing::Harness> harness_;
  CGameRoomScene* room_ = nullptr;
  eng::Ref<eng::Node> room_ref_;
};

TEST_P(TableRoundEndToEnd, GuestPlaysAWholeRoundUnderTrusteeshipUntilTheResultWindow) {
  g_GlobalUnits.server_list.InitServerListManager();
  mjtest::GuestClientLogon logon;
  ASSERT_TRUE(logon.Run(roomtest::Addr(address_), "table-e2e-serial-" + std::to_string(getpid())));
  CListServer* first = mjtest::RoomOnPort(4130);
  ASSERT_NE(first, nullptr);
  g_GlobalUnits.current_server = first;

  harness_->Run(eng::Scene::Create());
  eng::Scene* scene = CGameRoomScene::scene();
  ASSERT_NE(scene, nullptr);
  room_ = static_cast<CGameRoomScene*>(scene->Children().front());
  room_ref_ = eng::Ref<eng::Node>(room_);
  harness_->GetDirector().PushScene(scene);

  // Seated with three computer players; the view loads and the start button shows.
  ASSERT_TRUE(StepUntil([&] { return View() != nullptr && View()->LoadingFinished(); }));
  CGameView* view = View();
  eng::Ref<eng::Node> keep(view);
  ASSERT_TRUE(StepUntil([&] {
    int n = 0;
    for (std::uint16_t c = 0; c < 4; ++c) n += view->GetUserInfo(c) != nullptr ? 1 : 0;
    return n == 4 && view->StartButton()->IsVisible();
  }));
  EXPECT_EQ(view->GetDirectionFromChair(view->GetMeChairID()), 2);

  harness_->TapNode(view->StartButton());
  ASSERT_TRUE(StepUntil([&] {
    return view->GetGameStatus() == CGameView::kStatusPlaying && !view->OwnHandPictures().empty();
  })) << "start visible "
      << view->StartButton()->IsVisible() << ", message boxes " << harness_->MessageBoxes().size()
      << ", reconnects " << room_->GetReconnectAttempts();
  const CGameView::State& s = view->GetState();
  const std::uint16_t me = view->GetMeChairID();
  EXPECT_GE(s.hand_counts[me], 13);
  EXPECT_LE(s.hand_counts[me], 14);
  EXPECT_EQ(view->OwnHandPictures().size(), s.hand_counts[me]);

  // Trusteeship from the drop-down: the table plays for the player. A round that ends
  // before there is much on the table (an early hu) is followed by another one for the shot.
  bool shot_round = false;
  for (int round = 0; round < 3 && !shot_round; ++round) {
    if (round > 0) {
      // The result window is up and takes the touches: start from it, as a player would.
      view->menubtGameStart();
      ASSERT_TRUE(StepUntil([&] {
        return view->GetGameStatus() == CGameView::kStatusPlaying &&
               !view->OwnHandPictures().empty();
      }));
    }
    harness_->TapNode(view->MenuButton());
    harness_->Advance(0.5);
    ASSERT_TRUE(view->DropButton(2)->IsVisible());
    harness_->TapNode(view->DropButton(2));
    harness_->Step();
    EXPECT_TRUE(s.trusteed);
    EXPECT_TRUE(view->TrusteeBar()->IsVisible());
    ASSERT_TRUE(StepUntil(
        [&] {
          int discards = 0;
          for (int c = 0; c < 4; ++c) discards += s.discard_counts[c];
          if (!shot_round && discards >= 12) {
            harness_->Capture();
            EXPECT_TRUE(harness_->Screenshot(Shot("table-round")));
            shot_round = true;
          }
          eng::Node* result = view->GetChildByTag(kTagResult);
          return result != nullptr && result->IsVisible();
        },
        240));
  }
  EXPECT_TRUE(shot_round);
  EXPECT_EQ(view->GetGameStatus(), CGameView::kStatusFree);
  EXPECT_FALSE(s.trusteed);  // a game end ends trusteeship
  EXPECT_TRUE(view->StartButton()->IsVisible());
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(Shot("table-result")));

  // Start again from the result window: readied, and the window is gone.
  auto* result = view->GetChildByTag(kTagResult);
  ASSERT_NE(result, nullptr);
  harness_->Step();
  view->menubtGameStart();
  EXPECT_EQ(view->GetChildByTag(kTagResult), nullptr);
  EXPECT_TRUE(StepUntil([&] { return view->GetGameStatus() == CGameView::kStatusPlaying; }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TableRoundEndToEnd,
                         ::testing::Values(WindowSize{960, 640}, WindowSize{1280, 720}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
