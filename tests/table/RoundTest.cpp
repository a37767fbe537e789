// Round start and end: the start button and the table reset, the dice, the banker, the
// game end with the scores on the table and the result window three seconds later.
#include "Classes/table/GameResultLayer.h"
#include "engine/nodes/Label.h"
#include "tests/common/DrawnPixels.h"
#include "tests/table/TableViewFixture.h"

namespace tabletest {
namespace {

using Round = TableView;

// The free scene comes first because it clears the table itself. Discards and wall are laid after
// it, so that the tap has something to remove.
TEST_F(Round, StartReadiesAndResetsTheTable) {
  ASSERT_TRUE(view_->OnGameSceneMessage(0, false, Bytes(8).data(), 8));
  ASSERT_TRUE(Game(65, Discards({3, 3, 3, 3})));
  ASSERT_TRUE(Game(42, Wall(10, 20)));
  // No server message follows the tap before the checks: the button hides, the packet goes out and
  // the table is cleared by the client alone.
  harness_->TapNode(view_->StartButton());
  EXPECT_FALSE(view_->StartButton()->IsVisible());
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].main, 101);
  EXPECT_EQ(sent[0].sub, 2);
  EXPECT_EQ(T().discard_counts[0], 0);
  EXPECT_EQ(T().wall_end, 134);
  EXPECT_EQ(T().wall[0], 0);
  EXPECT_EQ(Under(kTagDiscards), nullptr);
}

// Back after the link was down while the round ended: the scene says free, the end never
// came. The finished round's tiles go; an end sent after the scene still shows.
TEST_F(Round, AFreeSceneClearsARoundLeftOnTheTable) {
  // The table gets a hand, discards, a wall, a meld and a running clock, so each reset below has
  // something to undo.
  InPlay({0x11, 0x12, 0x13}, true);
  ASSERT_TRUE(Game(65, Discards({3, 3, 3, 3})));
  ASSERT_TRUE(Game(42, Wall(10, 20)));
  ASSERT_TRUE(Game(46, Combo(kMyChair, 1, 4, {0x31, 0x31, 0x31})));
  ASSERT_TRUE(Game(6, Clock(0, 10, 2)));
  // Without this check the null checks further down would also pass on a table that had drawn
  // nothing.
  ASSERT_NE(Under(kTagDiscards), nullptr);
  ASSERT_TRUE(view_->OnGameSceneMessage(0, false, Bytes(8).data(), 8));
  EXPECT_EQ(view_->GetGameStatus(), CGameView::kStatusFree);
  EXPECT_TRUE(view_->StartButton()->IsVisible());
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(T().hand_counts[c], 0) << c;
    EXPECT_EQ(T().discard_counts[c], 0) << c;
    EXPECT_EQ(T().meld_counts[c], 0) << c;
  }
  EXPECT_EQ(T().wall_end, 134);
  EXPECT_EQ(T().timer_chair, -1);
  // Zeroed counts do not prove that the pictures are gone, so the drawn containers are checked
  // apart from the data.
  for (int tag : {kTagOwnHand, kTagOtherHands, kTagDiscards, kTagMelds, kTagWall})
    EXPECT_EQ(Under(tag), nullptr) << tag;
  End e;
  e.scores[1] = 8;
  e.hand = {0x11, 0x11};
  ASSERT_TRUE(Game(2, GameEnd(e)));
  harness_->Advance(3.1);
  auto* result = dynamic_cast<GameResultLayer*>(view_->GetChildByTag(kTagResult));
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->IsVisible());
}

TEST_F(Round, DiceRollFiveFramesThenLieOnTheTableUntilTheHandsCome) {
  ASSERT_TRUE(Game(41, Bytes{3, 5}));
  EXPECT_EQ(view_->GetGameStatus(), 100);
  harness_->Step(8);
  // The dice are counted by tag over all children, since a null check could not tell one die from
  // two.
  int dice = 0;
  for (eng::Node* n : view_->TableBackground()->Children()) dice += n->Tag() == kTagDice ? 1 : 0;
  EXPECT_EQ(dice, 2);
  ASSERT_TRUE(Game(43, Hand({13, 13, 13, 13}, {0x11})));
  EXPECT_EQ(Under(kTagDice), nullptr);
  // Values outside 1..6 roll but leave no face.
  ASSERT_TRUE(Game(41, Bytes{0, 9}));
  // The hands above have already removed the first pair, so an empty tag now speaks for the second
  // roll only.
  harness_->Step(8);
  EXPECT_EQ(Under(kTagDice), nullptr);
}

TEST_F(Round, HandsArrivingWhileTheDiceRollEndTheRoll) {
  ASSERT_TRUE(Game(41, Bytes{3, 5}));
  // Two steps leave the roll unfinished. The eight steps after the hands would lay the dice on the
  // table if the roll still ran.
  harness_->Step(2);
  ASSERT_TRUE(Game(43, Hand({13, 13, 13, 13}, {0x11})));
  harness_->Step(8);
  EXPECT_EQ(Under(kTagDice), nullptr);
}

TEST_F(Round, TheBankerGetsTheFlag) {
  // Counted before the message, so that a flag added beside the faces would show as one child
  // more.
  const std::size_t before = Under(kTagFaces)->Children().size();
  ASSERT_TRUE(Game(47, Bytes{1}));
  EXPECT_EQ(T().banker, 1);
  EXPECT_EQ(Under(kTagFaces)->Children().size(), before);  // the flag hangs on the face back
}

// Returns the strings of the direct CharAtlas children in child order; other nodes are skipped.
std::vector<std::string> ScoreTexts(eng::Node* container) {
  std::vector<std::string> out;
  for (eng::Node* n : container->Children())
    if (auto* a = dynamic_cast<eng::CharAtlas*>(n)) out.push_back(a->String());
  return out;
}

TEST_F(Round, GameEndShowsScoresEndsTrusteeshipAndOpensTheResultThreeSecondsLater) {
  // Play, trusteeship and a running clock are set up first, so that the game end has each of them
  // to stop.
  view_->SetGameStatus(CGameView::kStatusPlaying);
  view_->AutoTrusteeship();
  ASSERT_TRUE(Game(6, Clock(0, 10, 2)));
  // Reading the packets also empties the list. What trusteeship sent is dropped here, so the later
  // check sees only what the game end sends.
  Sent();
  End e;
  e.scores[0] = -15;
  e.scores[1] = 0;
  e.scores[2] = 30;
  e.scores[3] = -15;
  e.column_a[2] = 4;
  e.hand = {0x11, 0x11};
  ASSERT_TRUE(Game(2, GameEnd(e)));
  EXPECT_FALSE(T().trusteed);
  EXPECT_FALSE(view_->TrusteeBar()->IsVisible());
  EXPECT_EQ(view_->GetGameStatus(), 0);
  EXPECT_EQ(T().timer_chair, -1);
  EXPECT_TRUE(Sent().empty());  // trusteeship ends silently
  const auto texts = ScoreTexts(Under(kTagRoundScores));
  // The score strings carry '.' before a negative number and '/' before zero or more: -15 gives
  // ".15", 0 gives "/0", 30 gives "/30".
  EXPECT_EQ(texts, (std::vector<std::string>{".15", "/0", "/30", ".15"}));
  // The window is a child of the view as soon as the end arrives, but hidden; the wait only
  // reveals it.
  auto* result = dynamic_cast<GameResultLayer*>(view_->GetChildByTag(kTagResult));
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->IsVisible());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(result->WinBanner(i)->IsVisible());  // own score 0
  // 2.9 and then 0.2 seconds put one look on each side of the three-second mark.
  harness_->Advance(2.9);
  EXPECT_FALSE(result->IsVisible());
  harness_->Advance(0.2);
  EXPECT_TRUE(result->IsVisible());
  EXPECT_TRUE(view_->StartButton()->IsVisible());
  // The back key closes the window only.
  EXPECT_TRUE(harness_->PressBack());
  harness_->Step();
  EXPECT_EQ(view_->GetChildByTag(kTagResult), nullptr);
  // Closing with the back key must not ready the player, unlike the window's own start button.
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Round, ANegativeValueInTheResultWindowDrawsAMinusSign) {
  End e;
  e.scores[kMyChair] = 12;
  e.column_a[kMyChair] = -3;
  ASSERT_TRUE(Game(2, GameEnd(e)));
  harness_->Advance(3.1);
  auto* result = dynamic_cast<GameResultLayer*>(view_->GetChildByTag(kTagResult));
  ASSERT_NE(result, nullptr);
  eng::CharAtlas* big = nullptr;
  // The window writes a plain "-3", not the '.' form of the table scores. The string alone does
  // not prove that a minus is drawn, so the node found here goes on to a pixel check.
  for (eng::Node* n : result->ScoreSheet()->Children())
    if (auto* a = dynamic_cast<eng::CharAtlas*>(n); a && a->String() == "-3") big = a;
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(drawn::DrawsMinusThenDigit(*harness_, big));
}

TEST_F(Round, AWinningResultShowsTheBannerAndStartFromTheWindowReadies) {
  End e;
  e.scores[kMyChair] = 12;
  e.column_a[kMyChair] = 3;
  e.meld_count = 4;
  e.hand = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x21, 0x22, 0x23, 0x24, 0x24};
  ASSERT_TRUE(Game(2, GameEnd(e)));
  harness_->Advance(3.1);
  auto* result = dynamic_cast<GameResultLayer*>(view_->GetChildByTag(kTagResult));
  ASSERT_NE(result, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(result->WinBanner(i)->IsVisible());
  std::vector<std::string> big;
  // The start values lie outside the sheet on opposite sides, so the first tile found replaces
  // them.
  float last_tile_x = 0, first_tile_x = 1e9f;
  for (eng::Node* n : result->ScoreSheet()->Children()) {
    if (auto* a = dynamic_cast<eng::CharAtlas*>(n)) big.push_back(a->String());
    // Hand tiles are recognised by their z-order and by the row 106 below the sheet's top.
    if (n->ZOrder() == 2 && n->PositionY() == result->ScoreSheet()->ContentSize().height - 106) {
      last_tile_x = std::max(last_tile_x, n->PositionX());
      // Nodes left of 682 in the same row are kept out of the minimum, which would otherwise not
      // give the start of the hand.
      if (n->PositionX() >= 238 + 444) first_tile_x = std::min(first_tile_x, n->PositionX());
    }
  }
  EXPECT_EQ(big, (std::vector<std::string>{"3", "12"}));
  EXPECT_FLOAT_EQ(first_tile_x, 238 + 444);
  // Fourteen tiles lie 29 apart, and the last stands 20 further off: 682 + 13 * 29 + 20 = 1079.
  EXPECT_FLOAT_EQ(last_tile_x, 238 + 444 + 13 * 29 + 20);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-result-win")));
  // Start in the window closes it and sends the same 101/2 packet as the start button on the
  // table.
  result->menubtStart();
  harness_->Step();
  EXPECT_EQ(view_->GetChildByTag(kTagResult), nullptr);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].main, 101);
  EXPECT_EQ(sent[0].sub, 2);
}

}  // namespace
}  // namespace tabletest
