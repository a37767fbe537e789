// The player's side of play: claim offers and their buttons, the chi panel, kongs, the own
// hand's taps and drags, the discard that only happens for a tile really in the hand, and
// trusteeship with its time-outs.
#include "engine/services/Log.h"
#include "tests/table/TableViewFixture.h"

namespace tabletest {
namespace {

using PlayerActions = TableView;

// Sorted, so an index names a tile: [3] is 0x14, [8] is 0x19, and the last, 0x41, is the
// rightmost. Leaving out the last gives the tests a thirteen-tile hand.
const std::vector<std::uint8_t> kFourteen = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                             0x18, 0x19, 0x21, 0x22, 0x23, 0x24, 0x41};

// Sub 52: action bits and tile.
std::pair<std::uint32_t, std::uint8_t> ActionOf(const Packet& p) {
  // The action bits are the 32-bit value at offset 0 and the tile is byte 4; at() throws if the
  // payload is too short for it.
  return {Get32(p.payload, 0), p.payload.at(4)};
}

TEST_F(PlayerActions, PengOnlyOfferShowsPengAndPassAtTheirPlaces) {
  // The offer that follows names no tile. The 0x25 in the answer comes from this discard, so sub
  // 51 has to come before sub 50.
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x25)));
  ASSERT_TRUE(Game(50, ActionPower(false, 0x008)));
  eng::MenuItem* peng = view_->ClaimButton(1);
  eng::MenuItem* pass = view_->ClaimButton(4);
  EXPECT_TRUE(view_->ClaimMenu()->IsVisible());
  EXPECT_TRUE(peng->IsVisible());
  EXPECT_TRUE(pass->IsVisible());
  EXPECT_FALSE(view_->ClaimButton(0)->IsVisible());
  EXPECT_FALSE(view_->ChiCancelButton()->IsVisible());
  // Slots are 150 apart: pass takes 930, the next button offered 780 and, in the following test,
  // chi takes 630. Each x is the slot less half the button's width.
  EXPECT_FLOAT_EQ(peng->PositionX(), 780 - peng->ContentSize().width / 2);
  EXPECT_FLOAT_EQ(pass->PositionX(), 930 - pass->ContentSize().width / 2);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-claim-peng")));
  harness_->TapNode(peng);
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sub, 52);
  EXPECT_EQ(sent[0].payload.size(), 8u);
  EXPECT_EQ(ActionOf(sent[0]), std::make_pair(0x008u, std::uint8_t{0x25}));
  EXPECT_FALSE(view_->ClaimMenu()->IsVisible());
}

TEST_F(PlayerActions, TwoChiVariantsOpenThePanelAndABarSendsItsOwnBit) {
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x15)));
  ASSERT_TRUE(Game(50, ActionPower(false, 0x001 | 0x004 | 0x100)));
  EXPECT_FLOAT_EQ(view_->ClaimButton(3)->PositionX(),
                  780 - view_->ClaimButton(3)->ContentSize().width / 2);
  EXPECT_FLOAT_EQ(view_->ClaimButton(0)->PositionX(),
                  630 - view_->ClaimButton(0)->ContentSize().width / 2);
  // Two chi bits are offered, so the tap cannot tell which one is meant: it opens the panel and
  // sends nothing until a bar is chosen.
  harness_->TapNode(view_->ClaimButton(0));
  ASSERT_NE(Under(kTagChiPanel), nullptr);
  EXPECT_TRUE(Under(kTagChiPanel)->IsVisible());
  EXPECT_TRUE(view_->ChiCancelButton()->IsVisible());
  EXPECT_FALSE(view_->ClaimMenu()->IsVisible());
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-chi-panel")));
  // Cancel brings the buttons back.
  harness_->TapNode(view_->ChiCancelButton());
  EXPECT_FALSE(Under(kTagChiPanel)->IsVisible());
  EXPECT_TRUE(view_->ClaimMenu()->IsVisible());
  EXPECT_TRUE(SentGame().empty());
  // Bar 1 (the second from the right) is the 0x004 variant.
  harness_->TapNode(view_->ClaimButton(0));
  // Bars are 124 wide and run leftwards from x = 940: bar 0 covers 816 to 940 and bar 1 covers 692
  // to 816, so its middle is 754.
  harness_->Tap({940 - 124 - 62, 110 + 30});
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ActionOf(sent[0]), std::make_pair(0x004u, std::uint8_t{0x15}));
  EXPECT_EQ(Under(kTagChiPanel), nullptr);
}

using PlayerActionsAt = TableViewAt;

TEST_P(PlayerActionsAt, AnOpenedChiPanelGoesWithItsOffer) {
  // Whatever ends the offer while the panel is open takes the panel with it; touches on the
  // hand then work again.
  struct Case {
    const char* what;
    // Returns void because ASSERT needs that. A failed ASSERT in here leaves just the lambda, so
    // the checks after c.end() still run.
    std::function<void()> end;
    bool hand_after;  // still the player's round, not trusteed
  };
  const Case cases[] = {
      {"another chair's peng and its clock",
       [&] {
         ASSERT_TRUE(Game(49, ActionType(2, 0x008)));
         ASSERT_TRUE(Game(6, Clock(0, 15, 2)));
       },
       true},
      {"a new offer without chi", [&] { ASSERT_TRUE(Game(50, ActionPower(false, 0x008))); }, true},
      {"the claim clock running out", [&] { harness_->Advance(6.2); }, false},
      {"the round's end", [&] { ASSERT_TRUE(Game(2, GameEnd(End{}))); }, false},
  };
  for (const Case& c : cases) {
    const bool first = &c == &cases[0];
    // The cases share one view, so each starts from a reset table; otherwise what one case left
    // behind would pass into the next.
    view_->ResetTable();
    InPlay({kFourteen.begin(), kFourteen.end() - 1}, false);
    ASSERT_TRUE(Game(51, PlayingMah(0, 0x15)));
    ASSERT_TRUE(Game(6, Clock(1, 5, kMyChair)));
    ASSERT_TRUE(Game(50, ActionPower(false, 0x001 | 0x004)));
    harness_->TapNode(view_->ClaimButton(0));
    ASSERT_NE(Under(kTagChiPanel), nullptr) << c.what;
    ASSERT_TRUE(Under(kTagChiPanel)->IsVisible()) << c.what;
    // SentGame() hands over what was sent since its last call, so calling it and dropping the
    // result empties the list before the part under test.
    SentGame();
    c.end();
    EXPECT_EQ(Under(kTagChiPanel), nullptr) << c.what;
    EXPECT_FALSE(S().chi_panel_open) << c.what;
    EXPECT_FALSE(view_->ChiCancelButton()->IsVisible()) << c.what;
    if (!c.hand_after) continue;
    ASSERT_TRUE(Game(43, Hand({13, 14, 13, 13}, kFourteen)));
    ASSERT_TRUE(Game(50, ActionPower(true, 0)));
    if (first) {
      harness_->Capture();
      EXPECT_TRUE(harness_->Screenshot(SizedShot("table-chi-panel-closed")));
    }
    // The first tap raises the tile and the second plays it. A panel still taking the touches
    // would leave nothing sent.
    harness_->TapNode(view_->OwnHandPictures()[3]);
    harness_->TapNode(view_->OwnHandPictures()[3]);
    const auto sent = SentGame();
    EXPECT_EQ(sent.size(), 1u) << c.what;
    if (sent.size() != 1) continue;
    EXPECT_EQ(sent[0].sub, 51) << c.what;
    EXPECT_EQ(sent[0].payload, Bytes{0x14}) << c.what;
  }
}

TEST_P(PlayerActionsAt, TheReplacementTilesGoOnceOneIsChosenOrTheOfferEnds) {
  struct Case {
    const char* what;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"a tile tapped",
       [&] {
         // The right-hand bar covers 816 to 940 and holds two tiles, each with 62 of the width; x
         // = 909 is the middle of the second, 0x44. The point goes through Design() because this
         // test runs at two sizes.
         harness_->Tap(harness_->Design({940 - 124 + 62 + 31, 110 + 30}));
       }},
      {"the clock running out",
       [&] {
         ASSERT_TRUE(Game(6, Clock(2, 1, kMyChair)));
         harness_->Advance(2.2);
       }},
      {"the clock running out while trusteed",
       [&] {
         // Trusteeship comes first because the own clock then runs three seconds, not the one
         // given. That is why this case advances 4.2 and the one before it 2.2.
         view_->AutoTrusteeship();
         ASSERT_TRUE(Game(6, Clock(2, 1, kMyChair)));
         harness_->Advance(4.2);
       }},
      {"the server's next offer", [&] { ASSERT_TRUE(Game(50, ActionPower(true, 0))); }},
      {"the round's end", [&] { ASSERT_TRUE(Game(2, GameEnd(End{}))); }},
  };
  for (const Case& c : cases) {
    const bool first = &c == &cases[0];
    view_->ResetTable();
    view_->SetGameStatus(CGameView::kStatusPlaying);
    ASSERT_TRUE(Game(43, Hand({13, 13, 13, 13}, {kFourteen.begin(), kFourteen.end() - 1})));
    // Sub 55 puts the two tiles up and sub 50 with 0x080 opens the choice. Each ending has to take
    // away both nodes, kTagTwoBack and kTagKongBar.
    ASSERT_TRUE(Game(55, Bytes{0x33, 0x44}));
    ASSERT_TRUE(Game(50, ActionPower(false, 0x080)));
    ASSERT_EQ(Under(kTagTwoBack)->Children().size(), 2u) << c.what;
    if (first) {
      harness_->Capture();
      EXPECT_TRUE(harness_->Screenshot(SizedShot("table-replacement-offer")));
    }
    SentGame();
    c.end();
    EXPECT_EQ(Under(kTagTwoBack), nullptr) << c.what;
    EXPECT_EQ(Under(kTagKongBar), nullptr) << c.what;
    if (first) {
      const auto sent = SentGame();
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(ActionOf(sent[0]), std::make_pair(0x080u, std::uint8_t{0x44}));
      ASSERT_TRUE(Game(43, Hand({13, 14, 13, 13}, kFourteen)));
      harness_->Capture();
      EXPECT_TRUE(harness_->Screenshot(SizedShot("table-replacement-chosen")));
    }
  }
}

TABLE_AT_BOTH_SIZES(PlayerActionsAt);

TEST_F(PlayerActions, ASingleChiVariantSendsThatBitNotTheOffer) {
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x15)));
  ASSERT_TRUE(Game(50, ActionPower(false, 0x002 | 0x008)));
  // One chi bit needs no panel. The reply is 0x002 alone: echoing the offer would send 0x00A and
  // claim the peng as well.
  harness_->TapNode(view_->ClaimButton(0));
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ActionOf(sent[0]), std::make_pair(0x002u, std::uint8_t{0x15}));
}

TEST_F(PlayerActions, OwnHandKongTakesTheLastListedTile) {
  InPlay({0x11, 0x11, 0x11, 0x11, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x31, 0x32},
         false);
  // Two kong bits and two tiles are offered, but the button stands for one pair: the tile listed
  // last, 0x32, with 0x040, not the four 0x11 in the hand.
  ASSERT_TRUE(Game(50, ActionPower(true, 0x020 | 0x040, {0x11, 0x32})));
  EXPECT_EQ(T().kong_action, 0x040u);
  EXPECT_EQ(T().kong_tile, 0x32);
  harness_->TapNode(view_->ClaimButton(2));
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ActionOf(sent[0]), std::make_pair(0x040u, std::uint8_t{0x32}));
}

TEST_F(PlayerActions, PassWhileThePlayerMayDiscardDoesNothing) {
  InPlay(kFourteen, false);
  // With the first argument true the player may discard, so hu is offered on the own turn; pass
  // then sends nothing and the offer stays open.
  ASSERT_TRUE(Game(50, ActionPower(true, 0x100)));
  harness_->TapNode(view_->ClaimButton(4));
  EXPECT_TRUE(SentGame().empty());
  EXPECT_TRUE(view_->ClaimMenu()->IsVisible());
  EXPECT_TRUE(T().may_discard);
}

TEST_F(PlayerActions, ReplacementBarSendsTheTouchedTile) {
  ASSERT_TRUE(Game(55, Bytes{0x33, 0x44}));
  EXPECT_EQ(Under(kTagTwoBack)->Children().size(), 2u);
  ASSERT_TRUE(Game(50, ActionPower(false, 0x080)));
  ASSERT_NE(Under(kTagKongBar), nullptr);
  harness_->Tap({940 - 124 + 62 + 31, 110 + 30});
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ActionOf(sent[0]), std::make_pair(0x080u, std::uint8_t{0x44}));
  EXPECT_EQ(Under(kTagKongBar), nullptr);
}

TEST_F(PlayerActions, TappingATileTwicePlaysIt) {
  InPlay(kFourteen, true);
  eng::Sprite* tile = view_->OwnHandPictures()[3];
  // The resting height is 50 (86 / 2 is 43, plus 7); a raised tile stands 30 higher, at 80.
  const float y0 = 86 / 2 + 7;
  harness_->Tap(tile->Position());
  EXPECT_FLOAT_EQ(tile->PositionY(), y0 + 30);
  EXPECT_EQ(S().raised, 3);
  EXPECT_TRUE(SentGame().empty());
  harness_->Tap(tile->Position());
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sub, 51);
  EXPECT_EQ(sent[0].payload, Bytes{0x14});
  // The view takes the tile out itself, with no message from the server, and clears may_discard so
  // that a second discard cannot follow.
  EXPECT_EQ(T().hand_counts[kMyChair], 13);
  EXPECT_EQ(view_->OwnHandPictures().size(), 13u);
  EXPECT_FALSE(T().may_discard);
}

TEST_F(PlayerActions, DraggingUpMoreThanATileHeightPlaysAndHalfOnlyRaises) {
  InPlay(kFourteen, true);
  const float y0 = 86 / 2 + 7;
  eng::Vec2 at = view_->OwnHandPictures()[5]->Position();
  // With a tile height of 86, a drag of 40 falls short and just raises the tile; the drags of 120
  // further down go past it.
  harness_->Drag(at, {at.x, at.y + 40});
  EXPECT_TRUE(SentGame().empty());
  EXPECT_FLOAT_EQ(view_->OwnHandPictures()[5]->PositionY(), y0 + 30);
  at = view_->OwnHandPictures()[0]->Position();
  harness_->Drag(at, {at.x, at.y + 120});
  // A raised tile blocks dragging: tile 0 stays, and the end above the hand raises nothing.
  EXPECT_TRUE(SentGame().empty());
  EXPECT_EQ(S().raised, 5);
  EXPECT_FLOAT_EQ(view_->OwnHandPictures()[0]->PositionY(), y0);
  // From a fresh hand, a drag plays.
  InPlay(kFourteen, true);
  at = view_->OwnHandPictures()[8]->Position();
  harness_->Drag(at, {at.x, at.y + 120});
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, Bytes{0x19});
}

TEST_F(PlayerActions, TheHandIgnoresTouchesUnlessItIsThePlayersTurnToDiscard) {
  InPlay({kFourteen.begin(), kFourteen.end() - 1}, true);  // 13 tiles: not a discard hand
  const eng::Vec2 at = view_->OwnHandPictures()[2]->Position();
  harness_->Tap(at);
  harness_->Tap(at);
  EXPECT_TRUE(SentGame().empty());
  EXPECT_FLOAT_EQ(view_->OwnHandPictures()[2]->PositionY(), at.y);
  // Now the hand has the right size but the turn is missing, so each of the two conditions is
  // shown to block touches by itself.
  InPlay(kFourteen, false);
  ASSERT_TRUE(Game(50, ActionPower(false, 0)));  // not the player's turn
  harness_->Tap(view_->OwnHandPictures()[2]->Position());
  EXPECT_EQ(S().raised, -1);
}

TEST_F(PlayerActions, ADiscardOfATileNotInTheHandChangesNothing) {
  InPlay(kFourteen, true);
  std::vector<std::string> errors;
  // The sink holds a reference to the local errors. It is reset straight after the call, before an
  // ASSERT could return early and leave that reference dangling.
  eng::SetLogSink([&](eng::LogLevel level, std::string_view line) {
    if (level == eng::LogLevel::Error) errors.emplace_back(line);
  });
  view_->OnTuoGuanMahClick(0x39);
  eng::SetLogSink({});
  // The client's one error line, naming the source by its path in the tree.
  ASSERT_EQ(errors.size(), 1u);
  // rfind(text, 0) == 0 asks whether the line starts with text. The number after "line:" is left
  // out, so moving code in CGameViewPlay.cpp does not break the test.
  EXPECT_EQ(errors[0].rfind("Classes/table/CGameViewPlay.cpp function:OnTuoGuanMahClick line:", 0),
            0u)
      << errors[0];
  EXPECT_TRUE(errors[0].ends_with(" discard of a tile not in the hand (0x39)")) << errors[0];
  EXPECT_EQ(T().hand_counts[kMyChair], 14);
  EXPECT_TRUE(T().may_discard);
  EXPECT_TRUE(SentGame().empty());
  // An empty hand never wraps below zero.
  ASSERT_TRUE(Game(43, Hand({13, 0, 13, 13}, {})));
  ASSERT_TRUE(Game(50, ActionPower(true, 0)));
  view_->OnTuoGuanMahClick(0x11);
  // The tile has to be found before the count is lowered; from 0, a blind decrement would wrap or
  // go negative.
  EXPECT_EQ(T().hand_counts[kMyChair], 0);
  EXPECT_TRUE(SentGame().empty());
}

TEST_F(PlayerActions, OtherPlayersClaimsShowTheirPictureAndVoice) {
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x25)));
  ASSERT_TRUE(Game(49, ActionType(2, 0x008)));  // chair 2: a girl, on the left
  EXPECT_TRUE(Under(kTagPlaying)->Children().empty());
  ASSERT_FALSE(harness_->Sounds().empty());
  EXPECT_EQ(harness_->Sounds().back().file, "girl/40.mp3");
  ASSERT_TRUE(Game(49, ActionType(0, 0x010 | 0x020)));  // not one exact value: no voice
  // 0x010 | 0x020 is 0x030, which equals no single claim, so the latest sound is still the one
  // from chair 2.
  EXPECT_EQ(harness_->Sounds().back().file, "girl/40.mp3");
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-claim-animation")));
}

// ---- trusteeship ----

std::vector<std::pair<std::uint32_t, std::uint8_t>> Trustees(const std::vector<Packet>& sent) {
  // Keeps the order sent and drops other subs, so trusteeship messages can be counted among
  // discards. The second of each pair is 1 for starting and 0 for cancelling.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> out;
  for (const Packet& p : sent)
    if (p.sub == 59) out.emplace_back(Get32(p.payload, 0), p.payload.at(4));
  return out;
}

TEST_F(PlayerActions, TrusteeshipButtonOnlyDuringPlayAndOnlyOnce) {
  view_->menubtTrusteeship();
  EXPECT_TRUE(SentGame().empty());
  EXPECT_FALSE(T().trusteed);
  view_->SetGameStatus(CGameView::kStatusPlaying);
  view_->menubtTrusteeship();
  view_->menubtTrusteeship();
  EXPECT_EQ(Trustees(SentGame()), (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{1, 1}}));
  EXPECT_TRUE(view_->TrusteeBar()->IsVisible());
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-trusteeship")));
  harness_->TapNode(view_->CancelTrusteeButton());
  EXPECT_EQ(Trustees(SentGame()), (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{1, 0}}));
  EXPECT_FALSE(view_->TrusteeBar()->IsVisible());
}

TEST_F(PlayerActions, AClaimClockRunningOutStartsTrusteeshipThenPasses) {
  view_->SetGameStatus(CGameView::kStatusPlaying);
  ASSERT_TRUE(Game(50, ActionPower(false, 0x008)));
  ASSERT_TRUE(Game(6, Clock(1, 2, kMyChair)));
  harness_->Advance(3.2);
  const auto sent = SentGame();
  // Trusteeship is announced before the claim is answered. The pass itself is an ordinary sub 52
  // with no action bit and tile 0.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].sub, 59);
  EXPECT_EQ(sent[0].payload.at(4), 1);
  EXPECT_EQ(sent[1].sub, 52);
  EXPECT_EQ(ActionOf(sent[1]), std::make_pair(0u, std::uint8_t{0}));
}

TEST_F(PlayerActions, AReplacementClockRunningOutTakesTheFirstTile) {
  view_->SetGameStatus(CGameView::kStatusPlaying);
  ASSERT_TRUE(Game(55, Bytes{0x33, 0x44}));
  ASSERT_TRUE(Game(50, ActionPower(false, 0x080)));
  ASSERT_TRUE(Game(6, Clock(2, 1, kMyChair)));
  harness_->Advance(2.2);
  auto sent = SentGame();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].sub, 59);  // not trusteed: trusteeship first
  EXPECT_EQ(ActionOf(sent[1]), std::make_pair(0x080u, std::uint8_t{0x33}));
  EXPECT_EQ(Under(kTagKongBar), nullptr);
  // Trusteed already: only the choice.
  ASSERT_TRUE(Game(50, ActionPower(false, 0x080)));
  // Nine seconds are cut to three under trusteeship, so advancing 4.2 is enough. No new sub 55 was
  // sent: the tiles from the first one are still used, hence 0x33 again.
  ASSERT_TRUE(Game(6, Clock(2, 9, kMyChair)));
  harness_->Advance(4.2);
  sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ActionOf(sent[0]), std::make_pair(0x080u, std::uint8_t{0x33}));
}

TEST_F(PlayerActions, TheThirdDiscardTimeOutStartsTrusteeshipAndStillDiscards) {
  for (int round = 1; round <= 3; ++round) {
    // Time-outs are counted across these InPlay calls. Rounds 1 and 2 send the discard without sub
    // 59; round 3 sends sub 59 too, with the discard still last, which is why back() is checked.
    InPlay(kFourteen, true);
    ASSERT_TRUE(Game(6, Clock(0, 1, kMyChair)));
    harness_->Advance(2.2);
    const auto sent = SentGame();
    ASSERT_FALSE(sent.empty()) << round;
    EXPECT_EQ(sent.back().sub, 51);
    EXPECT_EQ(sent.back().payload, Bytes{0x41}) << "the rightmost tile";
    EXPECT_EQ(Trustees(sent).size(), round == 3 ? 1u : 0u) << round;
    EXPECT_EQ(T().trusteed, round == 3);
  }
}

TEST_F(PlayerActions, WhileTrusteedTheOwnClockIsThreeSecondsAndHuIsTakenAtOnce) {
  view_->SetGameStatus(CGameView::kStatusPlaying);
  view_->AutoTrusteeship();
  InPlay(kFourteen, false);
  SentGame();
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x33)));
  ASSERT_TRUE(Game(50, ActionPower(false, 0x100)));
  // No clock has been set here, so the answer comes from handling the offer itself, with the tile
  // of the last discard, 0x33.
  auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ActionOf(sent[0]), std::make_pair(0x100u, std::uint8_t{0x33}));
  EXPECT_TRUE(view_->ClaimButton(3)->IsVisible());  // laid out all the same
  ASSERT_TRUE(Game(50, ActionPower(true, 0)));
  ASSERT_TRUE(Game(6, Clock(0, 15, kMyChair)));
  EXPECT_EQ(T().timer_seconds, 3);
  // At 3.05 seconds the three are spent but nothing goes out yet; the discard follows within the
  // next second, by 4.05. This lag is why other tests advance 1.2 seconds more than their clock.
  harness_->Advance(3.05);
  EXPECT_TRUE(SentGame().empty());
  harness_->Advance(1.0);
  sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, Bytes{0x41});
}

}  // namespace
}  // namespace tabletest
