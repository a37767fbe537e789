// Four computer players for a thousand rounds, every message refereed.
#include <gtest/gtest.h>

#include <map>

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
