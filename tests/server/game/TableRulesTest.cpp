// Rounds on fixed deals, played message by message on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "FakeTable.h"
#include "protocol/GameExtensions.h"
#include "rules/HandTables.h"

namespace mjtest {
namespace {

using mjserver::game::MahjongTable;
using mjserver::game::Phase;
namespace wire = mjserver::game::wire;

class TableRules : public ::testing::Test {
 protected:
  FakeSink sink;
  mjserver::TableGameOptions options;
  std::unique_ptr<MahjongTable> table;
  int64_t now = 1000;

  // Four people (no automatic play) unless told otherwise; chair i gets hands[i].
  void Start(const std::array<std::string, 4>& hands, const std::string& front,
             const std::string& back = "", int people = 4) {
    sink.SeatPeople(people);
    options.computer_think_ms = 0;
    options.away_answer_ms = 0;
    options.seed = 11;
    table = std::make_unique<MahjongTable>(sink, options);
    for (int c = 0; c < 4; ++c) table->OnSit(c, now);
    table->RigNextWall(RiggedWall(hands, front, back));
    for (int c = 0; c < people; ++c) table->OnFrameMessage(c, wire::kReady, {}, now);
    table->Tick(now);
    ASSERT_TRUE(table->Playing());
  }
  void Discard(int chair, const std::string& tile) {
    const uint8_t t = Tiles(tile)[0];
    table->OnGameMessage(chair, wire::kPlaying, std::span<const uint8_t>(&t, 1), now);
    table->Tick(now);
  }
  void Act(int chair, uint32_t action, const std::string& tile = "") {
    const auto rec = ActionRecord(action, tile.empty() ? 0 : Tiles(tile)[0]);
    table->OnGameMessage(chair, wire::kAction, rec, now);
    table->Tick(now);
  }
  // The last offer (sub 50) the chair got: {may_discard, actions, kong tiles...}.
  std::vector<uint8_t> OfferTo(int chair) const {
    const Packet* p = sink.Last(chair, wire::kActionPower);
    return p ? p->data : std::vector<uint8_t>{};
  }
  uint32_t OfferedActions(int chair) const {
    auto o = OfferTo(chair);
    return o.empty() ? 0xFFFFFFFF : Get32(o, 4);
  }
  std::vector<uint8_t> OwnHand(int chair) const {
    const Packet* p = sink.Last(chair, wire::kHand);
    std::vector<uint8_t> out;
    for (int i = 0; i < p->data[chair]; ++i) out.push_back(p->data[4 + i]);
    return out;
  }
};

// Hands used by several tests. Chair 0 deals and draws 5m first.
const std::array<std::string, 4> kPengDeal = {
    "1239m456p789s123z",   // 0: discards 5m
    "147m258p369s4567z",   // 1: nothing to claim
    "55m1122p3344s567z",   // 2: peng 5m
    "68m3377p99p1122s4z",  // 3: nothing
};

TEST_F(TableRules, DealSendsSortedOwnTilesWithTheDrawnOneLastAndCountsOnly) {
  Start(kPengDeal, "5m");
  ASSERT_NE(sink.Last(-1, wire::kGameStart), nullptr);
  EXPECT_EQ(sink.Last(-1, wire::kBanker)->data, std::vector<uint8_t>{0});
  // 53 tiles dealt from the begin side.
  EXPECT_EQ(sink.Last(-1, wire::kWall)->data, (std::vector<uint8_t>{53, 134}));
  EXPECT_EQ(OwnHand(0), Tiles("1239m456p789s123z5m"));
  for (int c = 1; c < 4; ++c) {
    const Packet* p = sink.Last(c, wire::kHand);
    EXPECT_EQ(p->data[0], 14);
    for (int i = 4 + p->data[c]; i < 18; ++i) EXPECT_EQ(p->data[i], 255) << "chair " << c;
  }
  // The discard clock (type 0, chair 0) goes to all before the banker's offer.
  size_t clock = 0, offer = 0;
  for (size_t i = 0; i < sink.packets.size(); ++i) {
    if (sink.packets[i].sub == wire::kClock) clock = i;
    if (sink.packets[i].sub == wire::kActionPower) offer = i;
  }
  EXPECT_LT(clock, offer);
  EXPECT_EQ(sink.packets[clock].to, -1);
  EXPECT_EQ(sink.packets[clock].data, (std::vector<uint8_t>{0, 15, 0}));
  EXPECT_EQ(OfferTo(0)[0], 1);
  EXPECT_EQ(OfferedActions(0), 0u);
}

TEST_F(TableRules, PengTakesTheDiscardAndTheTurn) {
  Start(kPengDeal, "5m");
  Discard(0, "5m");
  EXPECT_EQ(table->phase(), Phase::kClaims);
  EXPECT_EQ(OfferedActions(2), wire::kPeng);
  EXPECT_EQ(OfferTo(2)[0], 0);
  // The claim clock only to the claimant, with its own chair.
  const Packet* clock = sink.Last(2, wire::kClock);
  EXPECT_EQ(clock->to, 2);
  EXPECT_EQ(clock->data, (std::vector<uint8_t>{1, 8, 2}));
  Act(2, wire::kPeng, "5m");
  EXPECT_EQ(table->phase(), Phase::kTurn);
  EXPECT_EQ(table->Turn(), 2);
  EXPECT_EQ(sink.Last(-1, wire::kActionType)->data, (std::vector<uint8_t>{2, 0, 0, 0, 8, 0, 0, 0}));
  const auto& combo = sink.Last(2, wire::kCombo)->data;
  EXPECT_EQ(combo[192 + 2], 1);
  EXPECT_EQ(Get32(combo, 2 * 48), 4u);
  EXPECT_EQ(combo[2 * 48 + 4], 3);
  // The discard left chair 0's row.
  EXPECT_EQ(sink.Last(-1, wire::kDiscards)->data[432], 0);
  EXPECT_EQ(OfferTo(2)[0], 1);
  EXPECT_EQ(OwnHand(2).size(), 11u);
}

TEST_F(TableRules, ChiOnlyForTheNextChairAndOnlyTheVariantsHeld) {
  Start({"1239m456p789s123z", "467m258p369s1567z", "46m258p369s12567z", "1188p2233s44z77z9m"}, "5m");
  Discard(0, "5m");
  EXPECT_EQ(OfferedActions(1), wire::kChiLow | wire::kChiMid);  // 5-6-7 and 4-5-6, not 3-4-5
  EXPECT_EQ(OfferedActions(2), 0xFFFFFFFFu);  // chi is never offered out of turn
  Act(1, wire::kChiHigh, "5m");  // not offered
  EXPECT_EQ(table->Refusals(), 1);
  Act(1, wire::kChiMid, "5m");
  EXPECT_EQ(table->Turn(), 1);
  const auto& combo = sink.Last(1, wire::kCombo)->data;
  EXPECT_EQ(Get32(combo, 48), 2u);
  EXPECT_EQ(combo[48 + 5], Tiles("4m")[0]);
  EXPECT_EQ(combo[48 + 6], Tiles("5m")[0]);
  EXPECT_EQ(combo[48 + 7], Tiles("6m")[0]);
}

TEST_F(TableRules, HuBeatsAnEarlierPengAndTheNearestHuWins) {
  // Chairs 1 and 3 both wait on 5m, chair 2 could peng it.
  Start({"1239m456p789s123z", "123p456p789p111s5m", "55m1122p3344s567z", "46m234s567s789s66z"}, "5m");
  Discard(0, "5m");
  EXPECT_EQ(OfferedActions(1), wire::kHu);
  EXPECT_EQ(OfferedActions(2), wire::kPeng);
  EXPECT_EQ(OfferedActions(3), wire::kHu);
  Act(2, wire::kPeng, "5m");
  Act(3, wire::kHu);
  EXPECT_EQ(table->phase(), Phase::kClaims);  // chair 1 is nearer and still thinking
  Act(1, wire::kHu);
  EXPECT_FALSE(table->Playing());
  EXPECT_EQ(table->LastResult().winner, 1);
  EXPECT_EQ(table->LastResult().payer, 0);
  EXPECT_EQ(table->Banker(), 1);
  // A late answer after the offer is resolved changes nothing.
  const int before = table->Refusals();
  Act(3, wire::kHu);
  EXPECT_EQ(table->Refusals(), before + 1);
  EXPECT_EQ(table->RoundsPlayed(), 1);
}

TEST_F(TableRules, KongOnDiscardThenTheTwoTileReplacementChoice) {
  Start({kPengDeal[0], kPengDeal[1], "555m122p3344s567z", kPengDeal[3]}, "5m", "9p1p");
  Discard(0, "5m");
  EXPECT_EQ(OfferedActions(2), wire::kPeng | wire::kKongDiscard);
  Act(2, wire::kKongDiscard, "5m");
  EXPECT_EQ(table->phase(), Phase::kReplacement);
  EXPECT_EQ(sink.Last(2, wire::kBackTiles)->to, 2);
  EXPECT_EQ(sink.Last(2, wire::kBackTiles)->data, Tiles("9p1p"));
  EXPECT_EQ(sink.Last(1, wire::kBackTiles), nullptr);  // nobody else sees them
  EXPECT_EQ(sink.Last(2, wire::kClock)->data, (std::vector<uint8_t>{2, 8, 2}));
  EXPECT_EQ(OfferedActions(2), wire::kReplacement);
  EXPECT_EQ(sink.Last(-1, wire::kWall)->data[1], 132);  // 134 and 135 taken
  Act(2, wire::kReplacement, "3m");  // not one of the two
  EXPECT_EQ(table->phase(), Phase::kReplacement);
  Act(2, wire::kReplacement, "1p");
  EXPECT_EQ(table->phase(), Phase::kTurn);
  EXPECT_EQ(sink.Last(-1, wire::kWall)->data[1], 135);  // the other went back
  EXPECT_EQ(OwnHand(2).back(), Tiles("1p")[0]);
  EXPECT_EQ(OfferTo(2)[0], 1);
}

TEST_F(TableRules, ConcealedKongShowsFaceDownToOthers) {
  Start({"1111m456p789s123z", "479m258p369s4567z", "2255m122p344s567z", "68m3377p99p1122s4z"}, "2z",
        "9p9s");
  EXPECT_EQ(OfferedActions(0), wire::kKongConcealed);
  EXPECT_EQ(OfferTo(0)[8], Tiles("1m")[0]);
  EXPECT_EQ(OfferTo(0)[12], 1);
  Act(0, wire::kKongAdded, "1m");  // the wrong kind for a tile held four times
  EXPECT_EQ(table->phase(), Phase::kTurn);
  Act(0, wire::kKongConcealed, "1m");
  ASSERT_EQ(table->phase(), Phase::kReplacement);
  const auto& own = sink.Last(0, wire::kCombo)->data;
  const auto& other = sink.Last(1, wire::kCombo)->data;
  EXPECT_EQ(Get32(own, 0), 6u);
  EXPECT_EQ(own[5], Tiles("1m")[0]);
  EXPECT_EQ(Get32(other, 0), 6u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(other[5 + i], 0) << i;
  Act(0, wire::kReplacement, "9p");
  EXPECT_EQ(table->Turn(), 0);
}

TEST_F(TableRules, AddedKongAfterAPengWithTheFourthTileDrawn) {
  Start(kPengDeal, "5m 9m 9m 9m 5m", "9p9s");
  Discard(0, "5m");
  Act(2, wire::kPeng, "5m");
  Discard(2, "7z");
  for (int chair : {3, 0, 1}) {
    ASSERT_EQ(table->Turn(), chair);
    Discard(chair, "9m");
  }
  ASSERT_EQ(table->Turn(), 2);
  EXPECT_EQ(OfferedActions(2), wire::kKongAdded);
  EXPECT_EQ(OfferTo(2)[8], Tiles("5m")[0]);
  Act(2, wire::kKongAdded, "5m");
  ASSERT_EQ(table->phase(), Phase::kReplacement);
  const auto& combo = sink.Last(1, wire::kCombo)->data;
  EXPECT_EQ(Get32(combo, 2 * 48), 7u);  // the peng became an added kong, shown to all
  EXPECT_EQ(combo[2 * 48 + 4], 4);
  EXPECT_EQ(combo[2 * 48 + 8], Tiles("5m")[0]);
  Act(2, wire::kReplacement, "9s");
  EXPECT_EQ(table->Turn(), 2);
  EXPECT_EQ(OwnHand(2).back(), Tiles("9s")[0]);
}

TEST_F(TableRules, SevenPairsSelfDrawnScoresWithBirds) {
  // Banker: six pairs and 7z, draws 7z. Birds: the next two tiles, 1m (banker) and 2m (next).
  options.base_score = 2;
  Start({"1199m2288p3377s7z", "147m258p369s4567z", "55m1234p3456s567z", "68m3579p1246s124z"}, "7z 1m 2m");
  EXPECT_EQ(OfferedActions(0), wire::kHu);
  Act(0, wire::kHu);
  ASSERT_FALSE(table->Playing());
  const auto& r = table->LastResult();
  EXPECT_EQ(r.winner, 0);
  EXPECT_EQ(r.fan, 3);  // win, self-drawn, seven pairs
  EXPECT_EQ(r.birds, (std::array<int, 4>{1, 1, 0, 0}));
  // 2 x 3 x 2 (one bird on the winner) from each of the three others.
  EXPECT_EQ(r.delta, (std::array<int64_t, 4>{36, -12, -12, -12}));
  ASSERT_EQ(sink.scores.size(), 1u);
  EXPECT_EQ(sink.scores[0], r.delta);
  // Reveal (48), birds (54 at places 53 and 54), then the game end (2).
  std::vector<uint16_t> tail;
  for (auto& p : sink.packets)
    if (p.main == 100 && (p.sub == 48 || p.sub == 54 || p.sub == 2 || p.sub == 49)) tail.push_back(p.sub);
  EXPECT_EQ(tail, (std::vector<uint16_t>{49, 48, 54, 54, 2}));
  EXPECT_EQ(sink.Last(-1, wire::kOpenWall)->data, (std::vector<uint8_t>{54, Tiles("2m")[0]}));
  const auto& end = sink.Last(-1, wire::kGameEnd)->data;
  ASSERT_EQ(end.size(), wire::kGameEndSize);
  EXPECT_EQ(Get64(end, 0), 36);
  EXPECT_EQ(Get64(end, 8), -12);
  EXPECT_EQ(end[62], 14);
  EXPECT_EQ(end[48 + 13], Tiles("7z")[0]);
  EXPECT_EQ(Get32(end, 116), 3u);   // fan of chair 0
  EXPECT_EQ(Get32(end, 132), 1u);   // birds on chair 0
  EXPECT_EQ(Get32(end, 136), 1u);   // ... and on chair 1
  // Everyone back to SIT and the table free.
  EXPECT_EQ(sink.playing_flags.back(), false);
}

TEST_F(TableRules, AllPungsOneSuitOnADiscard) {
  Start({"1239m456p789s123z", "111p222p333p444p5p", "55m6677p3344s567z", "68m88p99p1122s4z77z"}, "5p");
  // Banker discards 5p: chair 1 wins with all pungs in one suit.
  Discard(0, "5p");
  EXPECT_EQ(OfferedActions(1), wire::kHu | wire::kChiHigh);
  Act(1, wire::kHu);
  ASSERT_FALSE(table->Playing());
  EXPECT_EQ(table->LastResult().fan, 3);  // win, all pungs, one suit
  EXPECT_EQ(table->LastResult().payer, 0);
  EXPECT_EQ(table->LastResult().delta[0], -table->LastResult().delta[1]);
  EXPECT_EQ(table->LastResult().delta[2], 0);
}

TEST_F(TableRules, ExhaustedWallIsADrawAndTimeOutsAreAnsweredByTheServer) {
  Start(kPengDeal, "5m");
  int guard = 0;
  while (table->Playing() && guard++ < 5000) {
    now += 5000;
    table->Tick(now);
  }
  ASSERT_FALSE(table->Playing());
  EXPECT_EQ(table->LastResult().winner, -1);
  EXPECT_TRUE(sink.scores.empty());
  const auto& end = sink.Last(-1, wire::kGameEnd)->data;
  for (int c = 0; c < 4; ++c) EXPECT_EQ(Get64(end, c * 8), 0);
  EXPECT_EQ(table->Banker(), 0);
  EXPECT_EQ(sink.Last(-1, wire::kWall)->data[1], (sink.Last(-1, wire::kWall)->data[0] + 135) % 136);
}

TEST_F(TableRules, ServerAnswersOnlyAfterTheClockAndItsGrace) {
  Start(kPengDeal, "5m");
  table->Tick(now + 15000 + 1999);
  EXPECT_EQ(table->phase(), Phase::kTurn);
  table->Tick(now + 17000);
  // The drawn tile went out for the banker.
  EXPECT_EQ(sink.Last(-1, wire::kPlaying)->data, (std::vector<uint8_t>{0, Tiles("5m")[0]}));
}

TEST_F(TableRules, UnansweredClaimAndReplacementAreAnsweredAfterTheirClocks) {
  Start({kPengDeal[0], kPengDeal[1], "555m122p3344s567z", kPengDeal[3]}, "5m", "9p1p");
  Discard(0, "5m");
  table->Tick(now + 8000 + 1999);
  EXPECT_EQ(table->phase(), Phase::kClaims);
  table->Tick(now + 10000);  // passed for chair 2: chair 1 draws
  EXPECT_EQ(table->Turn(), 1);
  EXPECT_EQ(table->MeldCount(2), 0);

  // Again from the same deal: this time chair 2 kongs and then lets its clock run out.
  sink = FakeSink{};
  now = 1000;
  Start({kPengDeal[0], kPengDeal[1], "555m122p3344s567z", kPengDeal[3]}, "5m", "9p1p");
  Discard(0, "5m");
  Act(2, wire::kKongDiscard, "5m");
  ASSERT_EQ(table->phase(), Phase::kReplacement);
  table->Tick(now + 10000);  // the first of the two tiles
  EXPECT_EQ(table->phase(), Phase::kTurn);
  EXPECT_EQ(OwnHand(2).back(), Tiles("9p")[0]);
}

TEST_F(TableRules, DisconnectedPlayerIsPlayedForAndTheTableRebuiltOnReturn) {
  Start(kPengDeal, "5m");
  Discard(0, "5m");
  table->OnDisconnect(2, now);
  table->Tick(now);
  // Passed for chair 2 at once; chair 1 draws.
  EXPECT_EQ(table->Turn(), 1);
  const size_t mark = sink.packets.size();
  table->OnReconnect(2, now + 500);
  table->OnFrameMessage(2, wire::kViewReady, std::vector<uint8_t>{0}, now + 500);
  std::vector<std::pair<uint16_t, uint16_t>> got;
  for (size_t i = mark; i < sink.packets.size(); ++i) {
    ASSERT_EQ(sink.packets[i].to, 2);
    got.emplace_back(sink.packets[i].main, sink.packets[i].sub);
  }
  // After the scene and base score: the summary of the pass made for chair 2 (sub 124).
  const std::vector<std::pair<uint16_t, uint16_t>> want = {
      {101, 100}, {101, 101}, {100, 56}, {100, 124}, {100, 47}, {100, 42},
      {100, 43},  {100, 45},  {100, 65}, {100, 6},   {100, 57}, {100, 10}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(sink.packets[mark].data, (std::vector<uint8_t>{100, 0}));
  EXPECT_EQ(sink.packets[mark + 1].data.size(), 8u);
  EXPECT_EQ(OwnHand(2), Tiles("55m1122p3344s567z"));
  // Chair 1's turn shows on chair 2's clock.
  EXPECT_EQ(sink.packets[mark + 9].data[2], 1);
}

// What the server played for a person whose link was down comes back once, in order, on the
// rebuild after the return; a time-out on a live link is not in it.
TEST_F(TableRules, WhatWasPlayedWhileAwayIsSummedUpOnceOnReturn) {
  Start(kPengDeal, "5m");
  Discard(0, "5m");
  table->OnDisconnect(2, now);
  table->Tick(now);  // chair 2 passes on the 5m
  ASSERT_EQ(table->Turn(), 1);
  // Chair 1 (a live link) times out, which is not chair 2's business; then chair 2's own turn
  // is played for it.
  table->Tick(now + 20000);
  uint8_t discarded = 0;
  for (const Packet& p : sink.packets)
    if (p.main == 100 && p.sub == wire::kPlaying && p.data.size() == 2 && p.data[0] == 2)
      discarded = p.data[1];
  ASSERT_NE(discarded, 0) << "chair 2 discarded";
  table->OnReconnect(2, now + 21000);
  const size_t mark = sink.packets.size();
  table->OnFrameMessage(2, wire::kViewReady, {}, now + 21000);
  std::vector<const Packet*> summaries;
  for (size_t i = mark; i < sink.packets.size(); ++i)
    if (sink.packets[i].sub == mjext::SUB_S_AWAY_SUMMARY) summaries.push_back(&sink.packets[i]);
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0]->to, 2);
  mjext::AwaySummary summary;
  ASSERT_TRUE(summary.Read(summaries[0]->data));
  ASSERT_GE(summary.entries.size(), 2u);
  EXPECT_EQ(summary.entries.front().kind, mjext::AwaySummary::kPass);
  EXPECT_EQ(summary.entries.front().tile, Tiles("5m")[0]);
  int discards = 0;
  for (const auto& e : summary.entries) {
    if (e.kind != mjext::AwaySummary::kDiscard) continue;
    ++discards;
    EXPECT_EQ(e.tile, discarded);
  }
  EXPECT_EQ(discards, 1);
  // Told once: a second rebuild has nothing to add.
  const size_t again = sink.packets.size();
  table->OnFrameMessage(2, wire::kViewReady, {}, now + 21500);
  for (size_t i = again; i < sink.packets.size(); ++i)
    EXPECT_NE(sink.packets[i].sub, mjext::SUB_S_AWAY_SUMMARY);
}

// The end of a round that ended while the person's link was down comes with the free
// scene of the next rebuild, until the person is ready or gives up the seat.
TEST_F(TableRules, ARoundThatEndedWhileAwayIsSentWithTheNextRebuild) {
  struct Case {
    const char* what;
    std::function<void(MahjongTable&, FakeSink&, int64_t)> meanwhile;
    bool replayed;
  } cases[] = {
      {"back at once", [](MahjongTable&, FakeSink&, int64_t) {}, true},
      {"a second rebuild",
       [](MahjongTable& t, FakeSink&, int64_t at) {
         t.OnFrameMessage(2, wire::kViewReady, {}, at);
       },
       true},
      {"ready since",
       [](MahjongTable& t, FakeSink&, int64_t at) { t.OnFrameMessage(2, wire::kReady, {}, at); },
       false},
      {"seat given up, someone else sat down",
       [](MahjongTable& t, FakeSink& s, int64_t at) {
         t.OnStand(2, at);
         s.chairs[2].user_id = 2002;
         t.OnSit(2, at);
       },
       false},
  };
  const std::set<uint16_t> end_subs = {wire::kActionType, wire::kReveal, wire::kOpenWall,
                                       wire::kGameEnd};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink = FakeSink{};
    // Chair 0 wins on its own draw (seven pairs); chair 2's link is down meanwhile.
    Start({"1199m2288p3377s7z", "147m258p369s4567z", "55m1234p3456s567z", "68m3579p1246s124z"},
          "7z 1m 2m");
    table->OnDisconnect(2, now);
    size_t mark = sink.packets.size();
    Act(0, wire::kHu);
    ASSERT_FALSE(table->Playing());
    std::vector<Packet> sent;
    for (size_t i = mark; i < sink.packets.size(); ++i)
      if (sink.packets[i].main == 100 && end_subs.count(sink.packets[i].sub))
        sent.push_back(sink.packets[i]);
    ASSERT_EQ(sent.size(), 5u);

    table->OnReconnect(2, now + 40);
    c.meanwhile(*table, sink, now + 40);
    mark = sink.packets.size();
    table->OnFrameMessage(2, wire::kViewReady, std::vector<uint8_t>{0}, now + 50);
    std::vector<Packet> again;
    size_t scene_at = 0, first_end_at = 0;
    for (size_t i = mark; i < sink.packets.size(); ++i) {
      const Packet& p = sink.packets[i];
      ASSERT_EQ(p.to, 2);
      if (p.main == 101 && p.sub == wire::kScene) scene_at = i;
      if (p.main == 100 && end_subs.count(p.sub)) {
        if (again.empty()) first_end_at = i;
        again.push_back(p);
      }
    }
    ASSERT_EQ(again.size(), c.replayed ? sent.size() : 0u);
    for (size_t i = 0; i < again.size(); ++i) {
      EXPECT_EQ(again[i].sub, sent[i].sub) << i;
      EXPECT_EQ(again[i].data, sent[i].data) << i;
    }
    if (c.replayed) EXPECT_GT(first_end_at, scene_at);  // after the scene that clears the table
  }
}

TEST_F(TableRules, ReconnectDuringAClaimReplaysTheTileAndTheOffer) {
  Start(kPengDeal, "5m");
  Discard(0, "5m");
  const size_t mark = sink.packets.size();
  table->OnFrameMessage(2, wire::kViewReady, {}, now + 2000);
  std::vector<uint16_t> subs;
  for (size_t i = mark; i < sink.packets.size(); ++i) subs.push_back(sink.packets[i].sub);
  const std::vector<uint16_t> tail(subs.begin() + 8, subs.begin() + 11);
  EXPECT_EQ(tail, (std::vector<uint16_t>{51, 6, 50}));
  EXPECT_EQ(sink.packets[mark + 9].data, (std::vector<uint8_t>{1, 6, 2}));  // 6 s left
}

TEST_F(TableRules, RefusesWhatWasNotOfferedOrNotHeld) {
  std::vector<std::string> log;
  options.log = [&log](const std::string& line) { log.push_back(line); };
  Start(kPengDeal, "5m");
  Discard(1, "1m");  // out of turn
  EXPECT_EQ(table->Refusals(), 1);
  Discard(0, "8m");  // not held
  EXPECT_EQ(table->Refusals(), 2);
  const uint8_t junk[] = {0x5A};
  table->OnGameMessage(0, wire::kPlaying, junk, now);  // not a tile
  table->OnGameMessage(0, wire::kPlaying, {}, now);    // wrong size
  Act(0, wire::kHu);                                   // not offered
  EXPECT_EQ(table->Refusals(), 5);
  EXPECT_EQ(sink.Count(wire::kPlaying), 0u);
  Discard(0, "5m");
  Act(2, wire::kPeng | wire::kHu, "5m");  // two bits at once
  Act(2, wire::kPeng, "6m");              // not the discarded tile
  Act(1, wire::kPass);                    // no offer for chair 1
  EXPECT_EQ(table->Refusals(), 8);
  Act(2, wire::kPass);
  EXPECT_EQ(table->Turn(), 1);
  Act(2, wire::kPass);  // repeated, after the offer was resolved
  EXPECT_EQ(table->Refusals(), 9);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "table game: refused a record from chair 1 (user 1001): discard: not this chair's turn");
  // A few lines per chair and round, however many records are refused.
  for (int i = 0; i < 50; ++i) Discard(3, "1m");
  EXPECT_LE(std::count_if(log.begin(), log.end(), [](auto& l) { return l.find("chair 3") != l.npos; }), 8);
}

TEST_F(TableRules, SameSeedReplaysTheSameRound) {
  auto play = [](uint64_t seed) {
    FakeSink s;
    s.SeatPeople(0);
    mjserver::TableGameOptions o;
    o.computer_think_ms = 0;
    o.seed = seed;
    MahjongTable t(s, o);
    // The wall never follows the seed; a fixed source of entropy stands in for it here.
    t.SetShuffleEntropy([seed, n = uint8_t{0}]() mutable {
      mjrules::FairBytes b{};
      b[0] = static_cast<uint8_t>(seed), b[1] = n++;
      return b;
    });
    for (int c = 0; c < 4; ++c) t.OnSit(c, 0);
    t.Tick(0);
    std::vector<std::vector<uint8_t>> out;
    for (auto& p : s.packets) out.push_back(p.data);
    return out;
  };
  EXPECT_EQ(play(5), play(5));
  EXPECT_NE(play(5), play(6));
}

}  // namespace
}  // namespace mjtest
