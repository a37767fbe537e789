// The wall's ends as the client's UpdateWall rule shows them.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "server/game/Wall.h"

namespace mjserver::game {
namespace {

// The client's rule for which places show a tile.
std::array<bool, 136> ClientWall(int begin, int end) {
  std::array<bool, 136> shown{};
  if (end == (begin + 135) % 136) return shown;
  for (int i = begin;; i = (i + 1) % 136) {
    shown[i] = true;
    if (i == end) break;
  }
  if (end % 2 == 0) shown[(end + 1) % 136] = true;
  else shown[(end + 135) % 136] = false;
  return shown;
}

int Shown(const std::array<bool, 136>& s) {
  int n = 0;
  for (bool b : s) n += b;
  return n;
}

TEST(Wall, SameSeedSameTilesAndAFullSet) {
  Wall a, b, c;
  a.Shuffle(42);
  b.Shuffle(42);
  c.Shuffle(43);
  EXPECT_EQ(a.Places(), b.Places());
  EXPECT_NE(a.Places(), c.Places());
  std::map<uint8_t, int> count;
  for (uint8_t t : a.Places()) ++count[t];
  EXPECT_EQ(count.size(), 34u);
  for (auto& [t, n] : count) EXPECT_EQ(n, 4) << int(t);
}

TEST(Wall, EndStepsTopOfAStackFirst) {
  Wall w;
  w.Shuffle(1);
  EXPECT_EQ(w.Begin(), 0);
  EXPECT_EQ(w.End(), 134);
  const int expected[] = {135, 132, 133, 130, 131};
  for (int e : expected) {
    const uint8_t before_place = w.End();
    EXPECT_EQ(w.DrawBack(), w.Places()[before_place]);
    EXPECT_EQ(w.End(), e);
  }
}

// Whatever mix of draws, the client's picture always matches the tiles left.
TEST(Wall, ClientPictureMatchesRemainingThroughout) {
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    Wall w;
    w.Shuffle(seed);
    Rng rng(seed);
    // The deal always takes 53 tiles from the begin side before any kong.
    for (int i = 0; i < 53; ++i) w.DrawFront();
    while (w.Remaining() > 0) {
      const bool back = rng.Below(4) == 0;
      if (back) {
        w.DrawBack();
        if (rng.Below(2) == 0 && w.Remaining() > 0) {
          w.DrawBack();
          w.PutBack(7);
        }
      } else {
        w.DrawFront();
      }
      ASSERT_EQ(Shown(ClientWall(w.Begin(), w.End())), w.Remaining())
          << "seed " << seed << " begin " << int(w.Begin()) << " end " << int(w.End());
    }
    EXPECT_EQ(w.DrawFront(), 255);
  }
}

TEST(Wall, PeekFrontSeesTheNextDraws) {
  Wall w;
  w.Shuffle(5);
  int place;
  uint8_t tile;
  ASSERT_TRUE(w.PeekFront(1, &place, &tile));
  EXPECT_EQ(place, 1);
  w.DrawFront();
  EXPECT_EQ(w.DrawFront(), tile);
}

}  // namespace
}  // namespace mjserver::game
