// The client against the local server through the fault proxy: room links cut at byte
// offsets in either direction, a login exchange one byte at a time, garbage on the room
// link. The room session reconnects on
// its own and the table is rebuilt whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/CGameView.h"
#include "engine/director/Director.h"
#include "engine/testing/Harness.h"
#include "protocol/Ports.h"
#include "tests/common/FaultProxy.h"
#include "tests/common/GlobalUnitsReset.h"
#include "tests/common/GuestLogon.h"
#include "tests/common/LocalServer.h"
#include "tests/room/RoomTestPeer.h"

namespace {

using Clock = std::chrono::steady_clock;
using mjtest::Fault;
using mjtest::Toward;
constexpr std::uint16_t kRoomPort = 4130;

class ChaosProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    mjserver::ServerOptions options = mjtest::LocalServerOptions();
    options.computer_wait_ms = 0;
    options.computer_think_ms = 0;
    proxy_ = std::make_unique<mjtest::FaultProxy>(mjtest::UniqueLoopback(), options.address);
    options.advertised_address = proxy_->address();
    std::string error;
    ASSERT_TRUE(server_.Start(options, "mj-chaos", &error)) << error;
    ASSERT_TRUE(proxy_->Start({mjproto::kLoginPort, kRoomPort}, &error)) << error;
    eng::testing::HarnessOptions h;
    h.width = 960;
    h.height = 640;
    h.asset_dir = MJ_SOURCE_DIR "/assets";
    harness_ = std::make_unique<eng::testing::Harness>(h);
  }
  void TearDown() override {
    room_ref_.reset();
    harness_.reset();
    mjtest::ResetGlobalUnits();
    proxy_.reset();
    server_.Stop();
  }

  bool LogOn(const std::string& serial) {
    g_GlobalUnits.server_list.InitServerListManager();
    mjtest::GuestClientLogon logon;
    return logon.Run(roomtest::Addr(proxy_->address()), serial + std::to_string(getpid()));
  }
  // The virtual clock at most five times ahead of real time: the server answers in real
  // time and the heartbeat runs on the virtual clock.
  bool StepUntil(const std::function<bool()>& cond, int seconds = 60) {
    const auto start = Clock::now();
    const double virtual_start = harness_->Now();
    while (!cond()) {
      if (Clock::now() > start + std::chrono::seconds(seconds)) return false;
      harness_->Step();
      const double real = std::chrono::duration<double>(Clock::now() - start).count();
      const double ahead = (harness_->Now() - virtual_start) / 5.0 - real;
      std::this_thread::sleep_for(std::chrono::duration<double>(std::max(ahead, 0.0002)));
    }
    return true;
  }
  void EnterRoom() {
    CListServer* room = mjtest::RoomOnPort(kRoomPort);
    ASSERT_NE(room, nullptr);
    g_GlobalUnits.current_server = room;
    harness_->Run(eng::Scene::Create());
    eng::Scene* scene = CGameRoomScene::scene(CGameRoomScene::ViewFactory<CGameView>());
    ASSERT_NE(scene, nullptr);
    room_ = static_cast<CGameRoomScene*>(scene->Children().front());
    room_ref_ = eng::Ref<eng::Node>(room_);
    harness_->GetDirector().PushScene(scene);
  }
  CGameView* View() const {
    return room_ != nullptr ? dynamic_cast<CGameView*>(room_->GetGameViewNode()) : nullptr;
  }
  // Seated with three computer players, the view loaded and waiting for the start.
  bool AtTheTable() const {
    CGameView* view = View();
    if (view == nullptr || !view->LoadingFinished() || room_->IsReconnecting()) return false;
    for (std::uint16_t c = 0; c < 4; ++c)
      if (view->GetUserInfo(c) == nullptr) return false;
    return view->StartButton()->IsVisible();
  }
  // Whole: one record per user in the room, the four at the player's table each on its own
  // chair as the view shows them, the player among them.
  void ExpectTableWhole() {
    CGameView* view = View();
    ASSERT_NE(view, nullptr);
    const tagUserData* me = room_->GetOwnUser();
    ASSERT_NE(me, nullptr);
    ASSERT_EQ(me->user_id, g_GlobalUnits.user_id);
    CClientUserManager& users = room_->GetUserList();
    std::set<std::uint32_t> ids;
    std::set<std::uint16_t> chairs;
    for (std::uint16_t i = 0; i < users.GetActiveUserCount(); ++i) {
      const tagUserData* u = users.EnumUserItem(i);
      EXPECT_TRUE(ids.insert(u->user_id).second) << "user " << u->user_id << " twice";
      if (u->table_id == me->table_id) {
        EXPECT_TRUE(chairs.insert(u->chair_id).second);
      }
    }
    EXPECT_EQ(chairs.size(), 4u);
    EXPECT_EQ(view->GetMeChairID(), me->chair_id);
    for (std::uint16_t c = 0; c < 4; ++c) {
      const tagUserData* shown = view->GetUserInfo(view->SwitchViewChairID(c));
      ASSERT_NE(shown, nullptr);
      const tagUserData* record = users.SearchUserByUserID(shown->user_id);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->table_id, me->table_id);
      EXPECT_EQ(record->chair_id, c);
    }
  }

  mjtest::LocalServer server_;
  std::unique_ptr<mjtest::FaultProxy> proxy_;
  std::unique_ptr<eng::testing::Harness> harness_;
  CGameRoomScene* room_ = nullptr;
  eng::Ref<eng::Node> room_ref_;
};

struct Cut {
  Toward toward;
  std::size_t offset;
};

class ChaosRoomCut : public ChaosProxy, public ::testing::WithParamInterface<Cut> {};

TEST_P(ChaosRoomCut, TheClientComesBackToAWholeTable) {
  ASSERT_TRUE(LogOn("chaos-cut-"));
  Fault cut;
  cut.toward = GetParam().toward;
  cut.cut_at = GetParam().offset;
  proxy_->ArmNext(kRoomPort, cut);
  EnterRoom();
  ASSERT_TRUE(StepUntil([&] { return proxy_->Cuts() == 1; }));
  ASSERT_TRUE(StepUntil([&] { return proxy_->Links(kRoomPort) >= 2 && AtTheTable(); }))
      << "cuts " << proxy_->Cuts() << ", room links " << proxy_->Links(kRoomPort) << ", reconnects "
      << room_->GetReconnectAttempts() << ", message boxes " << harness_->MessageBoxes().size();
  EXPECT_GE(proxy_->Links(kRoomPort), 2);
  EXPECT_TRUE(harness_->MessageBoxes().empty());
  ExpectTableWhole();
}

// Across the room logon, the room's configuration and users, the sit-down and the first
// table messages.
INSTANTIATE_TEST_SUITE_P(
    Offsets, ChaosRoomCut,
    ::testing::Values(Cut{Toward::kServer, 0}, Cut{Toward::kServer, 7}, Cut{Toward::kServer, 30},
                      Cut{Toward::kServer, 60}, Cut{Toward::kServer, 80}, Cut{Toward::kClient, 3},
                      Cut{Toward::kClient, 40}, Cut{Toward::kClient, 300},
                      Cut{Toward::kClient, 800}, Cut{Toward::kClient, 1300}),
    [](const ::testing::TestParamInfo<Cut>& info) {
      return std::string(info.param.toward == Toward::kServer ? "TowardServer" : "TowardClient") +
             "At" + std::to_string(info.param.offset);
    });

TEST_F(ChaosProxy, ALoginExchangeOneByteAtATimeStillLogsOn) {
  Fault slices;
  slices.one_byte_pieces = true;
  proxy_->ArmNext(mjproto::kLoginPort, slices);
  ASSERT_TRUE(LogOn("chaos-slices-"));
  EXPECT_TRUE(proxy_->ArmedFaultTaken(mjproto::kLoginPort));
  // The list names the proxy, so the room link passes through it too.
  CListServer* room = mjtest::RoomOnPort(kRoomPort);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->GetItemInfo().server_addr, roomtest::Addr(proxy_->address()));
}

class ChaosRoomGarbage : public ChaosProxy, public ::testing::WithParamInterface<std::size_t> {};

// Garbage on the room link: the stream can no longer be framed, the link closes and the
// client comes back to a whole table. (Garbage that keeps a packet's frame intact cannot be
// told from data: the client does not look at the check byte, as servers rely on.)
TEST_P(ChaosRoomGarbage, ClosesTheLinkAndTheClientComesBack) {
  ASSERT_TRUE(LogOn("chaos-garbage-"));
  Fault garbage;
  garbage.toward = Toward::kClient;
  garbage.garbage_at = GetParam();
  garbage.garbage.assign(64, 0xA5);
  proxy_->ArmNext(kRoomPort, garbage);
  EnterRoom();
  ASSERT_TRUE(StepUntil([&] { return proxy_->Links(kRoomPort) >= 2 && AtTheTable(); }))
      << "room links " << proxy_->Links(kRoomPort) << ", reconnects "
      << room_->GetReconnectAttempts();
  EXPECT_TRUE(harness_->MessageBoxes().empty());
  ExpectTableWhole();
}

INSTANTIATE_TEST_SUITE_P(Offsets, ChaosRoomGarbage, ::testing::Values(0, 40, 300),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return "At" + std::to_string(info.param);
                         });

// The operator drops the player (mahjong-server drop): the link closes, the seat is kept,
// and the client is back at its table without a word.
TEST_F(ChaosProxy, AnOperatorDropBringsThePlayerBackToTheTable) {
  ASSERT_TRUE(LogOn("chaos-drop-"));
  EnterRoom();
  ASSERT_TRUE(StepUntil([&] { return AtTheTable(); }));
  const int links = proxy_->Links(kRoomPort);
  EXPECT_EQ(server_->Control("drop all " + std::to_string(g_GlobalUnits.user_id)), "ok");
  ASSERT_TRUE(StepUntil([&] { return proxy_->Links(kRoomPort) > links && AtTheTable(); }))
      << "room links " << proxy_->Links(kRoomPort) << ", reconnects "
      << room_->GetReconnectAttempts();
  EXPECT_TRUE(harness_->MessageBoxes().empty());
  ExpectTableWhole();
}

enum class Outage { kServerStopped, kNothingListens };

class ChaosOutage : public ChaosProxy, public ::testing::WithParamInterface<Outage> {};

// While the server is gone the room keeps trying, and no frame waits on it: the client's
// own frame timing stays under a tenth of a second. Fifteen seconds of outage on the
// virtual clock (the reconnect pauses run on it), five times faster than real time.
TEST_P(ChaosOutage, NoFrameTakesOverATenthOfASecondWhileTheServerIsDown) {
  ASSERT_TRUE(LogOn("chaos-outage-"));
  EnterRoom();
  ASSERT_TRUE(StepUntil([&] { return AtTheTable(); }));
  const int attempts = room_->GetReconnectAttempts();
  if (GetParam() == Outage::kServerStopped)
    server_.Stop();  // the proxy still takes the links and closes them
  else
    proxy_->Stop();  // connections are refused
  eng::Director& director = harness_->GetDirector();
  director.ResetLongestFrame();
  const double end = harness_->Now() + 15.0;
  ASSERT_TRUE(StepUntil([&] { return harness_->Now() >= end; }));
  EXPECT_LT(director.LongestFrameSeconds(), 0.1);
  EXPECT_GE(room_->GetReconnectAttempts() - attempts, 2) << "the room stopped trying";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChaosOutage,
                         ::testing::Values(Outage::kServerStopped, Outage::kNothingListens),
                         [](const ::testing::TestParamInfo<Outage>& info) {
                           return info.param == Outage::kServerStopped ? "ServerStopped"
                                                                       : "NothingListens";
                         });

}  // namespace
