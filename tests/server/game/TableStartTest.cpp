// Between rounds: the start clock and who the game asks the room to stand up,
// and the round end showing what the room can pay.
#include <gtest/gtest.h>

#include <memory>

#include "FakeTable.h"

namespace mjtest {
namespace {

using mjserver::game::MahjongTable;
namespace wire = mjserver::game::wire;

// Drives a MahjongTable through a fake sink with time passed in by hand, so no test waits on a
// real clock. Each test sets `options` first and then calls Make, because the table is built from
// them there; a setting changed later may not reach it.
class TableStart : public ::testing::Test {
 protected:
  FakeSink sink;
  mjserver::TableGameOptions options;
  std::unique_ptr<MahjongTable> table;
  int64_t now = 1000;

  void Make(int people) {
    sink.SeatPeople(people);
    options.computer_think_ms = 0;
    options.away_answer_ms = 0;
    options.seed = 5;
    table = std::make_unique<MahjongTable>(sink, options);
    for (int c = 0; c < 4; ++c) table->OnSit(c, now);
  }
  void Ready(int chair) { table->OnFrameMessage(chair, wire::kReady, {}, now); }
  // Counts only clocks addressed to this one chair; a clock sent to the whole table would not be
  // counted.
  size_t ClocksTo(int chair) const {
    size_t n = 0;
    for (const Packet& p : sink.packets)
      n += p.to == chair && p.main == 100 && p.sub == wire::kClock;
    return n;
  }
};

TEST_F(TableStart, TheClockShowsOnSitAndAPersonNotReadyWhenItRunsOutIsStoodUp) {
  struct Case {
    const char* name;
    bool enforced;
    bool readies;
    std::vector<int> stood;
  };
  const Case cases[] = {{"never ready", true, false, {0}},
                        {"ready in time", true, true, {}},
                        {"no clock at this table", false, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh sink per case, or the packets and stand-ups of the case before would be counted
    // again.
    sink = FakeSink{};
    options.start_clock_s = 5;
    options.stand_unready = c.enforced;
    Make(1);  // chairs 1-3 are computers: always ready, never clocked
    for (int chair = 1; chair < 4; ++chair) EXPECT_EQ(ClocksTo(chair), 0u);
    if (c.enforced) {
      ASSERT_EQ(ClocksTo(0), 1u);
      // Clock kind 3, then the 5 seconds of start_clock_s, then the chair the clock is for.
      EXPECT_EQ(sink.Last(0, wire::kClock)->data, (std::vector<uint8_t>{3, 5, 0}));
    } else {
      EXPECT_EQ(ClocksTo(0), 0u);
    }
    if (c.readies) Ready(0);
    // Sitting happened at 1000 and the clock is 5 s, so 5999 is still in time and 6000 is the
    // first moment that counts as run out.
    table->Tick(now + 4999);
    EXPECT_TRUE(sink.stand_ups.empty());
    table->Tick(now + 5000);
    table->Tick(now + 60000);
    EXPECT_EQ(sink.stand_ups, c.stood) << "asked once, when the clock ran out";
  }
}

TEST_F(TableStart, AfterARoundTheClockRunsAgainForEveryPerson) {
  options.start_clock_s = 5;
  options.stand_unready = true;
  Make(2);
  Ready(0);
  Ready(1);
  table->Tick(now);
  ASSERT_TRUE(table->Playing());
  // Neither person sends a move, so the round has to finish on ticks alone; the guard turns a
  // stuck round into a failed assert instead of an endless loop.
  for (int guard = 0; table->Playing() && guard < 5000; ++guard) {
    now += 5000;
    table->Tick(now);
  }
  ASSERT_FALSE(table->Playing());
  EXPECT_TRUE(sink.stand_ups.empty()) << "no clock runs during a round";
  for (int chair = 0; chair < 2; ++chair)
    EXPECT_EQ(sink.Last(chair, wire::kClock)->data,
              (std::vector<uint8_t>{3, 5, static_cast<uint8_t>(chair)}));
  // Chair 0 was ready for the first round, but that does not carry over: only chair 1 readies
  // again, so chair 0 alone is stood up. `now` is still the tick that ended the round, which is
  // where the new 5 s start.
  Ready(1);
  table->Tick(now + 4999);
  EXPECT_TRUE(sink.stand_ups.empty());
  table->Tick(now + 5000);
  EXPECT_EQ(sink.stand_ups, (std::vector<int>{0}));
}

TEST_F(TableStart, TheRoundEndShowsWhatTheRoomCanPay) {
  // Chair 1 holds only 4: the room pays that, and the winner gets what was paid.
  sink.settle = [](std::array<int64_t, 4> d) {
    d[1] = -4;
    // The deltas must still add up to zero: with chairs 2 and 3 at -12 and chair 1 cut to -4, the
    // winner gets 4 + 12 + 12 = 28 instead of 36.
    d[0] = 4 - d[2] - d[3];
    return d;
  };
  options.base_score = 2;
  Make(4);
  // The banker draws 7z to seven pairs (self-drawn: each other chair pays 12).
  table->RigNextWall(RiggedWall(
      {"1199m2288p3377s7z", "147m258p369s4567z", "55m1234p3456s567z", "68m3579p1246s124z"},
      "7z 1m 2m"));
  // The fourth ready starts the round at once, without a Tick, so the wall has to be rigged before
  // this loop.
  for (int c = 0; c < 4; ++c) Ready(c);
  ASSERT_TRUE(table->Playing());
  table->OnGameMessage(0, wire::kAction, ActionRecord(wire::kHu, 0), now);
  ASSERT_FALSE(table->Playing());
  const std::array<int64_t, 4> paid{28, -4, -12, -12};
  EXPECT_EQ(table->LastResult().delta, paid);
  ASSERT_EQ(sink.scores.size(), 1u);
  EXPECT_EQ(sink.scores[0], paid);
  // The end record opens with four 64-bit scores, 8 bytes per chair, so chair 1's -4 sits at byte
  // 8. It has to agree with LastResult and with what the sink was given.
  const auto& end = sink.Last(-1, wire::kGameEnd)->data;
  for (int c = 0; c < 4; ++c) EXPECT_EQ(Get64(end, 8 * c), paid[c]) << "chair " << c;
}

}  // namespace
}  // namespace mjtest
