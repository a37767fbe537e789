// The fair shuffle at the table view: the commitment is answered at once, a reveal that does
// not check out puts a warning in the result window, and a rebuilt table checks nothing.
#include "Classes/table/GameResultLayer.h"
#include "engine/nodes/Label.h"
#include "protocol/GameExtensions.h"
#include "rules/FairShuffle.h"
#include "tests/table/TableViewFixture.h"

namespace tabletest {
namespace {

using FairShuffleView = TableViewAt;

mjrules::FairBytes Seed() {
  mjrules::FairBytes s;
  s.fill(0x42);
  return s;
}
Bytes Commit() {
  mjext::ShuffleCommit c;
  c.commitment = mjrules::ShuffleCommitment(Seed());
  return c.Write();
}
// A reveal with the right seed and values of its own: the own value is not among them.
Bytes Reveal() {
  mjext::ShuffleReveal r;
  r.server_seed = Seed();
  for (auto& v : r.values) v.fill(0x07);
  return r.Write();
}

TEST_P(FairShuffleView, TheCommitmentIsAnsweredAndAFailedCheckShowsAWarning) {
  ASSERT_TRUE(Game(mjext::SUB_S_SHUFFLE_COMMIT, Commit()));
  const std::vector<Packet> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].main, 100);
  EXPECT_EQ(sent[0].sub, mjext::SUB_C_SHUFFLE_VALUE);
  EXPECT_EQ(sent[0].payload.size(), 32u);
  ASSERT_TRUE(Game(47, {0}));
  ASSERT_TRUE(Game(43, Hand({14, 13, 13, 13}, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                                               0x21, 0x22, 0x23, 0x24})));
  ASSERT_TRUE(Game(2, GameEnd(End{})));
  ASSERT_TRUE(Game(mjext::SUB_S_SHUFFLE_REVEAL, Reveal()));
  EXPECT_EQ(view_->Table().wall_check().outcome(), WallCheck::Outcome::kFailed);
  auto* result = dynamic_cast<GameResultLayer*>(view_->GetChildByTag(kTagResult));
  ASSERT_NE(result, nullptr);
  auto* line = dynamic_cast<eng::Label*>(result->WallCheckLine());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->String().rfind("牌墙验证失败", 0), 0u) << line->String();
  harness_->Advance(3.1);
  EXPECT_TRUE(result->IsVisible());
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-result-wall-failed")));
}

TEST_P(FairShuffleView, ARebuiltTableChecksNothingAndShowsNoLine) {
  ASSERT_TRUE(Game(mjext::SUB_S_SHUFFLE_COMMIT, Commit()));
  Sent();
  EXPECT_TRUE(view_->OnGameSceneMessage(100, false, nullptr, 0));  // back after a drop
  ASSERT_TRUE(Game(47, {0}));
  ASSERT_TRUE(Game(43, Hand({14, 13, 13, 13}, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                                               0x21, 0x22, 0x23, 0x24})));
  ASSERT_TRUE(Game(2, GameEnd(End{})));
  ASSERT_TRUE(Game(mjext::SUB_S_SHUFFLE_REVEAL, Reveal()));
  EXPECT_EQ(view_->Table().wall_check().outcome(), WallCheck::Outcome::kNone);
  auto* result = dynamic_cast<GameResultLayer*>(view_->GetChildByTag(kTagResult));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->WallCheckLine(), nullptr);
  // A commitment of the wrong size is refused and answered with nothing.
  const Bytes short_commit(31, 0);
  EXPECT_FALSE(Game(mjext::SUB_S_SHUFFLE_COMMIT, short_commit));
  EXPECT_TRUE(Sent().empty());
}

TABLE_AT_BOTH_SIZES(FairShuffleView);

}  // namespace
}  // namespace tabletest
