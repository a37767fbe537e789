// A server on 0.0.0.0 serves players who reach it at different addresses of the
// machine: each one's server list names the address that player came in by, and
// two such players sit at one table and see each other's discards. It runs in a
// network namespace of its own (as root), where the fixed ports meet no other test.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "common/ChildProcess.h"
#include "server/room/TableGame.h"
#include "tests/server/ServerFixture.h"

namespace mjtest {
namespace {

const char* const kAddresses[2] = {"10.77.0.1", "10.77.0.2"};

// The room addresses of the logon's server list (main 2, sub 103, 116 bytes a room).
std::vector<std::string> RoomAddresses(const std::vector<Packet>& seen) {
  std::vector<std::string> out;
  for (const Packet& p : seen) {
    if (!p.Is(2, 103)) continue;
    for (size_t at = 0; at + 116 <= p.payload.size(); at += 116) {
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, p.payload.data() + at + 12, text, sizeof text);
      out.push_back(text);
    }
  }
  return out;
}

TEST(ServerLan, TwoPlayersAtTwoAddressesShareATable) {
  if (geteuid() != 0) GTEST_SKIP() << "a network namespace of its own needs root";
  if (FindProgram("ip").empty()) GTEST_SKIP() << "no ip (iproute2)";
  if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "unshare(CLONE_NEWNET): " << strerror(errno);
  ASSERT_EQ(std::system("ip link set lo up && ip addr add 10.77.0.1/32 dev lo && "
                        "ip addr add 10.77.0.2/32 dev lo"),
            0);

  TempDir dir;
  mjserver::ServerOptions o = TestOptions(dir);
  o.address = "0.0.0.0";
  o.game_factory = {};  // the real game
  o.game_seed = 4242;
  o.computer_wait_ms = 2000;  // the second player sits before the computer players come
  mjserver::PlatformServer server(o);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;

  const uint16_t port = mjserver::DefaultRooms().at(0).port;
  TestClient login[2], room[2];
  Logon who[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(login[i].Connect(kAddresses[i], 9005));
    ASSERT_TRUE(login[i].Send(
        1, 3, Registration("Lan" + std::to_string(i), "5f4dcc3b5aa765d61d8327deb882cf99", 1)));
    auto first = login[i].WaitFor(1, 100);
    ASSERT_TRUE(first);
    who[i].user_id = first->U32(8);
    for (size_t at = 324; at + 4 <= first->payload.size();) {
      const uint16_t size = first->U16(at), type = first->U16(at + 2);
      if (type == 4) who[i].token = first->Text(at + 4, size);
      at += 4 + size;
    }
    std::vector<Packet> seen;
    ASSERT_TRUE(login[i].WaitFor(1, 102, &seen));
    const std::vector<std::string> rooms = RoomAddresses(seen);
    ASSERT_FALSE(rooms.empty());
    for (const std::string& a : rooms) EXPECT_EQ(a, kAddresses[i]) << "player " << i;
    // The room at the address from the list.
    ASSERT_TRUE(room[i].Connect(rooms[0], port));
    ASSERT_TRUE(room[i].Send(1, 2, RoomLogon(who[i].user_id, who[i].token)));
    ASSERT_TRUE(room[i].WaitFor(1, 102));
  }

  // The first sits anywhere; the second takes the next chair of that table.
  int table = -1, chair[2] = {-1, -1};
  ASSERT_TRUE(room[0].Send(2, 1, SeatRequest(0xFFFF, 0xFFFF)));
  while (chair[0] < 0) {
    auto p = room[0].WaitFor(2, 101);
    ASSERT_TRUE(p);
    if (p->U32(0) == who[0].user_id && p->U8(8) == 2) table = p->U16(4), chair[0] = p->U16(6);
  }
  const uint16_t next = static_cast<uint16_t>((chair[0] + 1) % 4);
  ASSERT_TRUE(room[1].Send(2, 1, SeatRequest(static_cast<uint16_t>(table), next)));
  while (chair[1] < 0) {
    auto p = room[1].WaitFor(2, 101);
    ASSERT_TRUE(p);
    if (p->U32(0) == who[1].user_id && p->U8(8) == 2) chair[1] = p->U16(6);
  }
  ASSERT_EQ(chair[1], next);

  // Both play like a trusteed client until each has seen the other's discard.
  std::atomic<int> done{0};
  bool saw_other[2] = {false, false};
  auto play = [&](int i) {
    const uint8_t zero[1] = {0};
    room[i].Send(101, 1, zero);
    room[i].Send(101, 2);
    std::vector<uint8_t> hand;
    uint8_t back0 = 0;
    bool counted = false;
    auto action = [&](uint32_t what, uint8_t tile) {
      const uint8_t a[8] = {static_cast<uint8_t>(what), static_cast<uint8_t>(what >> 8), 0, 0,
                            tile};
      room[i].Send(100, 52, a);
    };
    while (done < 2) {
      auto p = room[i].Receive(30000);
      if (!p) return;
      if (p->main != 100) continue;
      const auto& d = p->payload;
      if (p->sub == 43 && d.size() >= 18) {
        hand.assign(d.begin() + 4, d.begin() + 4 + std::min<int>(d[chair[i]], 14));
      } else if (p->sub == 55 && !d.empty()) {
        back0 = d[0];
      } else if (p->sub == 51 && d.size() >= 2) {
        if (d[0] == chair[1 - i]) saw_other[i] = true;
      } else if (p->sub == 2) {
        room[i].Send(101, 2);  // a round ended early: ready for the next
      } else if (p->sub == 50 && d.size() >= 8) {
        const uint32_t offer = p->U32(4);
        if (offer & 0x100) {
          action(0x100, 0);
        } else if (offer == 0x080) {
          action(0x080, back0);
        } else if (d[0] && !hand.empty()) {
          const uint8_t tile[1] = {hand.back()};
          room[i].Send(100, 51, tile);
        } else if (offer != 0) {
          action(0, 0);
        }
      }
      if (saw_other[i] && !counted) counted = true, ++done;
    }
  };
  std::thread a(play, 0), b(play, 1);
  a.join();
  b.join();
  EXPECT_TRUE(saw_other[0]);
  EXPECT_TRUE(saw_other[1]);
  server.Stop();
}

}  // namespace
}  // namespace mjtest
