// Face up from the seeds: the rebuilt wall followed through a round, a discard kong whose
// replacement choice the messages do not tell (the second tile kept), to the shown hands;
// seeds that do not fit the first wall message give nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/table/ReplayFaceUp.h"
#include "Classes/table/TableRecords.h"
#include "rules/FairShuffle.h"
#include "tests/table/TableRecordBytes.h"

namespace {

using namespace tabletest;
using Tiles = std::vector<std::uint8_t>;

constexpr int kOwn = 1;

struct Fair {
  mjrules::FairBytes seed{};
  mjrules::FairValues values{};
  mjrules::FairDeal deal;
  std::uint8_t triple = 0;  // a kind chair 2 was dealt three of
};

// Seeds whose deal gives chair 2 three of a kind (and chair 2 no four).
Fair FindFair() {
  Fair f;
  for (int attempt = 0; attempt < 500; ++attempt) {
    f.seed.fill(static_cast<std::uint8_t>(attempt));
    f.seed[31] = static_cast<std::uint8_t>(attempt >> 8);
    for (int c = 0; c < 4; ++c) f.values[c].fill(static_cast<std::uint8_t>(c + 9));
    f.deal = mjrules::DealFairWall(mjrules::BuildFairWall(f.seed, f.values), 0);
    const Tiles& h = f.deal.hands[2];
    for (std::uint8_t t : h)
      if (std::count(h.begin(), h.end(), t) == 3) {
        f.triple = t;
        return f;
      }
  }
  return f;
}

Tiles Sorted(Tiles t) {
  std::sort(t.begin(), t.end());
  return t;
}

TEST(ReplayFaceUp, AnotherPlayersReplacementChoiceIsFoundByFollowingTheRound) {
  Fair f = FindFair();
  ASSERT_NE(f.triple, 0);
  auto& h = f.deal.hands;
  auto& w = f.deal.rest;
  ReplayRound r;
  r.own_chair = kOwn;
  auto add = [&r](std::uint16_t sub, Bytes b) {
    r.messages.push_back({0, 100, sub, std::move(b)});
  };
  auto counts = [&h] {
    std::array<std::uint8_t, 4> n{};
    for (int c = 0; c < 4; ++c) n[c] = static_cast<std::uint8_t>(h[c].size());
    return n;
  };
  add(SUB_S_GAME_START, {1, 1});
  add(SUB_S_BANKER, {0});
  add(SUB_S_WALL_MAH, Wall(w.Begin(), w.End()));
  add(SUB_S_HAND_MAH, Hand(counts(), h[kOwn]));
  // The banker plays its first tile; the player draws and plays the fourth of chair 2's
  // three; chair 2 makes a kong of it.
  const std::uint8_t first = h[0].front();
  h[0].erase(h[0].begin());
  add(SUB_S_PLAYING_MAH, PlayingMah(0, first));
  add(SUB_S_HAND_MAH, Hand(counts(), h[kOwn]));
  h[kOwn].push_back(w.DrawFront());
  add(SUB_S_WALL_MAH, Wall(w.Begin(), w.End()));
  add(SUB_S_HAND_MAH, Hand(counts(), h[kOwn]));
  h[kOwn].pop_back();
  add(SUB_S_PLAYING_MAH, PlayingMah(kOwn, f.triple));
  add(SUB_S_HAND_MAH, Hand(counts(), h[kOwn]));
  add(SUB_S_ACTION_TYPE, ActionType(2, ACTION_KONG_DISCARD));
  Bytes melds(196, 0);
  PutMeld(melds, 2 * 48, MELD_KONG_DISCARD, {f.triple, f.triple, f.triple, f.triple});
  melds[192 + 2] = 1;
  add(SUB_S_COMBO_MAH, melds);
  for (int k = 0; k < 3; ++k) h[2].erase(std::find(h[2].begin(), h[2].end(), f.triple));
  add(SUB_S_HAND_MAH, Hand(counts(), h[kOwn]));
  // Two replacement tiles from the end; chair 2 keeps the second, the first goes back.
  const std::uint8_t r0 = w.DrawBack(), r1 = w.DrawBack();
  ASSERT_NE(r0, r1) << "pick other seeds";
  add(SUB_S_WALL_MAH, Wall(w.Begin(), w.End()));
  w.PutBack(r0);
  add(SUB_S_WALL_MAH, Wall(w.Begin(), w.End()));
  h[2].push_back(r1);
  add(SUB_S_HAND_MAH, Hand(counts(), h[kOwn]));
  // It plays the tile it kept; then every hand is shown.
  h[2].erase(std::find(h[2].begin(), h[2].end(), r1));
  add(SUB_S_PLAYING_MAH, PlayingMah(2, r1));
  add(SUB_S_HAND_MAH, Hand(counts(), h[kOwn]));
  Bytes shown(220, 0);
  for (int c = 0; c < 4; ++c) {
    for (std::size_t i = 0; i < h[c].size(); ++i) shown[c * 14 + i] = h[c][i];
    shown[216 + c] = static_cast<std::uint8_t>(h[c].size());
  }
  add(SUB_S_MING_MAH, shown);
  mjext::ShuffleReveal rv;
  std::copy(f.seed.begin(), f.seed.end(), rv.server_seed.begin());
  for (int c = 0; c < 4; ++c)
    std::copy(f.values[c].begin(), f.values[c].end(), rv.values[c].begin());
  r.reveal = rv;

  ReplayFaceUp face_up;
  ASSERT_TRUE(face_up.Build(r));
  // Every message on, including the one just before the shown hands, knows every hand.
  for (std::size_t i = 2; i < r.messages.size(); ++i) {
    ReplayFaceUp::Hands told;
    ASSERT_TRUE(face_up.HandsAfter(i, &told)) << i;
  }
  ReplayFaceUp::Hands told;
  ASSERT_TRUE(face_up.HandsAfter(r.messages.size() - 2, &told));
  for (int c = 0; c < 4; ++c)
    if (c != kOwn) EXPECT_EQ(told[c], Sorted(h[c])) << "chair " << c;

  // A value changed: the wall is another, the first wall message does not fit.
  ReplayRound tampered = r;
  tampered.reveal->values[3][0] ^= 0x80;
  ReplayFaceUp none;
  EXPECT_FALSE(none.Build(tampered));
  EXPECT_FALSE(none.HandsAfter(5, &told));
  ReplayRound no_seeds = r;
  no_seeds.reveal.reset();
  EXPECT_FALSE(none.Build(no_seeds));
}

}  // namespace
