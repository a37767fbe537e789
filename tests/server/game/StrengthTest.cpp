// What each strength of computer player chooses, and that it chooses only from
// what its chair can see.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "FakeTable.h"
#include "rules/HandTables.h"
#include "server/game/Bot.h"

namespace mjtest {
namespace {

namespace bot = mjserver::game::bot;
using bot::Strength;
using mjrules::KindOf;
using mjrules::Shanten;
using mjserver::game::MahjongTable;
using mjserver::game::Phase;

uint8_t T(const char* one) {
  return Tiles(one)[0];
}

bot::View ViewOf(const std::string& hand, const std::string& seen_extra = "") {
  bot::View v;
  v.hand = CountsOf(hand);
  v.seen = v.hand;
  for (uint8_t t : Tiles(seen_extra)) ++v.seen[KindOf(t)];
  return v;
}

// A table of four computer players of mixed strengths, stopped before every move: at
// each, the tiles hidden from the chair on the move are exchanged among themselves,
// and its move stays the same.
TEST(ServerStrength, ChoicesDependOnlyOnWhatTheChairSees) {
  mjrules::WarmUpHandTables();
  FakeSink sink;
  sink.SeatPeople(0);
  mjserver::TableGameOptions o;
  o.computer_think_ms = 100;
  o.seed = 1717;
  o.computer_strength = {0, 1, 2, 1};
  MahjongTable table(sink, o);
  for (int c = 0; c < 4; ++c) table.OnSit(c, 0);
  int checked = 0, claims = 0;
  for (int64_t now = 0; table.RoundsPlayed() < 6; now += 50) {
    table.Tick(now);
    if (table.phase() == Phase::kIdle) continue;
    for (int c = 0; c < 4; ++c) {
      const bool due = table.phase() == Phase::kClaims ? table.Offer(c) != 0 : c == table.Turn();
      if (!due) continue;
      const auto want = table.DecideFor(c);
      for (uint64_t seed = 1; seed <= 3; ++seed) {
        MahjongTable other(table);
        other.ShuffleHiddenTiles(c, seed * 7 + static_cast<uint64_t>(now));
        const auto got = other.DecideFor(c);
        ASSERT_EQ(got.action, want.action) << "chair " << c << " at " << now;
        ASSERT_EQ(got.tile, want.tile) << "chair " << c << " at " << now;
        ASSERT_EQ(got.index, want.index) << "chair " << c << " at " << now;
      }
      ++checked;
      claims += table.phase() == Phase::kClaims;
    }
  }
  EXPECT_GT(checked, 200);
  EXPECT_GT(claims, 20);
}

TEST(ServerStrength, TheShuffleMovesHiddenTilesOnly) {
  mjrules::WarmUpHandTables();
  FakeSink sink;
  sink.SeatPeople(0);
  mjserver::TableGameOptions o;
  o.computer_think_ms = 100;
  o.seed = 5;
  MahjongTable table(sink, o);
  for (int c = 0; c < 4; ++c) table.OnSit(c, 0);
  for (int64_t now = 0; now < 2000; now += 50) table.Tick(now);
  ASSERT_TRUE(table.Playing());
  MahjongTable other(table);
  other.ShuffleHiddenTiles(2, 99);
  EXPECT_EQ(other.Hand(2), table.Hand(2));
  bool moved = false;
  for (int c : {0, 1, 3}) {
    EXPECT_EQ(mjrules::TileCount(other.Hand(c)), mjrules::TileCount(table.Hand(c)));
    moved = moved || other.Hand(c) != table.Hand(c);
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(other.wall().Remaining(), table.wall().Remaining());
  EXPECT_EQ(other.ViewFor(2).seen, table.ViewFor(2).seen);
}

TEST(ServerStrength, NamesOfTheStrengths) {
  EXPECT_EQ(bot::StrengthFromName("初级"), Strength::kBeginner);
  EXPECT_EQ(bot::StrengthFromName("中级"), Strength::kIntermediate);
  EXPECT_EQ(bot::StrengthFromName("高级"), Strength::kExpert);
  EXPECT_FALSE(bot::StrengthFromName("大师").has_value());
}

// The beginner lets a third of its claims go and, on a discard, looks no further
// than the distance to winning: any tile that keeps it as close, by chance.
TEST(ServerStrength, BeginnerMissesAThirdOfItsClaimsAndDiscardsByDistanceOnly) {
  mjrules::WarmUpHandTables();
  bot::View peng = ViewOf("11z123m456p78s1359m");
  bot::View chi = ViewOf("45m123p456p789s11z");
  int pengs = 0, chis = 0;
  for (uint32_t roll = 0; roll < 300; ++roll) {
    peng.roll = chi.roll = roll;
    pengs += bot::WantsPeng(peng, KindOf(T("1z")), Strength::kBeginner);
    chis += bot::ChooseChi(chi, KindOf(T("6m")), 0x4, Strength::kBeginner) != 0;
    EXPECT_TRUE(bot::WantsPeng(peng, KindOf(T("1z")), Strength::kIntermediate));
  }
  EXPECT_EQ(pengs, 200);
  EXPECT_EQ(chis, 200);

  // Several tiles keep the hand one away (1z and 9p alone, 4m or 1m of 1234m): 中级
  // throws the honour, the beginner any of them.
  bot::View v = ViewOf("123m456p789s11s4m9p1z");
  const int best = bot::BestDiscardShanten(v.hand, 0);
  std::set<uint8_t> thrown, closest;
  for (int k = 0; k < 34; ++k) {
    mjrules::Counts h = v.hand;
    if (h[k] > 0 && (--h[k], Shanten(h, 0) == best)) closest.insert(mjrules::CodeOf(k));
  }
  ASSERT_GE(closest.size(), 3u);
  for (uint32_t roll = 0; roll < 60; ++roll) {
    v.roll = roll;
    const uint8_t t = bot::ChooseDiscard(v, Strength::kBeginner);
    mjrules::Counts h = v.hand;
    --h[KindOf(t)];
    ASSERT_EQ(Shanten(h, 0), best);
    thrown.insert(t);
  }
  EXPECT_EQ(thrown, closest);
  EXPECT_EQ(bot::ChooseDiscard(v, Strength::kIntermediate), T("1z"));
  // The reference player breaks ties the same way every time: honours first.
  EXPECT_EQ(bot::ChooseDiscard(v, Strength::kReference), T("1z"));
}

// The expert claims only what brings the hand closer; 中级 also what keeps it as close.
TEST(ServerStrength, ExpertClaimsOnlyWhatBringsTheHandCloser) {
  mjrules::WarmUpHandTables();
  // Tenpai on two pairs; the peng keeps it tenpai but no closer.
  const bot::View v = ViewOf("55m33z123p456p789s");
  EXPECT_TRUE(bot::WantsPeng(v, KindOf(T("5m")), Strength::kIntermediate));
  EXPECT_FALSE(bot::WantsPeng(v, KindOf(T("5m")), Strength::kExpert));
  // One away: the chi makes it tenpai, so both take it.
  const bot::View w = ViewOf("45m123p456p78s11z9m");
  EXPECT_EQ(bot::ChooseChi(w, KindOf(T("6m")), 0x4, Strength::kIntermediate), 0x4u);
  EXPECT_EQ(bot::ChooseChi(w, KindOf(T("6m")), 0x4, Strength::kExpert), 0x4u);
}

// On the next chair's discard a claim skips two opponents' draws: the expert then also
// takes a peng that keeps the hand as close, if it keeps as many improvers. Tenpai on
// 5m and 3z (four tiles), the peng of 5m leaves it tenpai on 1p and 4p (six).
TEST(ServerStrength, ExpertPengsOnTheNextChairsDiscardWhenItKeepsTheDistance) {
  mjrules::WarmUpHandTables();
  bot::View v = ViewOf("55m33z123p456p789s");
  v.me = 2;
  for (int from : {3, 0, 1, -1}) {
    v.from = from;
    EXPECT_EQ(bot::WantsPeng(v, KindOf(T("5m")), Strength::kExpert), from == 3) << from;
    EXPECT_TRUE(bot::WantsPeng(v, KindOf(T("5m")), Strength::kIntermediate)) << from;
  }
  // Not when it leaves fewer improvers: tenpai on 1m-4m-7m, the peng of 9s from the
  // next chair keeps it tenpai on fewer tiles.
  bot::View w = ViewOf("23456m99s123p456p");
  w.me = 2;
  w.from = 3;
  ASSERT_EQ(Shanten(w.hand, 0), 0);
  EXPECT_FALSE(bot::WantsPeng(w, KindOf(T("9s")), Strength::kExpert));
  EXPECT_TRUE(bot::WantsPeng(w, KindOf(T("9s")), Strength::kIntermediate));
}

// The expert looks a tile further than the improvers: 中级 lets 8m go, keeping the
// most tiles that bring the hand tenpai; the expert lets 9s go, fewer of those, but
// the tenpai they bring waits wider. (No pair in hand: every draw counts once.)
TEST(ServerStrength, ExpertLooksTwoTilesAhead) {
  mjrules::WarmUpHandTables();
  const bot::View v = ViewOf("5678m123456p2389s");
  ASSERT_EQ(bot::BestDiscardShanten(v.hand, 0), 1);
  // Improvers after each discard, and, over every improving draw, the improvers left
  // after its best discard (weighted by the copies unseen): by brute force.
  const auto after = [&](uint8_t t) {
    mjrules::Counts h = v.hand;
    --h[KindOf(t)];
    return h;
  };
  const auto two_steps = [&](const mjrules::Counts& h) {
    int total = 0;
    const int base = Shanten(h, 0);
    for (int k = 0; k < 34; ++k) {
      const int left = 4 - v.seen[k];
      mjrules::Counts d = h;
      if (left <= 0 || ++d[k] > 4 || Shanten(d, 0) >= base) continue;
      mjrules::Counts seen = v.seen;
      ++seen[k];
      int best = 0;
      for (int x = 0; x < 34; ++x) {
        if (d[x] == 0) continue;
        mjrules::Counts e = d;
        --e[x];
        if (Shanten(e, 0) == base - 1) best = std::max(best, bot::Improvers(e, 0, seen));
      }
      total += left * best;
    }
    return total;
  };
  EXPECT_EQ(bot::ChooseDiscard(v, Strength::kIntermediate), T("8m"));
  EXPECT_EQ(bot::ChooseDiscard(v, Strength::kExpert), T("9s"));
  EXPECT_GT(bot::Improvers(after(T("8m")), 0, v.seen), bot::Improvers(after(T("9s")), 0, v.seen));
  EXPECT_GT(two_steps(after(T("9s"))), two_steps(after(T("8m"))));
  // The one that looks furthest over every discard is the expert's.
  for (int k = 0; k < 34; ++k)
    if (v.hand[k] > 0 && Shanten(after(mjrules::CodeOf(k)), 0) == 1)
      EXPECT_GE(two_steps(after(T("9s"))), two_steps(after(mjrules::CodeOf(k)))) << k;
}

// Ready on a single tile either way: 中级 keeps the wait with more tiles unseen (5m,
// three left), the expert the honour everyone lets go (1z, two left).
TEST(ServerStrength, ExpertWaitsOnTheTilesOthersLetGo) {
  mjrules::WarmUpHandTables();
  const bot::View v = ViewOf("123m456p789s234s5m1z", "1z");
  ASSERT_EQ(bot::BestDiscardShanten(v.hand, 0), 0);
  EXPECT_EQ(bot::ChooseDiscard(v, Strength::kIntermediate), T("1z"));
  EXPECT_EQ(bot::ChooseDiscard(v, Strength::kExpert), T("5m"));
  // With the honour's last copies out of reach it takes the live wait.
  const bot::View w = ViewOf("123m456p789s234s5m1z", "1z1z");
  EXPECT_EQ(bot::ChooseDiscard(w, Strength::kExpert), T("1z"));
}

// An opponent with three open melds is close to winning. Two tiles from winning, the
// expert keeps back the tile that may complete that player's wait (3p, with every
// neighbour unseen) and lets go the one no wait can use as much (9m); 中级 plays on.
TEST(ServerStrength, ExpertDefendsAgainstThreeOpenMelds) {
  mjrules::WarmUpHandTables();
  bot::View v = ViewOf("234m789m9m3p346789s", "111z222z333z");
  v.me = 0;
  v.open_melds[1] = 3;
  v.wall_left = 50;
  ASSERT_EQ(bot::BestDiscardShanten(v.hand, 0), 1);
  EXPECT_EQ(bot::ChooseDiscard(v, Strength::kIntermediate), T("3p"));
  EXPECT_EQ(bot::ChooseDiscard(v, Strength::kExpert), T("9m"));
  EXPECT_GT(bot::Danger(v, KindOf(T("3p"))), bot::Danger(v, KindOf(T("9m"))));
  // With nobody close, the expert plays like 中级 here.
  v.open_melds[1] = 1;
  EXPECT_EQ(bot::Danger(v, KindOf(T("3p"))), 0);
  EXPECT_EQ(bot::ChooseDiscard(v, Strength::kExpert), T("3p"));
  // Tenpai it does not defend: it goes for the win.
  bot::View t = ViewOf("123m456m789m45p11s9s", "111z222z333z");
  t.open_melds[1] = 3;
  EXPECT_EQ(bot::ChooseDiscard(t, Strength::kExpert), T("9s"));
}

}  // namespace
}  // namespace mjtest
