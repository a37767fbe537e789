// Seats, stand-up, change table, user status moves and table states.
#include <gtest/gtest.h>

#include "tests/room/RoomSessionFixture.h"

namespace roomtest {
namespace {

using RoomTables = RoomSessionTest;

UserFields Seated(std::uint32_t id, std::uint16_t table, std::uint16_t chair, std::uint8_t status = 2) {
  UserFields u;
  u.user_id = id;
  u.table = table;
  u.chair = chair;
  u.status = status;
  return u;
}

TEST_F(RoomTables, SeatRequestsOnTheWire) {
  Enter();
  room().SendSitDownPacket(3, 0xFFFF, "abc");
  room().SendSitDownPacket(3, 0xFFFF, "");
  room().SendSitDownPacket(3, 0xFFFF, std::string(40, 'p').c_str());
  room().PerformSitDownAction(2, 1);
  const std::vector<Packet> sent = Sent();
  ASSERT_EQ(Commands(sent), (std::vector<std::string>{"2/1", "2/1", "2/1", "2/1"}));
  EXPECT_EQ(sent[0].payload, (Bytes{0x03, 0x00, 0xFF, 0xFF, 0x03, 'a', 'b', 'c'}));
  EXPECT_EQ(sent[1].payload, (Bytes{0x03, 0x00, 0xFF, 0xFF, 0x00}));
  ASSERT_EQ(sent[2].payload.size(), 37u);
  EXPECT_EQ(sent[2].payload[4], 32);
  EXPECT_EQ(sent[3].payload, (Bytes{0x02, 0x00, 0x01, 0x00, 0x00}));
}

TEST_F(RoomTables, ChangeTableStandsUpRemovesTheViewAndAsksForAnySeat) {
  Enter();
  SeatAndStartView(5, 1);
  Sent();
  ASSERT_TRUE(room().ChangeTableAction());
  EXPECT_EQ(room().destroyed_views, 1);
  EXPECT_EQ(room().GetGameFrame(), nullptr);
  EXPECT_EQ(room().table_user(1), nullptr);
  const std::vector<Packet> sent = Sent();
  ASSERT_EQ(Commands(sent), (std::vector<std::string>{"2/3", "2/1"}));
  EXPECT_EQ(sent[1].payload, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
  // The next seat makes a new view.
  Deliver(2, 101, UserStatus(kMe, 9, 0, 2));
  EXPECT_EQ(room().views.size(), 2u);
}

// The server may stand the player up first (true) or move it in one message.
class RoomChangeTable : public RoomSessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoomChangeTable, TheNewViewIsToldTheNewPlace) {
  Enter();
  Deliver(2, 100, UserEnter(Seated(2002, 9, 0)));  // someone waits at table 9
  Deliver(2, 100, UserEnter(Seated(2003, 0xFFFF, 0xFFFF, 1)));
  SeatAndStartView(5, 1);
  ASSERT_TRUE(room().ChangeTableAction());
  if (GetParam()) Deliver(2, 101, UserStatus(kMe, 0xFFFF, 0xFFFF, 1));
  Deliver(2, 101, UserStatus(kMe, 9, 2, 2));
  ASSERT_EQ(room().views.size(), 2u);
  RecordingView& view = *room().view();
  view.StartGameViewSuccess(&room(), &view);
  EXPECT_EQ(room().GetFrameGameInfo().table_id, 9);
  EXPECT_EQ(room().GetFrameGameInfo().chair_id, 2);
  EXPECT_EQ(view.GetMeChairID(), 2);
  EXPECT_EQ(view.events, (std::vector<std::string>{"enter 1001 2", "enter 2002 0"}));
  // Who sits down at the new table next reaches the view.
  view.events.clear();
  Deliver(2, 101, UserStatus(2003, 9, 3, 2));
  EXPECT_EQ(view.events, (std::vector<std::string>{"enter 2003 3", "status 2003 2"}));
}

INSTANTIATE_TEST_SUITE_P(StandUp, RoomChangeTable, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "StandUpFirst" : "MovedAtOnce");
});

TEST_F(RoomTables, TableListKeepsTheFirstHundredFlags) {
  Enter();
  std::vector<std::uint8_t> flags(150, 1);
  flags[0] = 0;
  Deliver(4, 100, TableList(flags));
  EXPECT_FALSE(room().GetPlayFlag(0));
  EXPECT_TRUE(room().GetPlayFlag(99));
  EXPECT_FALSE(room().GetPlayFlag(100));
  EXPECT_FALSE(room().GetPlayFlag(149));
}

TEST_F(RoomTables, TableStatusReachesTheViewOnlyForThePlayersTableAndOnlyOnChange) {
  Enter();  // 60 tables
  Deliver(2, 100, UserEnter(Seated(2002, 5, 0)));
  SeatAndStartView(5, 1);
  RecordingView& view = *room().view();
  view.events.clear();
  Deliver(4, 101, TableStatus(5, 1));
  EXPECT_EQ(view.events, (std::vector<std::string>{"status 2002 5", "status 1001 5"}));
  view.events.clear();
  Deliver(4, 101, TableStatus(5, 1));  // the same flag again
  Deliver(4, 101, TableStatus(8, 1));  // another table
  EXPECT_TRUE(view.events.empty());
  EXPECT_TRUE(room().GetPlayFlag(8));
  Deliver(4, 101, TableStatus(5, 0));
  EXPECT_EQ(view.events, (std::vector<std::string>{"status 2002 2", "status 1001 2"}));
  EXPECT_FALSE(room().GetPlayFlag(5));
  // Beyond the room's table count, or a short record: ignored.
  Deliver(4, 101, TableStatus(60, 1));
  EXPECT_FALSE(room().GetPlayFlag(60));
  Deliver(4, 101, Bytes(15, 0));
}

TEST_F(RoomTables, MovingThePlayerDropsHeldMessagesAndStartsTheGameClient) {
  Enter();
  Deliver(2, 101, UserStatus(kMe, 5, 1, 2));
  ASSERT_EQ(room().views.size(), 1u);
  Deliver(100, 51, Bytes{1, 2, 3});  // the view is still loading: held for table 5 chair 1
  EXPECT_EQ(room().GetQueuedTable(), 5);
  EXPECT_EQ(room().GetQueuedChair(), 1);
  Deliver(2, 101, UserStatus(kMe, 7, 2, 2));
  EXPECT_EQ(room().GetQueuedTable(), 0xFFFF);
  // The loading view is kept for the new place; it starts with nothing held.
  EXPECT_EQ(room().views.size(), 1u);
  room().view()->StartGameViewSuccess(&room(), room().view());
  for (const std::string& e : room().view()->events) EXPECT_NE(e.rfind("game", 0), 0u) << e;
  EXPECT_EQ(room().GetFrameGameInfo().table_id, 7);
  EXPECT_EQ(room().GetFrameGameInfo().chair_id, 2);
  // A status change at the same place does not start the client again.
  const std::size_t sent_before = Sent().size();
  Deliver(2, 101, UserStatus(kMe, 7, 2, 3));
  EXPECT_EQ(Commands(Sent()), std::vector<std::string>{});
  EXPECT_GE(sent_before, 1u);
  EXPECT_EQ(room().views.size(), 1u);
  EXPECT_EQ(room().view()->events.back(), "status 1001 3");
}

TEST_F(RoomTables, UsersJoiningAndLeavingThePlayersTable) {
  Enter();
  SeatAndStartView(5, 1);
  RecordingView& view = *room().view();
  Deliver(2, 100, UserEnter(Seated(2002, 0xFFFF, 0xFFFF, 1)));
  view.events.clear();
  Deliver(2, 101, UserStatus(2002, 5, 3, 2));
  EXPECT_EQ(view.events, (std::vector<std::string>{"enter 2002 3", "status 2002 2"}));
  EXPECT_EQ(room().table_user(3)->user_id, 2002u);
  view.events.clear();
  // Leaving the room from the player's table removes the user from the view.
  Deliver(2, 101, UserStatus(2002, 0xFFFF, 0xFFFF, 0));
  EXPECT_EQ(view.events, (std::vector<std::string>{"leave 2002 3"}));
  EXPECT_EQ(room().table_user(3), nullptr);
  // Someone sitting down at another table is not the view's business.
  Deliver(2, 100, UserEnter(Seated(2003, 0xFFFF, 0xFFFF, 1)));
  view.events.clear();
  Deliver(2, 101, UserStatus(2003, 6, 0, 2));
  EXPECT_TRUE(view.events.empty());
}

TEST_F(RoomTables, ThePlayerStandingUpInAnOrdinaryRoomEndsTheRoomAfterThePoll) {
  Enter(2);
  SeatAndStartView(5, 1);
  Deliver(2, 101, UserStatus(kMe, 0xFFFF, 0xFFFF, 1));
  EXPECT_EQ(room().pops, 1);
  EXPECT_FALSE(room().teardown_in_read);
  EXPECT_EQ(room().table_user(1), nullptr);
  EXPECT_NE(room().GetRoomSocket(), nullptr);  // left open until the scene goes
}

TEST_F(RoomTables, ThePlayerStandingUpInAMatchRoomOnlyResetsTheView) {
  Enter(256);
  SeatAndStartView(5, 1);
  Deliver(2, 101, UserStatus(kMe, 0xFFFF, 0xFFFF, 1));
  EXPECT_EQ(room().pops, 0);
  EXPECT_EQ(room().table_user(1), nullptr);
}

}  // namespace
}  // namespace roomtest
