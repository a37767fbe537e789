// Whole rounds through the real room server on loopback: three computer
// players and a test client that plays like a trusteed client (wins when it
// can, passes on claims, discards its rightmost tile, keeps the first
// replacement tile), while a referee checks every game and frame message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "MessageChecker.h"
#include "server/room/TableGame.h"
#include "tests/server/ServerFixture.h"

namespace mjtest {
namespace {

std::vector<uint8_t> Action(uint32_t action, uint8_t tile) {
  return {static_cast<uint8_t>(action), static_cast<uint8_t>(action >> 8), 0, 0, tile, 0, 0, 0};
}

class ServerSocketRound : public ServerTest {
 protected:
  void SetUp() override {}
  // away_ms: how long the game waits before answering for a person who is away.
  void Start(int64_t away_ms) {
    auto o = TestOptions(dir_);
    o.game_factory = [away_ms](mjserver::TableSink& sink, const mjserver::TableGameOptions& opts) {
      mjserver::TableGameOptions mine = opts;
      mine.away_answer_ms = away_ms;
      return mjserver::MakeMahjongTable(sink, mine);
    };
    o.game_seed = 4242;
    StartServer(o);
  }
  // Logs on, sits anywhere and returns the chair.
  int Sit(TestClient& c, const Logon& who) {
    std::vector<Packet> seen;
    if (!EnterRoom(c, port_, who, &seen) || !c.Send(2, 1, SeatRequest(0xFFFF, 0xFFFF))) return -1;
    while (true) {
      auto p = c.WaitFor(2, 101);
      if (!p) return -1;
      if (p->U32(0) == who.user_id && p->U8(8) == 2) return p->U16(6);
    }
  }

  // Reads and answers until the game ends, or (stop_at_offer) until the first
  // offer, which is left unanswered. Every game and frame message is refereed.
  struct Play {
    explicit Play(int chair) : me(chair), referee(chair) {}
    int me;
    MessageChecker referee;
    std::vector<uint8_t> hand;
    uint8_t back0 = 0;
    bool started = false, ended = false;
    int moves = 0;
    std::vector<Packet> got;
  };
  void Run(TestClient& c, Play& play, bool stop_at_offer) {
    for (int n = 0; n < 20000 && !play.ended; ++n) {
      auto p = c.Receive();
      ASSERT_TRUE(p) << "the server went quiet";
      if (p->main != 100 && p->main != 101) continue;
      play.got.push_back(*p);
      ASSERT_TRUE(play.referee.Feed(p->main, p->sub, p->payload)) << play.referee.error();
      if (p->main != 100) continue;
      const auto& d = p->payload;
      switch (p->sub) {
        case 41:
          play.started = true;
          break;
        case 43:
          play.hand.assign(d.begin() + 4, d.begin() + 4 + d[play.me]);
          break;
        case 55:
          play.back0 = d[0];
          break;
        case 2:
          play.ended = true;
          break;
        case 50: {
          if (stop_at_offer) return;
          const uint32_t offer = p->U32(4);
          if (offer != 0 || d[0]) ++play.moves;
          if (offer & 0x100) {
            ASSERT_TRUE(c.Send(100, 52, Action(0x100, 0)));
          } else if (offer == 0x080) {
            ASSERT_TRUE(c.Send(100, 52, Action(0x080, play.back0)));
          } else if (d[0]) {
            ASSERT_FALSE(play.hand.empty());
            const uint8_t tile[1] = {play.hand.back()};
            ASSERT_TRUE(c.Send(100, 51, tile));
          } else if (offer != 0) {
            ASSERT_TRUE(c.Send(100, 52, Action(0, 0)));
          }
          break;
        }
        default:
          break;
      }
    }
  }

  const uint16_t port_ = mjserver::DefaultRooms().at(0).port;
  const uint8_t zero_[1] = {0};
};

TEST_F(ServerSocketRound, ARoundWithComputerPlayersOverSockets) {
  Start(0);
  const Logon who = Register("Sockets1");
  TestClient c;
  const int me = Sit(c, who);
  ASSERT_GE(me, 0);
  ASSERT_LT(me, 4);
  ASSERT_TRUE(c.Send(101, 1, zero_));
  ASSERT_TRUE(c.Send(101, 2));
  Play play(me);
  Run(c, play, false);
  EXPECT_TRUE(play.started);
  EXPECT_TRUE(play.ended);
  EXPECT_EQ(play.referee.rounds(), 1);
  // The operator sees how fast the moves were answered: only the person's moves
  // count, each at most once.
  const std::string turns = server_->Control("turns");
  unsigned long long n = 0;
  double p50 = -1, p99 = -1, longest = -1;
  ASSERT_EQ(std::sscanf(turns.c_str(), "ok %llu p50 %lf p99 %lf max %lf", &n, &p50, &p99, &longest),
            4)
      << turns;
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, static_cast<unsigned long long>(play.moves));
  EXPECT_LE(p50, p99);
  EXPECT_LE(p99, longest);
}

// The game waits for the away person (ten minutes here), so the round stands
// still at the offer the person left, and the reconnect finds it there.
TEST_F(ServerSocketRound, AReconnectMidRoundRebuildsTheTable) {
  Start(600000);
  const Logon who = Register("Sockets2");
  TestClient c;
  const int me = Sit(c, who);
  ASSERT_GE(me, 0);
  ASSERT_TRUE(c.Send(101, 1, zero_));
  ASSERT_TRUE(c.Send(101, 2));
  Play before(me);
  Run(c, before, true);
  ASSERT_TRUE(before.started);
  ASSERT_FALSE(before.ended);
  const Packet offer = before.got.back();
  ASSERT_TRUE(offer.Is(100, 50));
  c.Close();

  TestClient back;
  std::vector<Packet> seen;
  ASSERT_TRUE(EnterRoom(back, port_, who, &seen));
  ASSERT_TRUE(back.Send(101, 1, zero_));
  Play after(me);
  after.started = true;
  Run(back, after, false);
  ASSERT_TRUE(after.ended);
  // The rebuild: status and scene, then banker, wall, own hand, melds, discards, clock, offer.
  ASSERT_GE(after.got.size(), 10u);
  EXPECT_TRUE(after.got[0].Is(101, 100));
  EXPECT_EQ(after.got[0].payload, (std::vector<uint8_t>{100, 0}));
  EXPECT_TRUE(after.got[1].Is(101, 101));
  std::vector<uint16_t> subs;
  for (size_t i = 2; i < after.got.size() && !after.got[i].Is(100, 50); ++i)
    subs.push_back(after.got[i].sub);
  const std::vector<uint16_t> want_head = {56, 47, 42, 43, 45, 65};
  ASSERT_GE(subs.size(), want_head.size() + 1);
  EXPECT_EQ(std::vector<uint16_t>(subs.begin(), subs.begin() + 6), want_head);
  EXPECT_EQ(subs.back(), 6);  // the clock comes right before the offer
  // The same hand and the same offer as before the drop.
  size_t last_hand = 0;
  for (size_t i = 0; i < before.got.size(); ++i)
    if (before.got[i].Is(100, 43)) last_hand = i;
  EXPECT_EQ(after.got[5].payload, before.got[last_hand].payload);
  for (const Packet& p : after.got)
    if (p.Is(100, 50)) {
      EXPECT_EQ(p.payload, offer.payload);
      break;
    }
}

// The person's link is down while the round is played out for it: back within the
// seat's grace time, its view gets the free scene and then that round's end.
TEST_F(ServerSocketRound, ARoundThatEndedWhileAwayArrivesWithTheRebuild) {
  Start(0);
  const Logon who = Register("Sockets3");
  TestClient c;
  const int me = Sit(c, who);
  ASSERT_GE(me, 0);
  ASSERT_TRUE(c.Send(101, 1, zero_));
  ASSERT_TRUE(c.Send(101, 2));
  Play before(me);
  Run(c, before, true);
  ASSERT_TRUE(before.started);
  c.Close();

  // Answered for at once, the round ends within a few polls; the seat stays.
  TestClient back;
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    back.Close();
    std::vector<Packet> seen;
    ASSERT_TRUE(EnterRoom(back, port_, who, &seen));
    bool playing = true;
    for (const Packet& p : seen)
      if (p.Is(2, 101) && p.U32(0) == who.user_id) playing = p.U8(8) == 5;
    if (!playing) break;
  }
  ASSERT_TRUE(back.Send(101, 1, zero_));
  std::vector<Packet> got;
  while (got.empty() || !got.back().Is(100, 2)) {
    auto p = back.Receive(5000);
    ASSERT_TRUE(p) << "no round end after the rebuild";
    if (p->main == 100 || p->main == 101) got.push_back(*p);
  }
  ASSERT_GE(got.size(), 3u);
  EXPECT_TRUE(got[0].Is(101, 100));
  EXPECT_EQ(got[0].payload[0], 0);  // free
  EXPECT_TRUE(got[1].Is(101, 101));
  EXPECT_EQ(got.back().payload.size(), 168u);
}

}  // namespace
}  // namespace mjtest
