// The hints on fixed hands, held against a brute-force search over every discard with
// the straightforward shanten of tests/rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/table/TableHints.h"
#include "rules/HandTables.h"
#include "tests/rules/HandReference.h"

namespace tabletest {
namespace {

using mjrules::Counts;

// "123m456p" style: digits, then their suit (m p s z).
std::vector<std::uint8_t> Codes(const std::string& text) {
  // Digits are held back until their suit letter arrives and then written out together: "45p"
  // becomes 0x24, 0x25. Digits with no letter after them are dropped.
  std::vector<std::uint8_t> out, digits;
  for (char ch : text) {
    if (ch >= '1' && ch <= '9') {
      digits.push_back(static_cast<std::uint8_t>(ch - '0'));
      continue;
    }
    // The last branch takes every other character as z, so a mistyped suit turns into honours
    // without an error.
    const int suit = ch == 'm' ? 1 : ch == 'p' ? 2 : ch == 's' ? 3 : 4;
    for (std::uint8_t r : digits) out.push_back(static_cast<std::uint8_t>(suit * 16 + r));
    digits.clear();
  }
  return out;
}

// One test position: the tiles in hand, the tiles seen elsewhere and the number of melds laid
// down.
struct Position {
  const char* name;
  const char* hand;
  const char* discards;  // chair 0's discard row: what the player has seen besides the hand
  int melds;             // own melds, pengs of 1z.. shown (their tiles are seen too)
};

TableData Table(const Position& p, int me) {
  TableData d;
  const auto hand = Codes(p.hand);
  d.hand_counts[me] = static_cast<std::uint8_t>(hand.size());
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  if (!hand.empty()) std::memcpy(d.hands[me], hand.data(), hand.size());
  const auto seen = Codes(p.discards);
  d.discard_counts[0] = static_cast<std::uint8_t>(seen.size());
  if (!seen.empty()) std::memcpy(d.discards[0], seen.data(), seen.size());
  d.meld_counts[me] = static_cast<std::uint8_t>(p.melds);
  for (int j = 0; j < p.melds; ++j) {
    d.melds[me][j].type = 4;
    d.melds[me][j].tile_count = 3;
    // Meld j is three copies of one honour: 0x41 for the first, 0x42 for the second.
    for (int i = 0; i < 3; ++i) d.melds[me][j].tiles[i] = static_cast<std::uint8_t>(0x41 + j);
  }
  return d;
}

struct Brute {
  // Both start values are worse than any real result, so the first discard tried is always taken.
  int shanten = 99, improvers = -1;
  std::vector<int> best;  // every discard kind reaching both
};
// Unseen counts from the visible tiles; the shanten of every discard and of every draw.
Brute Search(const Counts& hand, int melds, const Counts& seen) {
  Brute b;
  for (int k = 0; k < 34; ++k) {
    if (!hand[k]) continue;
    Counts h = hand;
    --h[k];
    const int s = mjrules::reference::Shanten(h, melds);
    int imp = 0;
    for (int t = 0; t < 34; ++t) {
      // A kind held four times has no fifth copy to draw.
      if (h[t] >= 4) continue;
      Counts g = h;
      ++g[t];
      // A draw counts when it lowers the shanten, with as many tiles as are still unseen: three
      // seen leave one.
      if (mjrules::reference::Shanten(g, melds) < s) imp += 4 - seen[t];
    }
    // Lower shanten wins, and more improving tiles break a tie. A better discard empties the list,
    // and the next check then adds the discard itself, as it does for later equals.
    if (s < b.shanten || (s == b.shanten && imp > b.improvers)) {
      b = Brute{s, imp, {}};
    }
    if (s == b.shanten && imp == b.improvers) b.best.push_back(k);
  }
  return b;
}

TEST(TableHints, TheMarkedDiscardAndTheWaitsMatchABruteForceSearch) {
  mjrules::WarmUpHandTables();
  const Position cases[] = {
      {"loose honour", "123m456p789s11s4m9p1z", "", 0},
      {"two-sided or closed wait: unseen tiles decide", "123m456p789s11s4m6m7m", "3m3m3m5m", 0},
      {"tenpai after the discard, waits counted", "234m567p11s345s67s9m", "5s8s8s", 0},
      {"seven pairs", "1122m3344p5566s7z1s", "", 0},
      {"with melds laid down", "123m45p99s6z", "3p6p6p", 2},
      {"far from winning", "147m258p369s12345z", "", 0},
  };
  const int me = 2;
  for (const Position& p : cases) {
    SCOPED_TRACE(p.name);
    const TableData d = Table(p, me);
    const TableHint h = ComputeTableHint(d, me);
    ASSERT_TRUE(h.ready);
    Counts hand{}, seen{};
    for (std::uint8_t c : Codes(p.hand)) ++hand[mjrules::KindOf(c)];
    // The player sees the own hand, so its tiles count as seen, including the one about to be
    // discarded.
    seen = hand;
    for (std::uint8_t c : Codes(p.discards)) ++seen[mjrules::KindOf(c)];
    // Kind 27 is the first honour, after three suits of nine. These are the same tiles that Table
    // lays down as melds.
    for (int j = 0; j < p.melds; ++j) seen[27 + j] += 3;
    const Brute b = Search(hand, p.melds, seen);
    ASSERT_NE(h.discard, kTileNone);
    EXPECT_EQ(h.shanten, b.shanten);
    EXPECT_EQ(h.improvers, b.improvers);
    // Several discards can be equally good, so the marked one need only be among them. In the
    // second case, throwing 1m leaves 234m 67m and throwing 4m leaves 123m 67m. Both wait for 5m
    // (three unseen) and 8m (four), 7 tiles in all.
    bool among = false;
    for (int k : b.best) among = among || mjrules::CodeOf(k) == h.discard;
    EXPECT_TRUE(among) << "marked " << int(h.discard);
    // Waits: exactly when the discard leaves the hand one tile from winning.
    Counts after = hand;
    --after[mjrules::KindOf(h.discard)];
    std::vector<std::pair<int, int>> waits;
    // With any other shanten the loop does not run, and the hint must then list no waits.
    for (int t = 0; b.shanten == 0 && t < 34; ++t) {
      if (after[t] >= 4) continue;
      Counts g = after;
      ++g[t];
      if (mjrules::reference::IsWinningHand(g, p.melds))
        waits.emplace_back(mjrules::CodeOf(t), 4 - seen[t]);
    }
    ASSERT_EQ(h.wait_count, static_cast<int>(waits.size()));
    // The search runs through the kinds in ascending order, so the hint must list its waits in
    // that order too.
    for (int i = 0; i < h.wait_count; ++i) {
      EXPECT_EQ(h.waits[i], waits[i].first);
      EXPECT_EQ(h.wait_left[i], waits[i].second);
    }
  }
}

TEST(TableHints, AWaitingHandShowsItsWaitsAndNoDiscard) {
  mjrules::WarmUpHandTables();
  // 45p waits 3p (one left: three seen) and 6p (four left).
  const TableData d = Table({"", "123m456m789m45p11s", "3p3p3p", 0}, 1);
  const TableHint h = ComputeTableHint(d, 1);
  EXPECT_EQ(h.discard, kTileNone);
  EXPECT_EQ(h.shanten, 0);
  ASSERT_EQ(h.wait_count, 2);
  EXPECT_EQ(h.waits[0], 0x23);
  EXPECT_EQ(h.wait_left[0], 1);
  EXPECT_EQ(h.waits[1], 0x26);
  EXPECT_EQ(h.wait_left[1], 4);
  // One 3p and four 6p: for a waiting hand the improving tiles are the winning ones.
  EXPECT_EQ(h.improvers, 5);
  // Chairs run from 0 to 3; for a number beyond them the result is not ready.
  EXPECT_FALSE(ComputeTableHint(d, 4).ready);
}

TEST(TableHints, AClaimSaysWhetherItBringsTheHandCloser) {
  mjrules::WarmUpHandTables();
  struct Case {
    const char* name;
    const char* hand;
    std::uint32_t action;
    std::uint8_t tile;
    // 1 when the claim brings the hand closer, -1 when it sets it back, and 0 when nothing changes
    // or the claim cannot be made.
    int want;
  };
  // In the first case 6m completes 45m. With 9m thrown, 123p 456p 11z and the waiting 78s remain,
  // so a hand one step from waiting now waits. In the third case the hand waits with six pairs,
  // and the peng takes one of them away.
  const Case cases[] = {
      {"chi to tenpai", "45m123p456p78s11z9m", ACTION_CHI_HIGH, 0x16, 1},
      {"peng that keeps tenpai", "55m33z123p456p789s", ACTION_PENG, 0x15, 0},
      {"peng that breaks seven pairs", "1122m3344p5566s7z", ACTION_PENG, 0x11, -1},
      {"a win", "45m123p456p789s11z", ACTION_HU, 0x16, 1},
      {"a chi the hand cannot make", "45m123p456p789s11z", ACTION_CHI_LOW, 0x16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableData d = Table({"", c.hand, "", 0}, 0);
    EXPECT_EQ(ClaimHint(d, 0, c.action, c.tile), c.want);
  }
}

}  // namespace
}  // namespace tabletest
