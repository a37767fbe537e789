// The table's fair shuffle: the commitment goes out before the deal, the people's values are
// waited for a short while only, and the reveal after the round gives the wall that was dealt.
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeTable.h"
#include "protocol/GameExtensions.h"
#include "rules/FairShuffle.h"

namespace mjtest {
namespace {

using mjserver::game::MahjongTable;

mjrules::FairBytes Value(uint8_t b) {
  mjrules::FairBytes v;
  v.fill(b);
  return v;
}

class FairTable : public ::testing::Test {
 protected:
  FakeSink sink;
  std::unique_ptr<MahjongTable> table;
  int64_t now = 1000;

  void Seat(int people) {
    sink.SeatPeople(people);
    mjserver::TableGameOptions o;
    o.computer_think_ms = 0;
    o.shuffle_value_ms = 3000;
    table = std::make_unique<MahjongTable>(sink, o);
    for (int c = 0; c < 4; ++c) table->OnSit(c, now);
  }
  void ReadyAll(int people) {
    for (int c = 0; c < people; ++c) table->OnFrameMessage(c, 2, {}, now);
    table->Tick(now);
  }
  void Answer(int chair, uint8_t fill) {
    const mjrules::FairBytes v = Value(fill);
    table->OnGameMessage(chair, mjext::SUB_C_SHUFFLE_VALUE, v, now);
  }
  // Computer players finish the round for everyone.
  void FinishByComputer(int people) {
    for (int c = 0; c < people; ++c) sink.chairs[c].computer = true, table->OnReconnect(c, now);
    for (int i = 0; i < 200 && table->Playing(); ++i) table->Tick(now += 10);
    ASSERT_FALSE(table->Playing());
    for (int c = 0; c < people; ++c) sink.chairs[c].computer = false, table->OnReconnect(c, now);
  }
  std::size_t IndexOf(uint16_t sub, std::size_t from = 0) const {
    for (std::size_t i = from; i < sink.packets.size(); ++i)
      if (sink.packets[i].main == 100 && sink.packets[i].sub == sub) return i;
    return sink.packets.size();
  }
  mjext::ShuffleReveal RevealFrom(std::size_t from) const {
    mjext::ShuffleReveal r;
    const std::size_t i = IndexOf(mjext::SUB_S_SHUFFLE_REVEAL, from);
    EXPECT_LT(i, sink.packets.size());
    if (i < sink.packets.size()) EXPECT_TRUE(r.Read(sink.packets[i].data));
    return r;
  }
};

TEST_F(FairTable, TheCommitmentPrecedesTheDealAndTheRevealGivesTheWallDealt) {
  Seat(4);
  ReadyAll(4);
  const std::size_t commit_at = IndexOf(mjext::SUB_S_SHUFFLE_COMMIT);
  ASSERT_LT(commit_at, sink.packets.size());
  EXPECT_EQ(sink.packets[commit_at].to, -1);
  for (int c = 0; c < 3; ++c) Answer(c, static_cast<uint8_t>(0x10 + c));
  EXPECT_FALSE(table->Playing()) << "dealt before every value came";
  Answer(3, 0x13);
  ASSERT_TRUE(table->Playing());
  const std::size_t start_at = IndexOf(41);
  EXPECT_LT(commit_at, start_at);
  FinishByComputer(4);

  const std::size_t end_at = IndexOf(2, start_at);
  const mjext::ShuffleReveal rev = RevealFrom(start_at);
  EXPECT_LT(end_at, IndexOf(mjext::SUB_S_SHUFFLE_REVEAL, start_at)) << "revealed before the end";
  mjext::ShuffleCommit commit;
  ASSERT_TRUE(commit.Read(sink.packets[commit_at].data));
  EXPECT_TRUE(mjrules::CheckShuffleCommitment(commit.commitment, rev.server_seed));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(rev.values[c], Value(static_cast<uint8_t>(0x10 + c)));

  const mjrules::FairWall wall = mjrules::BuildFairWall(rev.server_seed, rev.values);
  const auto& start = sink.packets[start_at].data;
  EXPECT_EQ(start[0], wall.dice[0]);
  EXPECT_EQ(start[1], wall.dice[1]);
  const auto& first_wall = sink.packets[IndexOf(42, start_at)].data;
  EXPECT_EQ(first_wall[0], (wall.break_place + 53) % 136);
  const int banker = sink.packets[IndexOf(47, start_at)].data[0];
  const mjrules::FairDeal deal = mjrules::DealFairWall(wall, banker);
  for (int c = 0; c < 4; ++c) {
    const Packet* hand = nullptr;
    for (std::size_t i = start_at; i < sink.packets.size() && !hand; ++i)
      if (sink.packets[i].sub == 43 && sink.packets[i].to == c) hand = &sink.packets[i];
    ASSERT_NE(hand, nullptr);
    std::vector<uint8_t> got(hand->data.begin() + 4, hand->data.begin() + 4 + hand->data[c]);
    std::vector<uint8_t> want = deal.hands[c];
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "chair " << c;
  }
}

// A client that does not know the exchange never answers: its chair gets a value made by the
// server once the time is up, and later rounds do not wait for it at all.
TEST_F(FairTable, AClientThatNeverAnswersStillPlays) {
  Seat(2);
  ReadyAll(2);
  Answer(0, 0x77);
  table->Tick(now + 2999);
  EXPECT_FALSE(table->Playing());
  table->Tick(now += 3000);
  ASSERT_TRUE(table->Playing());
  FinishByComputer(2);
  const mjext::ShuffleReveal rev = RevealFrom(0);
  EXPECT_EQ(rev.values[0], Value(0x77));
  EXPECT_NE(rev.values[1], Value(0));
  EXPECT_NE(rev.values[1], rev.values[2]);

  // Next round: the answering client alone is waited for.
  const std::size_t from = sink.packets.size();
  ReadyAll(2);
  EXPECT_FALSE(table->Playing());
  Answer(0, 0x78);
  EXPECT_TRUE(table->Playing());
  EXPECT_LT(IndexOf(mjext::SUB_S_SHUFFLE_COMMIT, from), IndexOf(41, from));
  // A value of the wrong size is refused; one that comes too late is no fault.
  const int refusals = table->Refusals();
  const uint8_t short_value[31] = {};
  table->OnGameMessage(1, mjext::SUB_C_SHUFFLE_VALUE, short_value, now);
  EXPECT_EQ(table->Refusals(), refusals + 1);
  Answer(1, 0x79);
  EXPECT_EQ(table->Refusals(), refusals + 1);
}

// Someone new at the table never saw the first commitment: the deal gets a fresh one.
TEST_F(FairTable, AStandDuringTheWaitCancelsTheDeal) {
  Seat(2);
  ReadyAll(2);
  const std::size_t first = IndexOf(mjext::SUB_S_SHUFFLE_COMMIT);
  ASSERT_LT(first, sink.packets.size());
  table->OnStand(1, now);
  sink.chairs[1] = {};
  table->Tick(now += 5000);
  EXPECT_FALSE(table->Playing());
  sink.SeatPeople(2);
  table->OnSit(1, now);
  table->OnFrameMessage(1, 2, {}, now);
  const std::size_t second = IndexOf(mjext::SUB_S_SHUFFLE_COMMIT, first + 1);
  ASSERT_LT(second, sink.packets.size()) << "no fresh commitment";
  EXPECT_FALSE(table->Playing());
  Answer(0, 1);
  Answer(1, 2);
  ASSERT_TRUE(table->Playing());
  EXPECT_LT(second, IndexOf(41, first));
}

}  // namespace
}  // namespace mjtest
