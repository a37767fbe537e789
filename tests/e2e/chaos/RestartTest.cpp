// The server killed with SIGKILL mid-visit and started again on its database: the
// client gets back into its room and onto its chair within 5 s of the server listening,
// without a word to the player; a round that was running is settled as drawn.
#include <gtest/gtest.h>

#include "tests/common/RestartTrial.h"

namespace {

struct Case {
  double pause_s;
  bool in_round;
  const char* name;
};

class ChaosRestart : public ::testing::TestWithParam<Case> {};

TEST_P(ChaosRestart, TheClientIsBackInItsSeatWithinFiveSeconds) {
  const Case c = GetParam();
  mjtest::RestartTrial trial(MJ_SERVER_PROGRAM);
  const mjtest::RestartResult r = trial.Run(c.pause_s, c.in_round);
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_TRUE(r.same_seat);
  EXPECT_TRUE(r.neighbour_seated);
  EXPECT_TRUE(r.stayed_in_room);
  EXPECT_LT(r.back_after_s, 5.0);
  // No gold moves for the round the kill cut short; it counts as played, drawn.
  EXPECT_EQ(r.gold_after, r.gold_before);
  EXPECT_EQ(r.rounds_after, r.rounds_before + (c.in_round ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Trials, ChaosRestart,
                         ::testing::Values(Case{1.0, false, "After1s"}, Case{3.0, false, "After3s"},
                                           Case{1.0, true, "After1sMidRound"},
                                           Case{3.0, true, "After3sMidRound"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
