// Four computer players for a thousand rounds, every message refereed.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "FakeTable.h"
#include "MessageChecker.h"

namespace mjtest {
namespace {

// Feeds each chair's checker as packets arrive, so a fault names its moment.
class RefereedSink : public FakeSink {
 public:
  std::array<MessageChecker, 4> checkers{MessageChecker(0), MessageChecker(1), MessageChecker(2),
                                         MessageChecker(3)};
  std::map<uint32_t, int> actions;  // performed actions (sub 49) by kind
  int replacements = 0;              // two-tile choices offered (sub 55)
  void SendToChair(int chair, uint16_t m, uint16_t s, std::span<const uint8_t> p) override {
    ASSERT_GE(chair, 0);
    ASSERT_LT(chair, 4);
    replacements += s == 55;
    checkers[chair].Feed(m, s, {p.begin(), p.end()});
  }
  void SendToTable(uint16_t m, uint16_t s, std::span<const uint8_t> p) override {
    if (s == 49 && p.size() == 8) ++actions[p[4] | p[5] << 8];
    for (auto& c : checkers) c.Feed(m, s, {p.begin(), p.end()});
  }
};

TEST(ServerSelfPlay, AThousandRoundsOfComputerPlayersFollowTheRules) {
  RefereedSink sink;
  sink.SeatPeople(0);
  mjserver::TableGameOptions o;
  o.computer_think_ms = 0;
  o.seed = 20261222;
  mjserver::game::MahjongTable table(sink, o);
  for (int c = 0; c < 4; ++c) table.OnSit(c, 0);
  int64_t now = 0;
  while (table.RoundsPlayed() < 1000) {
    table.Tick(now += 10);
    for (auto& c : sink.checkers) ASSERT_EQ(c.error(), "") << "round " << table.RoundsPlayed();
  }
  EXPECT_EQ(table.Refusals(), 0);
  // The rounds went through every kind of claim and kong, so the referee saw them all.
  for (uint32_t a : {0x001u, 0x002u, 0x004u, 0x008u, 0x010u, 0x020u, 0x040u, 0x100u})
    EXPECT_GT(sink.actions[a], 0) << "action " << a;
  EXPECT_GT(sink.replacements, 0);
  for (auto& c : sink.checkers) EXPECT_EQ(c.rounds(), 1000);
  // Computer players that lower their shanten win most rounds.
  EXPECT_GT(sink.checkers[0].wins(), 500);
  int64_t total = 0;
  for (auto& s : sink.scores)
    for (int64_t v : s) total += v;
  EXPECT_EQ(total, 0);
}

// Two people who answer at random (often wrongly, sometimes not at all, now and
// then away) beside two computer players: the table refuses what is wrong and
// still never breaks a rule.
TEST(ServerSelfPlay, PeopleAnsweringAtRandomNeverBreakTheRules) {
  struct Sink : RefereedSink {
    std::array<std::vector<uint8_t>, 4> offer, hand;
    void SendToChair(int chair, uint16_t m, uint16_t s, std::span<const uint8_t> p) override {
      if (m == 100 && s == 50) offer[chair].assign(p.begin(), p.end());
      if (m == 100 && s == 43) hand[chair].assign(p.begin() + 4, p.begin() + 4 + p[chair]);
      RefereedSink::SendToChair(chair, m, s, p);
    }
  } sink;
  sink.SeatPeople(2);
  mjserver::TableGameOptions o;
  o.computer_think_ms = 0;
  o.away_answer_ms = 0;
  o.seed = 99;
  mjserver::game::MahjongTable table(sink, o);
  for (int c = 0; c < 4; ++c) table.OnSit(c, 0);
  std::mt19937 rng(5);
  int64_t now = 0;
  while (table.RoundsPlayed() < 200) {
    for (int c = 0; c < 2; ++c) {
      if (!table.Playing()) table.OnFrameMessage(c, 2, {}, now);
      const auto& off = sink.offer[c];
      const auto& h = sink.hand[c];
      switch (rng() % 8) {
        case 0:
        case 1:
          if (!h.empty()) {
            const uint8_t t = h[rng() % h.size()];
            table.OnGameMessage(c, 51, std::span<const uint8_t>(&t, 1), now);
          }
          break;
        case 2: {
          const uint8_t t = static_cast<uint8_t>(rng());
          table.OnGameMessage(c, 51, std::span<const uint8_t>(&t, 1), now);
          break;
        }
        case 3:
          if (off.size() == 16) {
            const uint32_t offered = off[4] | off[5] << 8;
            const uint32_t bit = offered ? offered & (~offered + 1) : 0;  // lowest offered bit
            const uint8_t tile = h.empty() ? 0 : h[rng() % h.size()];
            table.OnGameMessage(c, 52, ActionRecord(bit, rng() % 2 ? tile : off[8]), now);
          }
          break;
        case 4:
          table.OnGameMessage(c, 52, ActionRecord(1u << (rng() % 10), static_cast<uint8_t>(rng())), now);
          break;
        case 5:
          if (rng() % 4 == 0) table.OnDisconnect(c, now);
          else table.OnReconnect(c, now);
          break;
        default:
          break;  // no answer: the clock runs
      }
    }
    table.Tick(now += 1 + rng() % 4000);
    for (auto& c : sink.checkers) ASSERT_EQ(c.error(), "") << "round " << table.RoundsPlayed();
  }
  EXPECT_GT(table.Refusals(), 0);
  for (auto& c : sink.checkers) EXPECT_EQ(c.rounds(), 200);
}

// The referee itself catches the faults it is there for.
TEST(ServerSelfPlay, CheckerCatchesLeaksAndIllegalPlay) {
  MessageChecker c(1);
  ASSERT_TRUE(c.Feed(100, 41, {3, 4}));
  std::vector<uint8_t> combo(196, 0);
  combo[192] = 1;  // chair 0 has a concealed kong shown face up
  combo[0] = 6;
  combo[4] = 4;
  for (int i = 0; i < 4; ++i) combo[5 + i] = 0x11;
  EXPECT_FALSE(c.Feed(100, 45, combo));

  MessageChecker d(2);
  ASSERT_TRUE(d.Feed(100, 41, {3, 4}));
  std::vector<uint8_t> hand = {13, 13, 14, 13, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                               0x18, 0x19, 0x21, 0x22, 0x23, 0x24, 0x25};
  ASSERT_TRUE(d.Feed(100, 43, hand));
  EXPECT_FALSE(d.Feed(100, 50, std::vector<uint8_t>(16, 0)));  // no clock before the offer
  MessageChecker e(2);
  ASSERT_TRUE(e.Feed(100, 41, {3, 4}));
  ASSERT_TRUE(e.Feed(100, 43, hand));
  EXPECT_FALSE(e.Feed(100, 51, {2, 0x11}));  // discarded without an offer
}

}  // namespace
}  // namespace mjtest
