// The view's core: record sizes, the range checks every game message passes at entry, chairs
// and view positions, scene and frame messages, user events, the clock, the drop-down.
#include "Classes/ui/LoadingLayer.h"
#include "Classes/ui/ModalDialogLayer.h"
#include "engine/nodes/Label.h"
#include "engine/services/Log.h"
#include "tests/common/DrawnPixels.h"
#include "tests/table/TableViewFixture.h"

namespace tabletest {
namespace {

using GameViewCore = TableView;

// Compares tiles, counts and turn state between two snapshots. The array members go through memcmp
// with sizeof of the whole member, so a difference in an unused place counts too. A field that
// isn't listed here is not watched by the out-of-range test, so a new TableData field has to be
// added by hand.
bool SameTable(const TableData& a, const TableData& b) {
  return std::memcmp(a.wall, b.wall, sizeof a.wall) == 0 &&
         std::memcmp(a.hands, b.hands, sizeof a.hands) == 0 &&
         std::memcmp(a.hand_counts, b.hand_counts, sizeof a.hand_counts) == 0 &&
         std::memcmp(a.melds, b.melds, sizeof a.melds) == 0 &&
         std::memcmp(a.meld_counts, b.meld_counts, sizeof a.meld_counts) == 0 &&
         std::memcmp(a.discards, b.discards, sizeof a.discards) == 0 &&
         std::memcmp(a.discard_counts, b.discard_counts, sizeof a.discard_counts) == 0 &&
         a.wall_begin == b.wall_begin && a.wall_end == b.wall_end && a.banker == b.banker &&
         a.timer_chair == b.timer_chair && a.may_discard == b.may_discard &&
         a.actions == b.actions && a.kong_action == b.kong_action &&
         a.current_tile == b.current_tile && a.trusteed == b.trusteed;
}

TEST_F(GameViewCore, RecordsOfTheWrongSizeAreRefusedAndChangeNothing) {
  struct Case {
    std::uint16_t sub;
    std::size_t size;
  };
  // Pairs of sub command and a size its handler must refuse, some just one byte off: 42 takes 2
  // bytes and gets 1, 47 takes 1 and gets 2, 48 takes 220 and gets 219.
  const Case cases[] = {{2, 167}, {6, 4},    {10, 7}, {41, 3},   {42, 1},  {43, 17}, {45, 195},
                        {47, 2},  {48, 219}, {49, 9}, {50, 15},  {51, 3},  {54, 1},  {55, 3},
                        {56, 5},  {57, 11},  {58, 9}, {65, 437}, {200, 75}};
  std::vector<std::string> errors;
  // Only Error lines are collected, so output at other levels can't upset the count of exactly one
  // error per refused record.
  eng::SetLogSink([&](eng::LogLevel level, std::string_view line) {
    if (level == eng::LogLevel::Error) errors.emplace_back(line);
  });
  for (const Case& c : cases) {
    // Emptied for each case, so that the count below belongs to this record alone.
    errors.clear();
    EXPECT_FALSE(Game(c.sub, Bytes(c.size, 1))) << c.sub;
    ASSERT_EQ(errors.size(), 1u) << c.sub;
    // The view's source, by its path in the tree (the view spans several CGameView*.cpp).
    EXPECT_EQ(errors[0].rfind("Classes/table/CGameView", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(".cpp function:"), std::string::npos) << errors[0];
  }
  // The sink writes to the local vector by reference, so it has to be taken out before the
  // function returns.
  eng::SetLogSink({});
  // These are the values of a table nothing has touched. The refused records were filled with
  // ones, so a handler that read one in spite of its size could show up here.
  EXPECT_EQ(T().wall_end, 134);
  EXPECT_EQ(T().hand_counts[kMyChair], 0);
  EXPECT_EQ(T().base_score, 1);
  // The ignored sub commands take anything, and an unknown one is consumed.
  for (std::uint16_t sub : {3, 4, 5, 7, 44, 61, 62, 63, 64, 99})
    EXPECT_TRUE(Game(sub, Bytes(5, 9)));
  // A null payload of the right size does nothing.
  EXPECT_TRUE(view_->OnGameMessage(42, nullptr, 2));
  // Neither the refused records nor the ignored ones may cause a reply to the server.
  EXPECT_TRUE(Sent().empty());
}

// Counts, places and chairs beyond what the table holds: the record is ignored whole.
TEST_F(GameViewCore, OutOfRangeCountsPlacesAndChairsIgnoreTheWholeRecord) {
  InPlay({0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x21, 0x22, 0x23, 0x24, 0x25},
         false);
  // A copy taken once, after the hand is dealt. Each case is compared with this same state, so a
  // record that slips through also fails the cases after it.
  const TableData before = T();
  // The record starts out well formed and then gets a single bad byte: the counts begin at 192,
  // one for each chair, so byte 195 gives chair 3 five melds.
  Bytes combo = Combo(0, 2, 4, {0x21, 0x21, 0x21});
  combo[192 + 3] = 5;
  // 216 bytes of tiles are followed by four counts. Three chairs get a valid 3 and the last gets
  // 15, one more than a full hand of 14, so the single bad count has to stop the other chairs'
  // tiles as well.
  Bytes ming(220, 0x11);
  for (int c = 0; c < 4; ++c) ming[216 + c] = 3;
  ming[219] = 15;
  Bytes discards = Discards({3, 3, 3, 3});
  discards[433] = 55;
  // Two end records, each with one count too high, so that neither check can hide behind the
  // other: 15 hand tiles here, five melds in the second.
  End end;
  end.scores[kMyChair] = 5;
  end.hand_count = 15;
  End end2;
  end2.meld_count = 5;
  struct Case {
    std::uint16_t sub;
    Bytes record;
  };
  // All of these have the right size, so only the range checks can stop them. Places run from 0 to
  // 135 and chairs from 0 to 3, which makes 136 and 4 the first bad values. The chair 0x10002 in
  // the last chat record would become a valid 2 if it were cut to 16 bits before the check.
  const Case cases[] = {
      {42, Wall(0, 136)},
      {42, Wall(200, 10)},
      {54, OpenMah(136, 0x11)},
      {43, Hand({13, 15, 13, 13}, {})},
      {45, combo},
      {48, ming},
      {65, discards},
      {50, ActionPower(true, 0x20, {0x11, 0x12}, 5)},
      {51, PlayingMah(4, 0x11)},
      {49, ActionType(0xFF, 0x008)},
      {6, Clock(0, 15, 4)},
      {47, Bytes{4}},
      {2, GameEnd(end)},
      {2, GameEnd(end2)},
      {200, ChatMsg(1, 0, 4)},
      {200, ChatMsg(1, 0, 0x10002)},
  };
  for (const Case& c : cases) {
    // An out-of-range record still returns true, as consumed; false is kept for a record of the
    // wrong size.
    EXPECT_TRUE(Game(c.sub, c.record)) << c.sub;
    EXPECT_TRUE(SameTable(T(), before)) << "sub " << c.sub;
  }
  // SameTable sees only the table data. The result window, the chat bubble, the game status and
  // the packets sent are checked apart from it, since a handler could touch them before it looked
  // at its ranges.
  EXPECT_EQ(view_->GetChildByTag(kTagResult), nullptr);
  EXPECT_FALSE(view_->ChatBubble(0)->IsVisible());
  EXPECT_EQ(view_->GetGameStatus(), CGameView::kStatusPlaying);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(GameViewCore, ChairsMapToViewPositionsAroundThePlayer) {
  // Own chair 1: the next chair sits left, the one before right, the other opposite.
  EXPECT_EQ(view_->GetMeChairID(), kMyChair);
  // With the player on chair 1 the four results equal (chair + 1) % 4: chair 1 gives 2, the
  // player's own place, and chair 3 wraps round to 0.
  EXPECT_EQ(view_->GetDirectionFromChair(1), 2);
  EXPECT_EQ(view_->GetDirectionFromChair(2), 3);
  EXPECT_EQ(view_->GetDirectionFromChair(0), 1);
  EXPECT_EQ(view_->GetDirectionFromChair(3), 0);
  // A chair that doesn't exist gives -1, so a caller must test the result before using it as an
  // index.
  EXPECT_EQ(view_->GetDirectionFromChair(4), -1);
  EXPECT_EQ(view_->GetDirectionFromChair(0xFFFF), -1);
  // GetUserInfo takes a view position and not a chair. Position 3 belongs to chair 2, whose user
  // id is 2000 + 2.
  for (std::uint16_t v = 0; v < 4; ++v) ASSERT_NE(view_->GetUserInfo(v), nullptr) << v;
  EXPECT_EQ(view_->GetUserInfo(3)->user_id, 2002u);
  // Every seated user has a face.
  EXPECT_EQ(Under(kTagFaces)->Children().size(), 4u);
}

TEST_F(GameViewCore, SceneMessages) {
  // Only 8 bytes for a free table.
  EXPECT_FALSE(view_->OnGameSceneMessage(0, false, Bytes(7).data(), 7));
  EXPECT_TRUE(view_->OnGameSceneMessage(0, true, Bytes(8).data(), 8));
  EXPECT_FALSE(view_->StartButton()->IsVisible());  // look-on keeps it hidden
  EXPECT_TRUE(view_->OnGameSceneMessage(0, false, Bytes(8).data(), 8));
  EXPECT_TRUE(view_->StartButton()->IsVisible());
  EXPECT_TRUE(view_->BaseLabel()->IsVisible());  // four at the table
  EXPECT_EQ(static_cast<eng::Label*>(view_->BaseLabel())->String(), "底注: 1");
  EXPECT_TRUE(view_->OnGameSceneMessage(100, false, nullptr, 0));
  // A scene of a game in play needs no payload at all, and its status number becomes the view's
  // game status.
  EXPECT_EQ(view_->GetGameStatus(), 100);
  EXPECT_FALSE(view_->StartButton()->IsVisible());
  EXPECT_TRUE(view_->TaskButton()->IsVisible());
  EXPECT_TRUE(view_->OnGameSceneMessage(7, false, nullptr, 0));
}

TEST_F(GameViewCore, AFreeTableWithOnlyThePlayerShowsStartButNoBaseLabel) {
  // 0xFFFF for table and chair takes the three others off their seats. This must come before the
  // scene message, which then finds the player alone.
  for (std::uint16_t chair : {0, 2, 3})
    Deliver(2, 101, roomtest::UserStatus(2000 + chair, 0xFFFF, 0xFFFF, 1));
  EXPECT_TRUE(view_->OnGameSceneMessage(0, false, Bytes(8).data(), 8));
  EXPECT_TRUE(view_->StartButton()->IsVisible());
  EXPECT_FALSE(view_->BaseLabel()->IsVisible());
}

using GameViewCoreAt = TableViewAt;

TEST_P(GameViewCoreAt, TheBaseLabelShowsOnceASecondUserSitsDownAfterTheScene) {
  // The scene comes when the view is ready and the others sit down later.
  for (std::uint16_t chair : {0, 2, 3})
    Deliver(2, 101, roomtest::UserStatus(2000 + chair, 0xFFFF, 0xFFFF, 1));
  ASSERT_TRUE(view_->OnGameSceneMessage(0, false, Bytes(8).data(), 8));
  EXPECT_FALSE(view_->BaseLabel()->IsVisible());
  // User 2000 sits down on chair 0, which is view position 1, the one looked up next. No second
  // scene message follows, so the seat change itself has to bring up the label.
  Deliver(2, 101, roomtest::UserStatus(2000, 5, 0, 2));
  ASSERT_NE(view_->GetUserInfo(1), nullptr);
  EXPECT_TRUE(view_->BaseLabel()->IsVisible());
  EXPECT_EQ(static_cast<eng::Label*>(view_->BaseLabel())->String(), "底注: 1");
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-base-label")));
}

TABLE_AT_BOTH_SIZES(GameViewCoreAt);

TEST_F(GameViewCore, FrameMessagesAndUserEvents) {
  EXPECT_TRUE(view_->OnFrameMessage(103, nullptr, 0));
  // An unknown frame message is refused with false, unlike an unknown game sub command, which is
  // consumed with true.
  EXPECT_FALSE(view_->OnFrameMessage(404, nullptr, 0));
  EXPECT_FALSE(view_->OnFrameMessage(102, Bytes(20).data(), 20));
  const std::size_t children = view_->Children().size();
  EXPECT_EQ(view_->Children().size(), children);
  // A leave by user id when the chair is unknown.
  tagUserData* carol = view_->GetUserInfo(3);
  ASSERT_NE(carol, nullptr);
  // With chair 0xFFFF there is no seat to go by, so the user's own record must lead to the right
  // one. Position 3 is emptied and user 2000 on position 1 stays.
  view_->OnEventUserLeave(carol, 0xFFFF, false);
  EXPECT_EQ(view_->GetUserInfo(3), nullptr);
  EXPECT_EQ(view_->GetUserInfo(1)->user_id, 2000u);
  // Events with the look-on flag change nothing.
  view_->OnEventUserLeave(view_->GetUserInfo(1), 0, true);
  EXPECT_NE(view_->GetUserInfo(1), nullptr);
}

TEST_F(GameViewCore, ClockCountsDownAndActsOnTheTickAfterZero) {
  EXPECT_TRUE(Game(6, Clock(3, 2, 0)));
  EXPECT_EQ(T().timer_type, 3);
  EXPECT_EQ(T().timer_seconds, 2);
  EXPECT_EQ(T().timer_chair, 0);
  // Looks the digits up afresh on each call and gives "none" if the node is not a CharAtlas, so a
  // changed node type fails the comparison and doesn't crash.
  auto number = [&] {
    auto* a = dynamic_cast<eng::CharAtlas*>(
        view_->TableBackground()->GetChildByTag(kTagClockBg)->GetChildByTag(kTagClockNumber));
    return a != nullptr ? a->String() : std::string("none");
  };
  EXPECT_EQ(number(), "02");
  EXPECT_TRUE(view_->TableBackground()->GetChildByTag(kTagClockBg)->IsVisible());
  harness_->Advance(1.0);
  EXPECT_EQ(number(), "01");
  // Two more ticks after "01": the first brings the count to 0, the second finds it at 0 and ends
  // the turn by setting the chair to -1. The digits stay at "00".
  harness_->Advance(2.0);
  EXPECT_EQ(T().timer_chair, -1);  // ran out on the third tick
  EXPECT_EQ(number(), "00");
  // A clock of 0 seconds changes nothing; a chair above 3 is refused.
  EXPECT_TRUE(Game(6, Clock(0, 0, 1)));
  EXPECT_EQ(T().timer_chair, -1);
  // The order here is chair, type, seconds, while the clock record above is built from type,
  // seconds, chair. The two refused calls that follow must leave this timer as it is: chair 2,
  // type 4.
  EXPECT_TRUE(view_->SetGameTimer(2, 4, 10));
  EXPECT_FALSE(view_->SetGameTimer(4, 0, 10));
  EXPECT_FALSE(view_->SetGameTimer(2, 0, 0));
  EXPECT_EQ(T().timer_chair, 2);
  EXPECT_EQ(T().timer_type, 4);
  harness_->Advance(1.0);
  EXPECT_EQ(T().timer_seconds, 9);  // still running
}

TEST_F(GameViewCore, ChangeTableDuringPlayIsRefusedAndClosesTheDropDown) {
  view_->SetGameStatus(CGameView::kStatusPlaying);
  harness_->TapNode(view_->MenuButton());
  // The drop-down needs time to open before its buttons can be tapped, hence the half second and
  // the visibility check.
  harness_->Advance(0.5);
  ASSERT_TRUE(view_->DropButton(3)->IsVisible());
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-drop-down")));
  harness_->TapNode(view_->DropButton(3));
  harness_->Advance(0.5);
  ASSERT_NE(harness_->CurrentMessageBox(), nullptr);
  EXPECT_EQ(harness_->CurrentMessageBox()->text, "游戏正在进行中不能换桌!");
  EXPECT_EQ(harness_->CurrentMessageBox()->title, "提示");
  harness_->DismissMessageBox();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(view_->DropButton(i)->IsVisible()) << i;
  EXPECT_NE(View(), nullptr);
}

TEST_F(GameViewCore, ChangeTableLeavesTheTableOnlyInAnOrdinaryRoom) {
  struct Case {
    std::uint16_t genre;
    std::vector<std::string> sent;  // main/sub of what goes to the server
  };
  // The match room seats its players itself: the button only closes the drop-down.
  const Case cases[] = {{256, {}}, {2, {"2/3", "2/1"}}};
  for (const Case& c : cases) {
    Deliver(3, 100, roomtest::RoomConfig(60, c.genre, 0, 0));
    // Drops whatever was sent so far, so that the list below holds only what the button caused.
    Sent();
    harness_->TapNode(view_->MenuButton());
    harness_->Advance(0.5);
    ASSERT_TRUE(view_->DropButton(3)->IsVisible()) << c.genre;
    harness_->TapNode(view_->DropButton(3));
    harness_->Advance(0.5);
    std::vector<std::string> sent;
    for (const Packet& p : Sent())
      sent.push_back(std::to_string(p.main) + "/" + std::to_string(p.sub));
    EXPECT_EQ(sent, c.sent) << c.genre;
    EXPECT_EQ(View() == view_, c.sent.empty()) << c.genre;
    // Once the table has been left, view_ is no longer the current view and must not be used.
    if (View() == view_) {
      EXPECT_FALSE(view_->DropButton(3)->IsVisible()) << c.genre;
    }
  }
}

TEST_F(GameViewCore, QuitDuringPlayAsksFirstAndCancelKeepsTheTable) {
  view_->SetGameStatus(CGameView::kStatusPlaying);
  EXPECT_TRUE(harness_->PressBack());
  harness_->Step();
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-quit-question")));
  ASSERT_NE(view_->QuitQuestion(), nullptr);
  // Back closes the question; the table stays.
  eng::Scene* room_scene = harness_->GetDirector().RunningScene();
  EXPECT_TRUE(harness_->PressBack());
  harness_->Step(2);
  EXPECT_EQ(view_->QuitQuestion(), nullptr);
  EXPECT_EQ(harness_->GetDirector().RunningScene(), room_scene);
  // Asked again, OK leaves the room.
  EXPECT_TRUE(harness_->PressBack());
  harness_->Step();
  auto* box = dynamic_cast<ModalDialogLayer*>(view_->QuitQuestion());
  ASSERT_NE(box, nullptr);
  // OK is the button with tag 0 in the box's menu.
  eng::Node* ok = box->getMenuButton()->GetChildByTag(0);
  ASSERT_NE(ok, nullptr);
  harness_->TapNode(ok);
  harness_->Step(2);
  EXPECT_NE(harness_->GetDirector().RunningScene(), room_scene);
}

TEST_F(GameViewCore, ALostLoadingOverlayStopsTheStepsWithAnErrorBox) {
  eng::Ref<CGameView> other(CGameView::create());
  ASSERT_NE(other.get(), nullptr);
  harness_->GetDirector().RunningScene()->AddChild(other.get(), 50);
  // The overlay goes before any frame has run, so the first loading step already finds it missing.
  // It must stop there: the box is shown, loading stays unfinished and no table background is
  // built.
  other->RemoveChildByTag(kTagLoading);
  harness_->Advance(0.1);
  ASSERT_FALSE(harness_->MessageBoxes().empty());
  EXPECT_EQ(harness_->MessageBoxes().back().text, "Loading");
  EXPECT_EQ(harness_->MessageBoxes().back().title, "Error!");
  EXPECT_FALSE(other->LoadingFinished());
  EXPECT_EQ(other->TableBackground(), nullptr);
  other->RemoveFromParent();
}

TEST_F(GameViewCore, TheTableLoadsUnderTheOverlayTheLoginScreenShows) {
  for (const eng::Size win : {eng::Size{960, 640}, eng::Size{1280, 720}}) {
    SCOPED_TRACE(win.width);
    // Resized before the view is created, so that the overlay is laid out for this window from the
    // start.
    harness_->Resize(static_cast<int>(win.width), static_cast<int>(win.height));
    eng::Ref<CGameView> other(CGameView::create());
    ASSERT_NE(other.get(), nullptr);
    harness_->GetDirector().RunningScene()->AddChild(other.get(), 50);
    harness_->Step();
    auto* overlay = dynamic_cast<LoadingLayer*>(other->GetChildByTag(kTagLoading));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->ZOrder(), LoadingLayer::kZOrder);
    // Its middle picture fills the window, whatever the window's shape.
    const eng::Rect mid = overlay->middle()->WorldBoundingBox();
    EXPECT_NEAR(mid.MinX(), 0, 0.5);
    EXPECT_NEAR(mid.MinY(), 0, 0.5);
    EXPECT_NEAR(mid.MaxX(), win.width, 0.5);
    EXPECT_NEAR(mid.MaxY(), win.height, 0.5);
    EXPECT_TRUE(harness_->Screenshot(
        ScreenshotPath("table-loading-" + std::to_string(static_cast<int>(win.width)))));
    // The steps still count on the overlay and end by removing it.
    ASSERT_TRUE(StepUntil([&] { return other->GetChildByTag(kTagLoading) == nullptr; }));
    EXPECT_TRUE(other->LoadingFinished());
    other->RemoveFromParent();
  }
}

TEST_F(GameViewCore, OnAFreeTableTheBackKeyLeavesTheRoomAtOnce) {
  eng::Scene* room_scene = harness_->GetDirector().RunningScene();
  EXPECT_TRUE(harness_->PressBack());
  harness_->Step(2);
  EXPECT_NE(harness_->GetDirector().RunningScene(), room_scene);
}

TEST_F(GameViewCore, TappingAFaceShowsThatUsersTipAndAnyOtherTouchHidesIt) {
  // The top face (view 0) is chair 3, Dave.
  harness_->Tap({195 + 74, 640 - 66 + 26});
  // The tap lands at (269, 600), inside the top face.
  eng::Node* tip = view_->UserTip();
  ASSERT_TRUE(tip->IsVisible());
  // Only Label children are counted; the name must stand in exactly two of them.
  int names = 0;
  for (eng::Node* n : tip->Children())
    if (auto* l = dynamic_cast<eng::Label*>(n)) names += l->String() == "Dave" ? 1 : 0;
  EXPECT_EQ(names, 2);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-user-tip")));
  harness_->Tap({480, 320});
  EXPECT_FALSE(tip->IsVisible());
}

TEST_F(GameViewCore, ANegativeScoreInTheUserTipDrawsAMinusSign) {
  // The score field is unsigned, so -25 is stored as 4294967271 and the tip has to read it back as
  // signed. The loop index is a view position here; since all four get the same score, it doesn't
  // matter which face is tapped.
  for (std::uint16_t chair = 0; chair < 4; ++chair)
    if (tagUserData* u = view_->GetUserInfo(chair)) u->score = static_cast<std::uint32_t>(-25);
  harness_->Tap({195 + 74, 640 - 66 + 26});
  // The last CharAtlas in the tip wins, so this holds only while the score is the last one among
  // its children.
  eng::CharAtlas* score = nullptr;
  for (eng::Node* n : view_->UserTip()->Children())
    if (auto* a = dynamic_cast<eng::CharAtlas*>(n)) score = a;
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->String(), "-25");
  // The right string is not enough, since a glyph missing from the atlas would leave it unchanged;
  // the drawn pixels are checked too.
  EXPECT_TRUE(drawn::DrawsMinusThenDigit(*harness_, score));
}

}  // namespace
}  // namespace tabletest
