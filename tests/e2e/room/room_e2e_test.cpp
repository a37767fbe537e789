// End to end against the local platform server: a guest logon, quick start into the first
// ordinary room, seated with three computer players, a dropped connection that the room
// recovers from without a slow frame, and leaving back to the lobby.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "engine/director/Director.h"
#include "engine/testing/Harness.h"
#include "tests/common/TableE2E.h"
#include "tests/room/RoomTestPeer.h"
#include "tests/room/RoomTestViewLayer.h"

namespace {

using Clock = std::chrono::steady_clock;

class RoomEndToEnd : public mjtest::TableE2E {
 protected:
  void SetUp() override { Start("mj-room-e2e", 0, {}); }

  // Steps frames (letting real time pass for the server) until cond() holds; records the
  // slowest frame.
  bool StepUntil(const std::function<bool()>& cond, int seconds = 30) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
      if (Clock::now() > end) return false;
      const auto t0 = Clock::now();
      harness_->Step();
      slowest_ = std::max(slowest_, Clock::now() - t0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  int TableUsers() const {
    int n = 0;
    for (std::uint16_t c = 0; c < 4; ++c) n += room_->GetUserInfo(c) != nullptr ? 1 : 0;
    return n;
  }

  Clock::duration slowest_{};
};

TEST_F(RoomEndToEnd, GuestQuickStartSeatedWithComputersSurvivesADropAndLeaves) {
  ASSERT_NO_FATAL_FAILURE(LogOnAsGuest("e2e-device-serial-0001"));
  CListServer* first = room_server_;
  ASSERT_EQ(first->GetItemInfo().server_addr, roomtest::Addr(address_));

  ASSERT_NO_FATAL_FAILURE(OpenRoom<roomtest::ViewLayer>());
  eng::Scene* lobby = lobby_;
  eng::Scene* scene = room_scene_;

  // Quick start: the room asks for any seat and the table view is made.
  ASSERT_TRUE(StepUntil([&] { return room_->GetGameViewNode() != nullptr; }));
  auto* view = dynamic_cast<roomtest::ViewLayer*>(room_->GetGameViewNode());
  ASSERT_NE(view, nullptr);
  view->Started();
  ASSERT_TRUE(StepUntil([&] { return TableUsers() == 4; }));
  const tagUserData* me = room_->GetOwnUser();
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->user_id, g_GlobalUnits.user_id);
  std::set<std::uint16_t> positions;
  for (std::uint16_t chair = 0; chair < 4; ++chair) {
    const tagUserData* u = room_->GetUserInfo(chair);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->chair_id, chair);
    positions.insert(view->SwitchViewChairID(chair));
  }
  EXPECT_EQ(positions, (std::set<std::uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(view->SwitchViewChairID(me->chair_id), 2);

  // The operator drops the player's connection: the room logs on again by itself.
  const std::uint64_t reads_before = room_->GetPacketsRead();
  const int attempts_before = room_->GetReconnectAttempts();
  slowest_ = {};
  const std::string reply =
      server_->Control("drop " + std::to_string(first->GetItemInfo().server_id) + " " +
                       std::to_string(g_GlobalUnits.user_id));
  ASSERT_EQ(reply, "ok");
  ASSERT_TRUE(StepUntil([&] {
    return room_->GetReconnectAttempts() > attempts_before &&
           room_->GetRoomSocket()->GetConnectState() == 2 &&
           room_->GetPacketsRead() > reads_before + 4 && TableUsers() == 4;
  }));
  // A few more seconds of play after the reconnect.
  const auto until = Clock::now() + std::chrono::seconds(2);
  StepUntil([&] { return Clock::now() > until; });
  EXPECT_LT(slowest_, std::chrono::milliseconds(100));
  EXPECT_EQ(harness_->GetDirector().RunningScene(), scene);
  EXPECT_TRUE(harness_->MessageBoxes().empty());
  EXPECT_NE(room_->GetOwnUser()->table_id, 0xFFFF);

  // Leaving: the view's quit, then it pops the room.
  EXPECT_TRUE(view->RequestQuitGame());
  harness_->GetDirector().PopScene();
  harness_->Step(2);
  EXPECT_EQ(harness_->GetDirector().RunningScene(), lobby);
  EXPECT_EQ(room_->GetRoomSocket(), nullptr);
}

}  // namespace
