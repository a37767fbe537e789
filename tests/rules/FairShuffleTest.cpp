// The fair shuffle's procedure, fixed: vectors computed by an independent implementation of
// the documented steps (Python's hashlib BLAKE2b and the cryptography package's ChaCha20).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "rules/FairShuffle.h"

namespace mjrules {
namespace {

// Writes two lower-case digits per byte, high half first, so 0x41 becomes "41". The vectors below
// are compared as such text, which makes a failure readable digit by digit.
std::string Hex(const uint8_t* p, std::size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += d[p[i] >> 4], s += d[p[i] & 15];
  return s;
}
template <std::size_t N>
std::string Hex(const std::array<uint8_t, N>& a) {
  return Hex(a.data(), N);
}

FairBytes Filled(uint8_t b) {
  FairBytes x;
  x.fill(b);
  return x;
}

// One fixed case: the inputs are seed and values, the rest is what must come out. places is the
// hex text of the whole wall in place order, 272 digits for 136 tiles, not in the order of
// drawing.
struct Vector {
  const char* name;
  FairBytes seed;
  FairValues values;
  const char* commitment;
  const char* key;
  int dice0, dice1, break_place;
  const char* places;
};

FairBytes Counting() {
  FairBytes x;
  for (int i = 0; i < 32; ++i) x[i] = static_cast<uint8_t>(i);
  return x;
}

const Vector kVectors[] = {
    {"CountingSeed",
     Counting(),
     {Filled(0x11), Filled(0x22), Filled(0x33), Filled(0x44)},
     "cb2f5160fc1f7e05a55ef49d340b48da2e5a78099d53393351cd579dd42503d6",
     "11e831bb18bd12cb4bcea2c370c1a85c4a4ff120fc47017cdb37baff1e1e1f91",
     4,
     4,
     114,
     "33241511141129262336474237164446163427352513163128374328463235391226232342151241331543"
     "14273821312827181928431741124342142641344727133322243945374538361415441231234732192544"
     "34321839223818184625163932361136243313413422453544172129354619172521291311224247382926"
     "24193717213145"},
    {"AllOnesSeedZeroValues",
     Filled(0xff),
     {Filled(0), Filled(0), Filled(0), Filled(0)},
     "e2021160500f01190b8b9f36f9d0d1dacf8e91ae70deed6ddda43ed414585ed4",
     "13ef9074b31eac0604ad4dfc69e97b45d7d8719a8356b90bb7b10eb393e12d1c",
     2,
     2,
     116,
     "37354337151329181137183415214745361738362324133215131424163512414644263634472633252219"
     "29182115242717444225422812122233142629432127424122451243432225143139451334463939392936"
     "35323533192838191147413716383246243314441741232342161931111627173432312746261828444745"
     "38231131282125"},
};

class FairShuffleVector : public testing::TestWithParam<Vector> {};

TEST_P(FairShuffleVector, SeedsAndValuesGiveThisWall) {
  const Vector& v = GetParam();
  EXPECT_EQ(Hex(ShuffleCommitment(v.seed)), v.commitment);
  EXPECT_EQ(Hex(ShuffleKey(v.seed, v.values)), v.key);
  // The commitment and the key are checked before the wall, so when a step changes, the first
  // failing line tells how far the procedure still agrees. With a break at 114, order[0] is
  // places[114], order[21] is places[135] and order[22] wraps round to places[0].
  const FairWall w = BuildFairWall(v.seed, v.values);
  EXPECT_EQ(w.dice[0], v.dice0);
  EXPECT_EQ(w.dice[1], v.dice1);
  EXPECT_EQ(w.break_place, v.break_place);
  EXPECT_EQ(Hex(w.places), v.places);
  // The order is the places read from the break on.
  for (int i = 0; i < kWallPlaces; ++i)
    EXPECT_EQ(w.order[i], w.places[(w.break_place + i) % kWallPlaces]);
}

INSTANTIATE_TEST_SUITE_P(Fixed, FairShuffleVector, testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FairShuffle, EveryInputChangesTheWallAndTheCommitmentBindsTheSeed) {
  const FairBytes seed = Counting();
  const FairValues values = {Filled(1), Filled(2), Filled(3), Filled(4)};
  const FairWall base = BuildFairWall(seed, values);
  // 34 different tiles with four copies each account for all 136 places, so a lost or doubled tile
  // shows up in one of the two checks.
  std::map<uint8_t, int> count;
  for (uint8_t t : base.places) ++count[t];
  EXPECT_EQ(count.size(), 34u);
  for (auto& [t, n] : count) EXPECT_EQ(n, 4) << int(t);

  EXPECT_TRUE(CheckShuffleCommitment(ShuffleCommitment(seed), seed));
  FairBytes other = seed;
  // A single flipped bit, turning the last byte from 31 into 30, must be enough to fail the
  // commitment and to give another wall.
  other[31] ^= 1;
  EXPECT_FALSE(CheckShuffleCommitment(ShuffleCommitment(seed), other));
  EXPECT_NE(BuildFairWall(other, values).places, base.places);
  for (int c = 0; c < 4; ++c) {
    FairValues changed = values;
    changed[c][0] ^= 0x80;
    EXPECT_NE(BuildFairWall(seed, changed).places, base.places) << "chair " << c;
  }
  // The chairs' values are not interchangeable.
  FairValues swapped = {values[1], values[0], values[2], values[3]};
  EXPECT_NE(BuildFairWall(seed, swapped).places, base.places);
}

TEST(FairShuffle, DiceAndBreakCoverTheirRanges) {
  // Indexed by the face itself, so slot 0 stays empty. The range assertions below come before the
  // increment and keep the index inside the array.
  std::array<int, 7> dice{};
  std::array<int, kWallStacks> stacks{};
  for (int i = 0; i < 2000; ++i) {
    FairBytes key{};
    // Spreads i over two bytes, low byte first, so that all 2000 keys differ: 300 gives 44 and 1.
    key[0] = static_cast<uint8_t>(i), key[1] = static_cast<uint8_t>(i >> 8);
    const FairWall w = BuildFairWallFromKey(key);
    // A stack takes two neighbouring places and the break falls between stacks; only an even place
    // can be halved into a stack number.
    ASSERT_EQ(w.break_place % 2, 0);
    ++stacks[w.break_place / 2];
    for (uint8_t d : w.dice) {
      ASSERT_GE(d, 1);
      ASSERT_LE(d, 6);
      ++dice[d];
    }
  }
  // Two dice over 2000 walls make 4000 throws, about 667 for each face. The keys are fixed, so the
  // counts are the same on every run and the limits cannot fail by chance.
  for (int d = 1; d <= 6; ++d) EXPECT_GT(dice[d], 500) << d;
  for (int s = 0; s < kWallStacks; ++s) EXPECT_GT(stacks[s], 5) << s;
}

TEST(FairShuffle, TheDealTakesThirteenEachFromTheBreakBankerFirst) {
  const FairWall w = BuildFairWall(Counting(), {Filled(9), Filled(8), Filled(7), Filled(6)});
  for (int banker = 0; banker < 4; ++banker) {
    const FairDeal d = DealFairWall(w, banker);
    // Runs on across all four hands: the chair after the banker starts at order[13], the last one
    // at order[39]. With banker 2 the chairs are served 2, 3, 0, 1.
    int at = 0;
    for (int i = 0; i < 4; ++i) {
      const auto& hand = d.hands[(banker + i) & 3];
      ASSERT_EQ(hand.size(), i == 0 ? 14u : 13u);
      for (int n = 0; n < 13; ++n) EXPECT_EQ(hand[n], w.order[at++]);
    }
    // The banker's fourteenth tile comes after the four times thirteen, so 53 tiles are gone and
    // the next front draw is order[53].
    EXPECT_EQ(d.hands[banker][13], w.order[52]);
    EXPECT_EQ(d.rest.Remaining(), kWallPlaces - 53);
    EXPECT_EQ(d.rest.Begin(), (w.break_place + 53) % kWallPlaces);
    // Replacements come from the stack before the break, top first.
    WallDraws rest = d.rest;
    int place = -1;
    EXPECT_EQ(rest.DrawBack(&place), w.order[134]);
    EXPECT_EQ(place, (w.break_place + 134) % kWallPlaces);
    EXPECT_EQ(rest.DrawBack(&place), w.order[135]);
    EXPECT_EQ(rest.DrawFront(&place), w.order[53]);
  }
}

// Front and back drawn in any mix meet without a tile twice or a tile lost, from any break.
TEST(FairShuffle, FrontAndBackMeetExactlyFromAnyBreak) {
  // Steps by two because a wall is broken between stacks. The key only provides a different wall
  // each time; its own break is ignored and brk is loaded instead.
  for (int brk = 0; brk < kWallPlaces; brk += 2) {
    FairBytes key{};
    key[0] = static_cast<uint8_t>(brk);
    FairWall w = BuildFairWallFromKey(key);
    WallDraws d;
    d.Load(w.places, brk);
    std::array<bool, kWallPlaces> taken{};
    for (int n = 0; n < kWallPlaces; ++n) {
      int place = -1;
      // Takes every third draw from the back. For brk 2 that makes 45 back draws, an odd number:
      // the last takes the top tile order[90] and leaves order[91] under it, which the front must
      // still reach after order[89].
      const bool back = (n * 7 + brk) % 3 == 0;
      const uint8_t t = back ? d.DrawBack(&place) : d.DrawFront(&place);
      // Must stop the test here, since place is the index into taken on the next lines. 136 draws
      // without a repeated place have then taken each one once.
      ASSERT_GE(place, 0);
      ASSERT_FALSE(taken[place]) << "break " << brk << " draw " << n;
      taken[place] = true;
      EXPECT_EQ(t, w.places[place]);
    }
    EXPECT_EQ(d.Remaining(), 0);
    EXPECT_EQ(d.DrawFront(), kNoTile);
    // Once the wall is used up, the end stands one place behind the beginning on the ring: a
    // beginning at 0 means an end at 135.
    EXPECT_EQ(d.End(), (d.Begin() + 135) % 136);
  }
}

}  // namespace
}  // namespace mjrules
