// The computer player's choices.
#include <gtest/gtest.h>

#include <random>

#include "FakeTable.h"
#include "rules/HandTables.h"
#include "server/game/Bot.h"

namespace mjtest {
namespace {

namespace bot = mjserver::game::bot;
using mjrules::Counts;
using mjrules::KindOf;
using mjrules::Shanten;

bot::View ViewOf(const std::string& hand, int melds = 0, const std::string& seen_extra = "") {
  bot::View v;
  v.hand = CountsOf(hand);
  v.melds = melds;
  v.seen = v.hand;
  for (uint8_t t : Tiles(seen_extra)) ++v.seen[KindOf(t)];
  return v;
}

TEST(ServerBot, DiscardAlwaysReachesTheLowestShanten) {
  mjrules::WarmUpHandTables();
  std::mt19937_64 rng(4);
  for (int i = 0; i < 2000; ++i) {
    bot::View v;
    for (int n = 0; n < 14;) {
      const int k = static_cast<int>(rng() % 34);
      if (v.hand[k] < 4) ++v.hand[k], ++n;
    }
    v.seen = v.hand;
    const uint8_t t = bot::ChooseDiscard(v);
    ASSERT_GT(v.hand[KindOf(t)], 0);
    Counts after = v.hand;
    --after[KindOf(t)];
    ASSERT_EQ(Shanten(after, 0), bot::BestDiscardShanten(v.hand, 0));
  }
}

TEST(ServerBot, TieBreakKeepsTheTilesThatImproveMore) {
  mjrules::WarmUpHandTables();
  // An isolated honour goes before a tile that helps.
  EXPECT_EQ(bot::ChooseDiscard(ViewOf("123m456p12s789s55z1z")), Tiles("1z")[0]);
  // Among the lowest-shanten discards, the one leaving most unseen improvers wins,
  // and what the chair has seen counts.
  std::mt19937_64 rng(8);
  for (int i = 0; i < 500; ++i) {
    bot::View v;
    for (int n = 0; n < 14;) {
      const int k = static_cast<int>(rng() % 34);
      if (v.hand[k] < 4) ++v.hand[k], ++n;
    }
    v.seen = v.hand;
    for (int n = 0; n < 20; ++n) {
      const int k = static_cast<int>(rng() % 34);
      if (v.seen[k] < 4) ++v.seen[k];
    }
    const int best = bot::BestDiscardShanten(v.hand, 0);
    int most = -1;
    for (int k = 0; k < 34; ++k) {
      if (!v.hand[k]) continue;
      Counts h = v.hand;
      --h[k];
      if (Shanten(h, 0) == best) most = std::max(most, bot::Improvers(h, 0, v.seen));
    }
    Counts h = v.hand;
    --h[KindOf(bot::ChooseDiscard(v))];
    ASSERT_EQ(bot::Improvers(h, 0, v.seen), most) << i;
  }
}

TEST(ServerBot, ClaimsOnlyWhenTheHandIsNoWorse) {
  mjrules::WarmUpHandTables();
  // 55m is the pair of a tenpai hand: pengs would break the wait's pair... but
  // still tenpai after the peng and a discard, so it is taken.
  EXPECT_TRUE(bot::WantsPeng(ViewOf("55m123p456p789s13z"), KindOf(Tiles("5m")[0])));
  // A loose pair in a one-away hand: peng and discard keep it one away.
  EXPECT_TRUE(bot::WantsPeng(ViewOf("11z123m456p78s1359m"), KindOf(Tiles("1z")[0])));
  // Seven pairs one away: a peng would wreck it.
  EXPECT_FALSE(bot::WantsPeng(ViewOf("1122m3344p5566s7z"), KindOf(Tiles("1m")[0])));
  EXPECT_EQ(bot::ChooseChi(ViewOf("1122m3344p5566s7z"), KindOf(Tiles("3m")[0]), 0x4), 0u);
  EXPECT_EQ(bot::ChooseChi(ViewOf("45m123p456p789s11z"), KindOf(Tiles("6m")[0]), 0x4), 0x4u);
}

TEST(ServerBot, ReplacementPrefersTheWinningTile) {
  mjrules::WarmUpHandTables();
  const auto v = ViewOf("123m456p789s11z45m", 0);  // 13 tiles... minus one: wait 3m/6m
  ASSERT_EQ(Shanten(v.hand, 0), 0);
  EXPECT_EQ(bot::ChooseReplacement(v, Tiles("9p")[0], Tiles("6m")[0]), 1);
  EXPECT_EQ(bot::ChooseReplacement(v, Tiles("3m")[0], Tiles("9p")[0]), 0);
}

TEST(ServerBot, ComputerPlayersAlwaysTakeAWin) {
  FakeSink sink;
  sink.SeatPeople(0);
  mjserver::TableGameOptions o;
  o.computer_think_ms = 0;
  mjserver::game::MahjongTable t(sink, o);
  for (int c = 0; c < 4; ++c) t.OnSit(c, 0);
  // Chair 1 waits on 5m and the banker's first discard is its only loose tile.
  t.RigNextWall(RiggedWall({"111m999m111p99p1z 5m", "123p456p789p111s5m", "22z33z44z55z66z777z" , "2468m2468p2468s1s"},
                           "1z"));
  t.Tick(0);
  EXPECT_EQ(t.RoundsPlayed(), 1);
  EXPECT_EQ(t.LastResult().winner, 1);
  EXPECT_EQ(t.LastResult().payer, 0);
}

TEST(ServerBot, ThinkTimeDelaysEveryMove) {
  FakeSink sink;
  sink.SeatPeople(0);
  mjserver::TableGameOptions o;
  o.computer_think_ms = 1000;
  o.seed = 9;
  mjserver::game::MahjongTable t(sink, o);
  for (int c = 0; c < 4; ++c) t.OnSit(c, 0);
  t.Tick(999);
  EXPECT_FALSE(t.Playing());  // they get ready after the think time too
  t.Tick(1000);
  ASSERT_TRUE(t.Playing());
  const size_t before = sink.Count(51);
  t.Tick(1999);
  EXPECT_EQ(sink.Count(51), before);
  t.Tick(2000);
  EXPECT_EQ(sink.Count(51), before + 1);
}

}  // namespace
}  // namespace mjtest
