// A whole round through the real room server on loopback: three computer
// players and a test client that plays like a trusteed client (wins when it
// can, passes on claims, discards its rightmost tile, keeps the first
// replacement tile), while a referee checks every game and frame message.
#include <gtest/gtest.h>

#include "MessageChecker.h"
#include "server/room/TableGame.h"
#include "tests/server/ServerFixture.h"

namespace mjtest {
namespace {

class ServerSocketRound : public ServerTest {
 protected:
  void SetUp() override {
    auto o = TestOptions(dir_);
    o.game_factory = [](mjserver::TableSink& sink, const mjserver::TableGameOptions& opts) {
      return mjserver::MakeMahjongTable(sink, opts);
    };
    o.game_seed = 4242;
    StartServer(o);
  }
};

std::vector<uint8_t> Action(uint32_t action, uint8_t tile) {
  return {static_cast<uint8_t>(action), static_cast<uint8_t>(action >> 8), 0, 0, tile, 0, 0, 0};
}

TEST_F(ServerSocketRound, ARoundWithComputerPlayersOverSockets) {
  const Logon who = Register("Sockets1");
  TestClient c;
  std::vector<Packet> seen;
  const uint16_t port = mjserver::DefaultRooms().at(0).port;
  ASSERT_TRUE(EnterRoom(c, port, who, &seen));
  ASSERT_TRUE(c.Send(2, 1, SeatRequest(0xFFFF, 0xFFFF)));
  int me = -1;
  while (me < 0) {
    auto p = c.WaitFor(2, 101);
    ASSERT_TRUE(p);
    if (p->U32(0) == who.user_id && p->U8(8) == 2) me = p->U16(6);
  }
  ASSERT_LT(me, 4);
  const uint8_t zero[1] = {0};
  ASSERT_TRUE(c.Send(101, 1, zero));
  ASSERT_TRUE(c.Send(101, 2));

  MessageChecker referee(me);
  std::vector<uint8_t> hand;
  uint8_t back0 = 0;
  bool ended = false, started = false;
  for (int n = 0; n < 20000 && !ended; ++n) {
    auto p = c.Receive();
    ASSERT_TRUE(p) << "the server went quiet";
    if (p->main != 100 && p->main != 101) continue;
    ASSERT_TRUE(referee.Feed(p->main, p->sub, p->payload)) << referee.error();
    if (p->main != 100) continue;
    const auto& d = p->payload;
    switch (p->sub) {
      case 41: started = true; break;
      case 43: hand.assign(d.begin() + 4, d.begin() + 4 + d[me]); break;
      case 55: back0 = d[0]; break;
      case 2: ended = true; break;
      case 50: {
        const uint32_t offer = p->U32(4);
        if (offer & 0x100) {
          ASSERT_TRUE(c.Send(100, 52, Action(0x100, 0)));
        } else if (offer == 0x080) {
          ASSERT_TRUE(c.Send(100, 52, Action(0x080, back0)));
        } else if (d[0]) {
          ASSERT_FALSE(hand.empty());
          const uint8_t tile[1] = {hand.back()};
          ASSERT_TRUE(c.Send(100, 51, tile));
        } else if (offer != 0) {
          ASSERT_TRUE(c.Send(100, 52, Action(0, 0)));
        }
        break;
      }
      default: break;
    }
  }
  EXPECT_TRUE(started);
  EXPECT_TRUE(ended);
  EXPECT_EQ(referee.rounds(), 1);
}

}  // namespace
}  // namespace mjtest
