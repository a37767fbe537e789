/*
 * Checks the tile helpers of Gamelogic on plain byte arrays, without a table or a view. A tile is
 * one byte, suit in the high half and rank in the low half, and 0xFF marks an empty place. The
 * helpers get a pointer and a count and can't shorten the array, so several tests also look at
 * what remains in the places behind the result. Each test has its own Gamelogic and data, so their
 * order doesn't matter.
 */
#include "Classes/table/Gamelogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Tiles = std::vector<std::uint8_t>;

std::uint16_t n(const Tiles& t) { return static_cast<std::uint16_t>(t.size()); }

TEST(TileLogicSort, SortsAscendingWithNoTileLast) {
  const Gamelogic logic;
  const std::pair<Tiles, Tiles> cases[] = {
      {{0x25, 0x11, 0xFF, 0x11}, {0x11, 0x11, 0x25, 0xFF}},
      {{0xFF, 0x00, 0x47, 0x13, 0x12}, {0x00, 0x12, 0x13, 0x47, 0xFF}},
      {{0x33}, {0x33}},
      {{}, {}},
  };
  // Taken by value because SortMah sorts in place and the table of cases is const.
  for (auto [in, want] : cases) {
    logic.SortMah(in.data(), n(in));
    EXPECT_EQ(in, want);
  }
  // Only the first count places are touched.
  Tiles part = {0x29, 0x21, 0x11, 0x05};
  logic.SortMah(part.data(), 3);
  EXPECT_EQ(part, (Tiles{0x11, 0x21, 0x29, 0x05}));
}

TEST(TileLogicDelete, SingleTileRemovesTheFirstCopy) {
  const Gamelogic logic;
  Tiles t = {0x11, 0x12, 0x11};
  EXPECT_TRUE(logic.DeleteMah(t.data(), 3, 0x11));
  EXPECT_EQ(t, (Tiles{0x12, 0x11, 0x11})) << "the last place keeps its old value";

  Tiles last = {0x11, 0x12, 0x13};
  // Removing the last tile shifts nothing, so the array looks untouched and only the return value
  // tells. The caller has to lower its own count.
  EXPECT_TRUE(logic.DeleteMah(last.data(), 3, 0x13));
  EXPECT_EQ(last, (Tiles{0x11, 0x12, 0x13}));

  Tiles missing = {0x11, 0x12, 0x13};
  EXPECT_FALSE(logic.DeleteMah(missing.data(), 3, 0x14));
  EXPECT_FALSE(logic.DeleteMah(missing.data(), 2, 0x13)) << "beyond count is not looked at";
  EXPECT_FALSE(logic.DeleteMah(missing.data(), 0, 0x11));
  EXPECT_EQ(missing, (Tiles{0x11, 0x12, 0x13}));
}

TEST(TileLogicDelete, ListFormStopsAtTheFirstMissingTile) {
  const Gamelogic logic;
  Tiles t = {0x11, 0x12, 0x13, 0x14};
  const Tiles too_long = {0x11, 0x12, 0x13, 0x14, 0x15};
  // Four of the five tiles could be found, yet nothing is removed: a list longer than the hand is
  // refused first.
  EXPECT_FALSE(logic.DeleteMah(t.data(), n(t), too_long.data(), n(too_long)));
  EXPECT_EQ(t, (Tiles{0x11, 0x12, 0x13, 0x14}));

  const Tiles second_missing = {0x12, 0x19, 0x13};
  EXPECT_FALSE(logic.DeleteMah(t.data(), n(t), second_missing.data(), n(second_missing)));
  EXPECT_EQ(t, (Tiles{0x11, 0x13, 0x14, 0x14})) << "the first removal stays done";

  Tiles hand = {0x21, 0x21, 0x21, 0x22, 0x23};
  const Tiles peng = {0x21, 0x21};
  EXPECT_TRUE(logic.DeleteMah(hand.data(), n(hand), peng.data(), n(peng)));
  EXPECT_EQ(hand, (Tiles{0x21, 0x22, 0x23, 0x23, 0x23}));
  EXPECT_TRUE(logic.DeleteMah(hand.data(), 3, nullptr, 0));
}

TEST(TileLogicCount, CountsGangsAndDoubles) {
  const Gamelogic logic;
  const Tiles t = {0x31, 0x31, 0x32, 0x31, 0x32, 0x31};
  EXPECT_EQ(logic.GetGangNum(t.data(), n(t)), 1);
  // Four 0x31 and two 0x32 make two doubles: a gang counts once, not as two pairs.
  EXPECT_EQ(logic.GetDoubleCount(t.data(), n(t)), 2);
  EXPECT_EQ(logic.GetMahCount(t.data(), n(t), 0x31), 4);
  EXPECT_EQ(logic.GetMahCount(t.data(), 3, 0x31), 2);
  EXPECT_EQ(logic.GetMahCount(t.data(), n(t), 0x33), 0);
}

TEST(TileLogicCount, CodesOfNinetyAndAboveAreNotIndexed) {
  const Gamelogic logic;
  // A hand row as the table keeps it: unused places hold 255.
  const Tiles row = {0x11, 0x11, 0x47, 0x59, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0xFE, 0x00, 0x11};
  std::uint16_t index[Gamelogic::kIndexCount];
  // Filled with junk to prove that SwitchToIndex clears the array itself; one entry left over
  // would push the total far above 6.
  std::fill(std::begin(index), std::end(index), 0xBEEF);
  logic.SwitchToIndex(row.data(), n(row), index);
  EXPECT_EQ(index[0x11], 3);
  EXPECT_EQ(index[0x47], 1);
  EXPECT_EQ(index[0x59], 1);
  EXPECT_EQ(index[0x00], 1);
  int total = 0;
  for (auto c : index) total += c;
  EXPECT_EQ(total, 6);
  const Tiles none(14, 0xFF);
  EXPECT_EQ(logic.GetGangNum(none.data(), n(none)), 0);
  EXPECT_EQ(logic.GetDoubleCount(none.data(), n(none)), 0);
}

TEST(TileLogicShuffle, KeepsTheTilesAndTakesAnyCount) {
  const Gamelogic logic;
  Tiles set;
  for (int suit = 1; suit <= 4; ++suit)
    for (int rank = 1; rank <= (suit == 4 ? 7 : 9); ++rank)
      for (int copy = 0; copy < 4; ++copy) set.push_back(static_cast<std::uint8_t>(suit * 16 + rank));
  ASSERT_EQ(set.size(), 136u);
  Tiles shuffled = set;
  logic.RandMah(shuffled.data(), n(shuffled));
  EXPECT_NE(shuffled, set);
  // The set was built in ascending order, 3 * 9 * 4 + 7 * 4 = 136 tiles, so sorting the shuffled
  // copy must give it back exactly.
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, set);

  Tiles one = {0x21};
  logic.RandMah(one.data(), 1);
  EXPECT_EQ(one, Tiles{0x21});
  logic.RandMah(nullptr, 0);
}

}  // namespace
