// The reconnect banner, the drop marks, the list of what was played while away, and the tile
// set and announcer switches of the settings window.
#include <string>
#include <vector>

#include "Classes/shell/CGlobalSettings.h"
#include "Classes/table/AwayList.h"
#include "Classes/table/DropMarks.h"
#include "Classes/table/ReconnectBanner.h"
#include "Classes/table/SettingLayer.h"
#include "Classes/table/SettingSwitches.h"
#include "TableViewFixture.h"
#include "engine/nodes/Label.h"
#include "engine/services/Settings.h"
#include "protocol/GameExtensions.h"

namespace tabletest {
namespace {

using TableAway = TableView;

const std::vector<std::uint8_t> kFourteen = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                             0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41};

Bytes SeatLink(std::uint8_t chair, std::uint8_t state, std::uint32_t seconds) {
  mjext::SeatLink link;
  link.chair = chair;
  link.state = state;
  link.seconds_kept = seconds;
  return link.Write();
}

template <class T>
T* ChildOf(eng::Node* parent) {
  for (eng::Node* n : parent->Children())
    if (auto* t = dynamic_cast<T*>(n)) return t;
  return nullptr;
}

std::vector<std::string> EffectsSince(const std::vector<eng::Audio::Event>& all, std::size_t from) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < all.size(); ++i)
    if (all[i].kind == "effect") out.push_back(all[i].file);
  return out;
}

// ---- the reconnect banner -------------------------------------------------------------

TEST_F(TableAway, TheBannerCountsAttemptsAndSecondsThroughADropAndARestart) {
  ReconnectBanner* banner = view_->Banner();
  ASSERT_NE(banner, nullptr);
  Deliver(1, 102);  // the logon finished: a later loss is retried at once
  EXPECT_FALSE(banner->Shown());
  // The server goes away: the link drops and nothing listens any more.
  peer_->CloseConnection();
  peer_->StopListening();
  ASSERT_TRUE(StepUntil([&] { return banner->Shown(); }));
  EXPECT_EQ(banner->Detail(), "第 1 次尝试，已等待 0 秒");
  // Attempts at 0, 0.5 and 1.5 s (pauses of 0.5 s doubling to 2 s); the fourth is due at 3.5.
  harness_->Advance(3.2);
  EXPECT_TRUE(banner->Shown());
  EXPECT_EQ(room_->GetAttemptsSinceLoss(), 3);
  EXPECT_EQ(banner->Detail(), "第 3 次尝试，已等待 3 秒");
  harness_->Advance(2.0);
  EXPECT_EQ(banner->Detail(), "第 4 次尝试，已等待 5 秒");
  // The server is back: the next attempt connects and logs on; the banner stays until the
  // server has finished the logon.
  ASSERT_TRUE(peer_->Listen(peer_->port()));
  ASSERT_TRUE(StepUntil([&] { return peer_->HasPendingConnection(); }));
  ASSERT_TRUE(peer_->Accept());
  harness_->Advance(0.1);  // the client sees its connect complete and logs on
  ASSERT_TRUE(peer_->ReceiveCommand(1, 2));
  EXPECT_TRUE(banner->Shown());
  Deliver(1, 102);
  harness_->Step();
  EXPECT_FALSE(banner->Shown());
  // A second drop starts the count again.
  peer_->CloseConnection();
  ASSERT_TRUE(StepUntil([&] { return banner->Shown(); }));
  EXPECT_EQ(banner->Detail(), "第 1 次尝试，已等待 0 秒");
}

TEST(TableAwayTexts, BannerDetail) {
  EXPECT_EQ(ReconnectBanner::DetailText(0, 0.4f), "第 1 次尝试，已等待 0 秒");
  EXPECT_EQ(ReconnectBanner::DetailText(12, 59.9f), "第 12 次尝试，已等待 59 秒");
  EXPECT_EQ(std::string(ReconnectBanner::kTitle), "网络断开，正在重新连接…");
}

// ---- drop marks ---------------------------------------------------------------------------

TEST_F(TableAway, ADropMarkCountsDownOnTheFaceAndGoesWithTheReturn) {
  DropMarks* marks = view_->Marks();
  ASSERT_NE(marks, nullptr);
  ASSERT_TRUE(Game(123, SeatLink(3, mjext::SeatLink::kDropped, 30)));
  EXPECT_TRUE(marks->Marked(3));
  EXPECT_EQ(marks->Text(3), "掉线 30秒");
  // On the face of chair 3: view position (3 - 1 + 6) & 3 = 0, the top seat.
  eng::Node* mark = marks->Mark(3);
  ASSERT_NE(mark, nullptr);
  const eng::Rect top = S().face_rects[0];
  const eng::Vec2 centre = mark->Position() + eng::Vec2{36, 23};
  EXPECT_TRUE(centre.x > top.origin.x && centre.x < top.origin.x + top.size.width);
  EXPECT_TRUE(centre.y > top.origin.y && centre.y < top.origin.y + top.size.height);
  harness_->Advance(5.05);
  EXPECT_EQ(marks->SecondsLeft(3), 25);
  EXPECT_EQ(marks->Text(3), "掉线 25秒");
  harness_->Advance(30);
  EXPECT_EQ(marks->Text(3), "掉线") << "stops at nothing left";
  ASSERT_TRUE(Game(123, SeatLink(3, mjext::SeatLink::kBack, 0)));
  EXPECT_FALSE(marks->Marked(3));
  EXPECT_EQ(marks->Mark(3), nullptr);

  // The own chair is never marked; bad records change nothing.
  ASSERT_TRUE(Game(123, SeatLink(kMyChair, mjext::SeatLink::kDropped, 30)));
  EXPECT_FALSE(marks->Marked(kMyChair));
  Bytes bad_chair = SeatLink(0, mjext::SeatLink::kDropped, 30);
  bad_chair[0] = 7;
  Bytes bad_state = SeatLink(0, 9, 30);
  EXPECT_FALSE(Game(123, bad_chair));
  EXPECT_FALSE(Game(123, bad_state));
  EXPECT_FALSE(Game(123, Bytes(7, 0)));
  for (std::uint16_t c = 0; c < 4; ++c) EXPECT_FALSE(marks->Marked(c)) << c;

  // A player who leaves the table takes the mark along.
  ASSERT_TRUE(Game(123, SeatLink(0, mjext::SeatLink::kDropped, 120)));
  ASSERT_TRUE(marks->Marked(0));
  view_->OnEventUserLeave(view_->GetUserData(0), 0, false);
  EXPECT_FALSE(marks->Marked(0));
}

// ---- what was played while away -------------------------------------------------------

AwayList* ShownList(CGameView* view) {
  return dynamic_cast<AwayList*>(view->GetChildByTag(AwayList::kTag));
}

TEST_F(TableAway, EndingTrusteeshipListsWhatItPlayedAndATapCloses) {
  InPlay(kFourteen, true);
  view_->menubtTrusteeship();
  ASSERT_TRUE(T().trusteed);
  // The own clock runs out (three seconds while trusteed): the rightmost tile goes.
  ASSERT_TRUE(Game(6, Clock(0, 15, kMyChair)));
  harness_->Advance(4.2);
  // A discard of another player offers peng; trusteeship passes on it.
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x15)));
  ASSERT_TRUE(Game(50, ActionPower(false, 0x008)));
  ASSERT_TRUE(Game(6, Clock(1, 8, kMyChair)));
  harness_->Advance(4.2);
  ASSERT_EQ(view_->Away().Entries().size(), 2u);
  EXPECT_EQ(ShownList(view_), nullptr) << "nothing shows while trusteeship goes on";

  harness_->TapNode(view_->CancelTrusteeButton());
  AwayList* list = ShownList(view_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Lines(), (std::vector<std::string>{"托管与超时代打:", "打出 东风", "过 五万"}));
  EXPECT_TRUE(view_->Away().Empty());
  harness_->TapDesign({100, 100});
  harness_->Step();
  EXPECT_EQ(ShownList(view_), nullptr);
  // Cancelling again has nothing to show.
  view_->menubtActionCancelTuoGuan();
  EXPECT_EQ(ShownList(view_), nullptr);
}

TEST_F(TableAway, TheServersSummaryAfterAReconnectIsListedAndEscapeCloses) {
  // What the client saw itself before the link went: one discard time-out.
  InPlay(kFourteen, true);
  ASSERT_TRUE(Game(6, Clock(0, 1, kMyChair)));
  harness_->Advance(2.2);
  ASSERT_EQ(view_->Away().Entries().size(), 1u);
  mjext::AwaySummary summary;
  summary.entries = {{mjext::AwaySummary::kPass, 0x23, 0},
                     {mjext::AwaySummary::kDiscard, 0x37, 0},
                     {mjext::AwaySummary::kClaim, 0x19, 0x080}};
  ASSERT_TRUE(Game(124, summary.Write()));
  AwayList* list = ShownList(view_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Lines(),
            (std::vector<std::string>{"托管与超时代打:", "打出 东风",
                                      "断线期间服务器代打:", "过 三筒", "打出 七条", "补牌 九万"}));
  EXPECT_TRUE(harness_->PressBack());
  harness_->Step();
  EXPECT_EQ(ShownList(view_), nullptr);
  // A summary that does not read is refused and shows nothing.
  Bytes bad = summary.Write();
  bad[0] = 25;
  EXPECT_FALSE(Game(124, bad));
  EXPECT_FALSE(Game(124, Bytes(10, 0)));
  EXPECT_EQ(ShownList(view_), nullptr);
}

TEST(TableAwayTexts, LongLogsKeepTheLatestLines) {
  AwayLog log;
  for (int i = 0; i < 30; ++i) log.NoteSent(51, Bytes{static_cast<std::uint8_t>(0x11 + i % 9)}, 0);
  log.NoteSent(52, Bytes{0, 0, 0, 0, 0, 0, 0, 0}, 0x45);
  log.NoteSent(59, Bytes(8, 0), 0);  // trusteeship itself is no move
  log.NoteSent(51, Bytes{}, 0);      // nor a short record
  ASSERT_EQ(log.Entries().size(), AwayLog::kMaxEntries);
  EXPECT_EQ(AwayLog::Line(log.Entries().back()), "过 红中");
  EXPECT_EQ(TileName(0x5A), "");
  EXPECT_EQ(TileName(0x47), "白板");
}

// ---- the tile set and the announcer -----------------------------------------------------

TEST_F(TableAway, TheHighContrastSwitchIsStoredAndRedrawsTheTiles) {
  InPlay(kFourteen, true);
  view_->menubtSetting();
  auto* layer = ChildOf<SettingLayer>(view_);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(std::string(kExtraSwitches[1].key), kSettingHighContrast);
  EXPECT_FALSE(layer->ExtraOn(1));
  const auto face_of = [&](int i) { return view_->OwnHandPictures().at(i)->Children().front(); };
  const eng::Node* before = face_of(0);
  harness_->TapNode(layer->ExtraKnob(1));
  EXPECT_TRUE(layer->ExtraOn(1));
  EXPECT_TRUE(eng::Settings::Shared().GetBool("bHiContrast"));
  EXPECT_TRUE(HighContrastTiles());
  EXPECT_EQ(TileFacePicture(0x11), "card_hc_1_1.png");
  EXPECT_NE(face_of(0), before) << "the hand was drawn again";
  EXPECT_NE(ChildOf<SettingLayer>(view_), nullptr) << "a tap on the rows keeps the window";
  // Off again: the standard set.
  harness_->TapNode(layer->ExtraKnob(1));
  EXPECT_FALSE(eng::Settings::Shared().GetBool("bHiContrast"));
  EXPECT_EQ(TileFacePicture(0x11), "card_1_1.png");
  harness_->PressBack();
  harness_->Step();
  // Reopened with the key stored true, the row shows on.
  eng::Settings::Shared().SetBool(kSettingHighContrast, true);
  view_->menubtSetting();
  layer = ChildOf<SettingLayer>(view_);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->ExtraOn(1));
  SetHighContrastTiles(false);
}

TEST_F(TableAway, TheAnnouncerSaysWhoClaimedSpeaksDrawsAndReadsTheHandOnR) {
  InPlay({kFourteen.begin(), kFourteen.end() - 1}, false);
  // Off: the claim's own voice only (chair 2 is a woman).
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x15)));
  std::size_t mark = harness_->Sounds().size();
  ASSERT_TRUE(Game(49, ActionType(2, 0x008)));
  harness_->Advance(2);
  EXPECT_EQ(EffectsSince(harness_->Sounds(), mark), (std::vector<std::string>{"girl/40.mp3"}));

  view_->menubtSetting();
  auto* layer = ChildOf<SettingLayer>(view_);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(std::string(kExtraSwitches[2].key), kSettingAnnouncer);
  harness_->TapNode(layer->ExtraKnob(2));
  EXPECT_TRUE(eng::Settings::Shared().GetBool("bAnnounce"));
  harness_->PressBack();

  // Chair 2 sits after the player (chair 1): 下家, then the claim, a gap apart.
  mark = harness_->Sounds().size();
  ASSERT_TRUE(Game(49, ActionType(2, 0x008)));
  EXPECT_EQ(EffectsSince(harness_->Sounds(), mark),
            (std::vector<std::string>{"announcer/xiajia.mp3"}));
  harness_->Advance(Announcer::kGap + 0.05f);
  EXPECT_EQ(EffectsSince(harness_->Sounds(), mark),
            (std::vector<std::string>{"announcer/xiajia.mp3", "girl/40.mp3"}));
  // Chair 0 before the player is 上家, chair 3 opposite is 对家.
  mark = harness_->Sounds().size();
  ASSERT_TRUE(Game(49, ActionType(0, 0x100)));
  ASSERT_TRUE(Game(49, ActionType(3, 0x010)));
  harness_->Advance(4 * Announcer::kGap + 1);  // the last phrase and its gap are over
  EXPECT_EQ(EffectsSince(harness_->Sounds(), mark),
            (std::vector<std::string>{"announcer/shangjia.mp3", "boy/30.mp3",
                                      "announcer/duijia.mp3", "boy/20.mp3"}));

  // The own draw (13 tiles to 14; the drawn one last), in the player's voice (a man).
  mark = harness_->Sounds().size();
  ASSERT_TRUE(Game(43, Hand({13, 14, 13, 13}, kFourteen)));
  harness_->Advance(2 * Announcer::kGap + 1);
  EXPECT_EQ(EffectsSince(harness_->Sounds(), mark),
            (std::vector<std::string>{"announcer/mopai.mp3", "boy/41.mp3"}));
  // A hand record that is no draw says nothing.
  mark = harness_->Sounds().size();
  ASSERT_TRUE(Game(43, Hand({13, 14, 13, 13}, kFourteen)));
  harness_->Advance(1);
  EXPECT_TRUE(EffectsSince(harness_->Sounds(), mark).empty());

  // R reads the hand, tile by tile.
  mark = harness_->Sounds().size();
  EXPECT_TRUE(harness_->PressKey('r'));
  harness_->Advance(15 * Announcer::kGap);
  const std::vector<std::string> said = EffectsSince(harness_->Sounds(), mark);
  ASSERT_EQ(said.size(), 15u);
  EXPECT_EQ(said.front(), "announcer/shoupai.mp3");
  EXPECT_EQ(said[1], "boy/11.mp3");
  EXPECT_EQ(said.back(), "boy/41.mp3");
  EXPECT_FALSE(harness_->PressKey('q'));
}

// ---- how they look, at both window sizes -----------------------------------------------

using TableAwayAt = TableViewAt;

// Discard rows of every kind, so that both tile sets show all of their marks.
Bytes VariedDiscards() {
  Bytes b = Discards({12, 12, 10, 12});
  const std::uint8_t kinds[] = {0x11, 0x15, 0x19, 0x21, 0x25, 0x29, 0x31, 0x35,
                                0x39, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < b[432 + c]; ++i) b[c * 54 + i] = kinds[(c * 5 + i) % 16];
  return b;
}

TEST_P(TableAwayAt, BannerDropMarkAwayListAndHighContrastTiles) {
  const std::vector<std::uint8_t> hand = {0x11, 0x13, 0x16, 0x19, 0x22, 0x24, 0x27,
                                          0x33, 0x35, 0x38, 0x41, 0x45, 0x46, 0x47};
  InPlay(hand, true);
  ASSERT_TRUE(Game(45, Combo(0, 1, 4, {0x28, 0x28, 0x28})));
  ASSERT_TRUE(Game(65, VariedDiscards()));
  // The high-contrast set, a player dropped on the right and one opposite.
  SetHighContrastTiles(true);
  view_->OnSwitchChanged(kSettingHighContrast, true);
  ASSERT_TRUE(Game(123, SeatLink(2, mjext::SeatLink::kDropped, 120)));
  ASSERT_TRUE(Game(123, SeatLink(3, mjext::SeatLink::kDropped, 45)));
  harness_->Advance(1.05);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-high-contrast-drop-marks")));
  // Back to the standard set for the same table.
  view_->OnSwitchChanged(kSettingHighContrast, false);
  SetHighContrastTiles(false);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-standard-drop-marks")));
  view_->menubtSetting();
  harness_->Advance(0.5);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-settings-rows")));
  harness_->PressBack();

  mjext::AwaySummary summary;
  summary.entries = {{mjext::AwaySummary::kPass, 0x23, 0},
                     {mjext::AwaySummary::kDiscard, 0x37, 0},
                     {mjext::AwaySummary::kDiscard, 0x44, 0},
                     {mjext::AwaySummary::kClaim, 0x19, 0x080}};
  ASSERT_TRUE(Game(124, summary.Write()));
  ASSERT_NE(ShownList(view_), nullptr);
  harness_->Step();
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-away-list")));
  harness_->PressBack();

  Deliver(1, 102);
  peer_->CloseConnection();
  peer_->StopListening();
  ASSERT_TRUE(StepUntil([&] { return view_->Banner()->Shown(); }));
  harness_->Advance(4.2);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-reconnect-banner")));
}
TABLE_AT_BOTH_SIZES(TableAwayAt);

}  // namespace
}  // namespace tabletest
