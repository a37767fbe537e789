// Every handler of the room, fed hostile sizes and bytes straight through OnSocketRead:
// nothing may read or write outside the record (run under AddressSanitizer) or crash.
#include <gtest/gtest.h>

#include <random>

#include "tests/room/RoomSessionFixture.h"

namespace roomtest {
namespace {

struct Command {
  std::uint16_t main, sub;
};

constexpr Command kCommands[] = {
    {1, 101}, {1, 102}, {1, 103}, {1, 104}, {2, 100}, {2, 101}, {2, 102}, {2, 103}, {2, 104},
    {2, 105}, {2, 106}, {2, 108}, {2, 200}, {2, 308}, {3, 100}, {4, 100}, {4, 101}, {7, 408},
    {8, 502}, {10, 100}, {10, 105}, {10, 106}, {11, 100}, {100, 51}, {101, 2}, {101, 100},
    {101, 101}, {101, 300}, {102, 1}, {999, 1},
};

// A room with a seated player and an active view, and no socket (sends go nowhere).
class HostileRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    g_GlobalUnits.user_id = kMe;
    g_GlobalUnits.current_server = nullptr;
    Feed(3, 100, RoomConfig(60, 256, 0, 1000));
    UserFields me;
    me.user_id = kMe;
    Feed(2, 100, UserEnter(me));
    Feed(2, 101, UserStatus(kMe, 5, 1, 2));
    ASSERT_NE(room_.view(), nullptr);
    room_.view()->StartGameViewSuccess(&room_, room_.view());
  }
  void Feed(std::uint16_t main, std::uint16_t sub, Bytes payload) {
    CMD_Command command{main, sub};
    room_.OnSocketRead(command, payload.empty() ? nullptr : payload.data(),
                       static_cast<std::uint16_t>(payload.size()));
  }
  TestRoom room_;
};

TEST_F(HostileRoom, RandomRecordsOfEverySizeAreRefusedOrHandledInBounds) {
  std::mt19937 rng(20261222);
  const std::size_t sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 15, 16, 23, 24, 43, 44, 47,
                               48, 87, 88, 127, 128, 147, 148, 149, 152, 255, 256, 832, 8176, 8192};
  for (int round = 0; round < 3; ++round) {
    for (const Command& c : kCommands) {
      for (std::size_t size : sizes) {
        Bytes payload(size);
        for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
        // Chairs, tables and counts that point far outside anything.
        if (size >= 8 && round == 1) std::fill(payload.begin(), payload.begin() + 8, 0xFF);
        Feed(c.main, c.sub, std::move(payload));
      }
    }
  }
  // Still a working room: the frame side holds at most four users, all in range.
  for (std::uint16_t chair = 0; chair < 4; ++chair) {
    if (tagUserData* u = room_.table_user(chair)) {
      EXPECT_EQ(u->chair_id, chair);
    }
  }
  EXPECT_EQ(room_.table_user(4), nullptr);
  EXPECT_EQ(room_.table_user(0xFFFF), nullptr);
}

TEST_F(HostileRoom, FrameSideRecordsFromTheViewAreRangeChecked) {
  // Table users with chairs and tables the frame side cannot place.
  for (std::uint16_t chair : {4, 100, 0xFFFF}) {
    UserFields u;
    u.user_id = 3000 + chair;
    u.table = 5;
    u.chair = chair;
    u.status = 2;
    tagUserData user;
    ASSERT_TRUE(ReadTableUserRecord(UserEnter(u), user));
    EXPECT_FALSE(room_.ActiveUserItem(&user)) << chair;
  }
  // Channel records shorter than their minimum are refused.
  EXPECT_FALSE(room_.SendProcessData(IPC_MAIN_SOCKET, IPC_SUB_SOCKET_RECV, "\x64\x00", 2));
  EXPECT_FALSE(room_.SendProcessData(IPC_MAIN_CONFIG, 1, Bytes(87).data(), 87));
  EXPECT_FALSE(room_.SendProcessData(IPC_MAIN_USER, IPC_SUB_USER_COME, Bytes(147).data(), 147));
  EXPECT_FALSE(room_.SendProcessData(IPC_MAIN_USER, IPC_SUB_USER_STATUS, Bytes(7).data(), 7));
  EXPECT_FALSE(room_.SendProcessData(IPC_MAIN_USER, IPC_SUB_USER_SCORE, Bytes(43).data(), 43));
  EXPECT_FALSE(room_.SendProcessData(IPC_MAIN_CONCTROL, IPC_SUB_JOIN_IN_GAME, Bytes(3).data(), 3));
}

}  // namespace
}  // namespace roomtest
