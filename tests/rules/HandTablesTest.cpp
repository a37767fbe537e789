// The tables against the straightforward forms, on fixed examples and on many
// random hands, plus the definition of tenpai itself (some tile completes it).
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "rules/HandTables.h"
#include "tests/rules/HandReference.h"

namespace mjrules {
namespace {

// "123m456p789s11z": digits then the suit letter (m, p, s numbered; z honours).
Counts Parse(const std::string& text) {
  Counts c{};
  std::string digits;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      digits += ch;
      continue;
    }
    const int base = ch == 'm' ? 0 : ch == 'p' ? 9 : ch == 's' ? 18 : 27;
    for (char d : digits) ++c[base + (d - '1')];
    digits.clear();
  }
  return c;
}

Counts RandomHand(std::mt19937_64& rng, int tiles, int kinds_limit = kKinds) {
  Counts c{};
  std::uniform_int_distribution<int> kind(0, kinds_limit - 1);
  for (int n = 0; n < tiles;) {
    const int k = kind(rng);
    if (c[k] < 4) ++c[k], ++n;
  }
  return c;
}

struct WinCase {
  const char* hand;
  int melds;
  bool win;
};

void PrintTo(const WinCase& w, std::ostream* os) {
  *os << w.hand << " with " << w.melds << " melds";
}

// The look-ups read the tables unchecked: every suite that uses them builds them first.
class WinCheck : public ::testing::TestWithParam<WinCase> {
 protected:
  static void SetUpTestSuite() { WarmUpHandTables(); }
};

class HandShanten : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WarmUpHandTables(); }
};

// Before any of the above in this process: not ready, and a debug build stops a
// look-up that comes too early instead of answering from empty tables.
TEST(HandTablesReady, OnlyOnceBuiltAndLookUpsBeforeThatAreCaught) {
  if (HandTablesReady()) GTEST_SKIP() << "built earlier in this process";
  const Counts win = Parse("123m456m789m123p11s");
  EXPECT_DEBUG_DEATH((void)IsWinningHand(win, 0), "before they were built");
  EXPECT_DEBUG_DEATH((void)Shanten(win, 0), "before they were built");
  EXPECT_FALSE(HandTablesReady());
  WarmUpHandTables();
  ASSERT_TRUE(HandTablesReady());
  EXPECT_TRUE(IsWinningHand(win, 0));
  EXPECT_EQ(Shanten(win, 0), -1);
}

TEST_P(WinCheck, MatchesExpectationAndReference) {
  const WinCase& w = GetParam();
  const Counts c = Parse(w.hand);
  EXPECT_EQ(IsWinningHand(c, w.melds), w.win) << w.hand;
  EXPECT_EQ(reference::IsWinningHand(c, w.melds), w.win) << w.hand;
  EXPECT_EQ(Shanten(c, w.melds) == -1, w.win) << w.hand;
}

INSTANTIATE_TEST_SUITE_P(
    Hands, WinCheck,
    ::testing::Values(WinCase{"123m456m789m123p11s", 0, true},
                      WinCase{"111m222m333m444m55m", 0, true},
                      WinCase{"11223344556677m", 0, true},          // one suit, also 7 pairs
                      WinCase{"1122m3344p5566s77z", 0, true},        // seven pairs
                      WinCase{"1111m2233p4455s66z", 0, true},        // a quad as two pairs
                      WinCase{"1111m2233p4455s66z", 1, false},       // no pairs after a meld
                      WinCase{"11112345678999m", 0, true},           // nine gates shape
                      WinCase{"123m456p789s111z2z", 0, false},
                      WinCase{"123m55z", 3, true},
                      WinCase{"55z", 4, true},
                      WinCase{"56z", 4, false},
                      WinCase{"789s123z11z", 2, false},              // honours never chow
                      WinCase{"891m234p567s11z", 1, false},          // no wrap-around chow
                      WinCase{"12m3p456s789s111z22z", 0, false}),   // chow across suits
    [](const ::testing::TestParamInfo<WinCase>& info) {
      return std::string(info.param.hand) + "_" + std::to_string(info.param.melds) + "melds";
    });

TEST_F(HandShanten, KnownValues) {
  struct {
    const char* hand;
    int melds;
    int shanten;
  } cases[] = {
      {"123m456p789s1112z", 0, 0},   // tenpai on 2z
      {"123m456p789s1z2z3z4z", 0, 2},
      {"19m19p19s1234567z", 0, 6},   // 13 orphans: no such win here, seven pairs 6
      {"147m258p369s1234z", 0, 6},
      {"1111m", 3, 1},               // a fifth 1m would be needed for tenpai
      {"1111m2222m3333m4z", 0, 0},
  };
  for (const auto& c : cases) {
    const Counts h = Parse(c.hand);
    EXPECT_EQ(Shanten(h, c.melds), c.shanten) << c.hand;
    EXPECT_EQ(reference::Shanten(h, c.melds), c.shanten) << c.hand;
  }
}

// Five copies of a kind cannot be reached: a hand whose only wait is a fifth tile is not tenpai.
TEST_F(HandShanten, NoWaitOnAFifthTile) {
  const Counts h = Parse("1111m234p567s888s9s");  // wants another 9s ... or a pair
  EXPECT_EQ(Shanten(h, 0), reference::Shanten(h, 0));
  // Three melds down: 111m + 1m would wait on a fifth 1m, so this is one away, not tenpai.
  EXPECT_EQ(Shanten(Parse("1111m"), 3), 1);
  EXPECT_EQ(Shanten(Parse("111m2z"), 3), 0);  // without the fourth 1m: tenpai on 2z
}

TEST_F(HandShanten, MatchesReferenceOnRandomHands) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    const int melds = static_cast<int>(rng() % 5);
    const int tiles = 13 - 3 * melds + static_cast<int>(rng() % 2);
    // Half the hands from one suit only, where shapes are dense.
    const Counts h = RandomHand(rng, tiles, i % 2 ? kKinds : 9);
    ASSERT_EQ(Shanten(h, melds), reference::Shanten(h, melds)) << "hand " << i;
    if (tiles % 3 == 2) {
      ASSERT_EQ(IsWinningHand(h, melds), reference::IsWinningHand(h, melds));
    }
  }
}

TEST_F(HandShanten, TenpaiMeansSomeTileCompletes) {
  std::mt19937_64 rng(777);
  for (int i = 0; i < 3000; ++i) {
    const int melds = static_cast<int>(rng() % 3);
    Counts h = RandomHand(rng, 13 - 3 * melds, i % 3 ? 9 : kKinds);
    bool completes = false;
    for (int k = 0; k < kKinds && !completes; ++k) {
      if (h[k] == 4) continue;
      ++h[k];
      completes = reference::IsWinningHand(h, melds);
      --h[k];
    }
    ASSERT_EQ(Shanten(h, melds) == 0, completes) << "hand " << i;
  }
}

TEST_F(HandShanten, WinCheckOnEveryRandomWinningShape) {
  // Build winning hands from random melds and a pair, then break them by one tile.
  std::mt19937_64 rng(99);
  for (int i = 0; i < 5000; ++i) {
    Counts h{};
    bool ok = true;
    for (int m = 0; m < 4 && ok; ++m) {
      if (rng() % 2) {
        const int suit = static_cast<int>(rng() % 3), r = static_cast<int>(rng() % 7);
        for (int d = 0; d < 3; ++d) ok = ok && ++h[suit * 9 + r + d] <= 4;
      } else {
        const int k = static_cast<int>(rng() % kKinds);
        ok = ok && (h[k] += 3) <= 4;
      }
    }
    const int p = static_cast<int>(rng() % kKinds);
    ok = ok && (h[p] += 2) <= 4;
    if (!ok) continue;
    ASSERT_TRUE(IsWinningHand(h, 0));
    --h[p];
    const int k = static_cast<int>(rng() % kKinds);
    if (h[k] < 4 && k != p) {
      ++h[k];
      ASSERT_EQ(IsWinningHand(h, 0), reference::IsWinningHand(h, 0));
    }
  }
}

}  // namespace
}  // namespace mjrules

namespace mjrules {
namespace {

TEST_F(HandShanten, EachTileFormsMatchSingleCalls) {
  std::mt19937_64 rng(31);
  for (int i = 0; i < 3000; ++i) {
    const int melds = static_cast<int>(rng() % 4);
    const Counts h = RandomHand(rng, 13 - 3 * melds + static_cast<int>(rng() % 2), i % 2 ? kKinds : 12);
    PerKind with, without;
    ShantenWithEachTile(h, melds, with);
    ShantenWithoutEachTile(h, melds, without);
    for (int k = 0; k < kKinds; ++k) {
      Counts x = h;
      if (x[k] < 4) {
        ++x[k];
        ASSERT_EQ(with[k], Shanten(x, melds)) << i << " +" << k;
      } else {
        ASSERT_EQ(with[k], 99);
      }
      x = h;
      if (x[k] > 0) {
        --x[k];
        ASSERT_EQ(without[k], Shanten(x, melds)) << i << " -" << k;
      } else {
        ASSERT_EQ(without[k], 99);
      }
    }
  }
}

}  // namespace
}  // namespace mjrules
