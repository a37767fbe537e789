// The table's hints: off until switched on, always on in the teaching room, the mark on
// the suggested discard, the waits and what a claim does; the teaching room's claim clock.
#include "Classes/shell/CGlobalSettings.h"
#include "Classes/table/HintView.h"
#include "Classes/table/SettingLayer.h"
#include "Classes/table/SettingSwitches.h"
#include "engine/nodes/Label.h"
#include "engine/services/Settings.h"
#include "protocol/RoomMode.h"
#include "rules/HandTables.h"
#include "tests/table/TableViewFixture.h"

namespace tabletest {
namespace {

using TableHintsView = TableView;
using TableHintsAt = TableViewAt;

// The text of the hint node with `tag` (its label is the background's child).
std::string TextOf(eng::Node* layer, int tag) {
  eng::Node* n = layer != nullptr ? layer->GetChildByTag(tag) : nullptr;
  if (n == nullptr) return "";
  for (eng::Node* c : n->Children())
    if (auto* l = dynamic_cast<eng::Label*>(c)) return l->String();
  return "";
}

// 9m goes: 234m 567p 11s 34567s waits 2s/5s/8s; the hand holds a 5s.
const std::vector<std::uint8_t> kTenpaiAfter9m = {0x12, 0x13, 0x14, 0x25, 0x26, 0x27, 0x31,
                                                  0x31, 0x33, 0x34, 0x35, 0x36, 0x37, 0x19};

TEST_P(TableHintsAt, TheSuggestedDiscardIsMarkedAndTheWaitsShown) {
  mjrules::WarmUpHandTables();
  view_->SetHintsOn(true);
  InPlay(kTenpaiAfter9m, true);
  eng::Node* layer = view_->HintLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(view_->Hint().discard, 0x19);
  ASSERT_NE(layer->GetChildByTag(1), nullptr) << "the mark";
  // Over the 9m picture, the hand's last.
  const auto& pics = view_->OwnHandPictures();
  ASSERT_EQ(pics.size(), kTenpaiAfter9m.size());
  const eng::Rect mark = layer->GetChildByTag(1)->BoundingBox();
  EXPECT_NEAR(mark.origin.x + mark.size.width / 2, pics.back()->Position().x, 1.0);
  EXPECT_GT(mark.origin.y, pics.back()->Position().y);
  EXPECT_EQ(TextOf(layer, 2), "听: 二条×4  五条×3  八条×4");
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-hint-discard")));
  // Waiting after the discard: the waits stay, the mark goes.
  std::vector<std::uint8_t> waiting(kTenpaiAfter9m.begin(), kTenpaiAfter9m.end() - 1);
  InPlay(waiting, false);
  ASSERT_TRUE(Game(50, ActionPower(false, 0)));
  layer = view_->HintLayer();
  EXPECT_EQ(layer->GetChildByTag(1), nullptr);
  EXPECT_EQ(TextOf(layer, 2), "听: 二条×4  五条×3  八条×4");
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(SizedShot("table-hint-waits")));
}
TABLE_AT_BOTH_SIZES(TableHintsAt);

TEST_F(TableHintsView, HintsAreOffUntilSwitchedOnAndAClaimSaysWhatItDoes) {
  mjrules::WarmUpHandTables();
  EXPECT_FALSE(view_->HintsOn());
  InPlay(kTenpaiAfter9m, true);
  EXPECT_EQ(view_->HintLayer(), nullptr);
  // The settings popup's hint switch turns them on and stores it.
  view_->menubtSetting();
  SettingLayer* settings = nullptr;
  for (eng::Node* n : view_->Children())
    if (auto* s = dynamic_cast<SettingLayer*>(n)) settings = s;
  ASSERT_NE(settings, nullptr);
  ASSERT_EQ(kExtraSwitches[0].key, std::string(kSettingHints));
  EXPECT_FALSE(settings->ExtraOn(0));
  harness_->TapNode(settings->ExtraKnob(0));
  EXPECT_TRUE(settings->ExtraOn(0));
  EXPECT_TRUE(eng::Settings::Shared().GetBool(kSettingHints));
  EXPECT_FALSE(eng::Settings::Shared().GetBool(kSettingMusicOff)) << "the sound keys as they were";
  EXPECT_TRUE(view_->HintsOn());
  ASSERT_NE(view_->HintLayer(), nullptr);
  harness_->Advance(0.3);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(ScreenshotPath("table-settings-switches")));
  harness_->PressBack();
  harness_->Step();
  // A peng offer on 1s, the hand's pair: it stays one tile from winning.
  std::vector<std::uint8_t> waiting(kTenpaiAfter9m.begin(), kTenpaiAfter9m.end() - 1);
  InPlay(waiting, false);
  ASSERT_TRUE(Game(51, PlayingMah(0, 0x31)));
  ASSERT_TRUE(Game(50, ActionPower(false, 0x008)));
  EXPECT_EQ(TextOf(view_->HintLayer(), 3), "碰后离和牌不变");
  harness_->TapNode(view_->ClaimButton(4));  // pass
  EXPECT_EQ(TextOf(view_->HintLayer(), 3), "");
}

class TeachingRoom : public TableView {
 protected:
  void SetUp() override {
    room_mode_ = mjproto::kRoomModeTeaching;
    Configure(960, 640);
  }
};

// Only the server list's mark makes the teaching room: there hints are on and a missed
// claim clock passes without trusteeship (an ordinary room's rule is in PlayerActions).
TEST_F(TeachingRoom, HintsAreOnAndAMissedClaimClockOnlyPasses) {
  EXPECT_TRUE(view_->HintsOn());
  view_->SetGameStatus(CGameView::kStatusPlaying);
  ASSERT_TRUE(Game(50, ActionPower(false, 0x008)));
  ASSERT_TRUE(Game(6, Clock(1, 2, kMyChair)));
  harness_->Advance(3.2);
  const auto sent = SentGame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sub, 52);
  EXPECT_FALSE(T().trusteed);
  EXPECT_FALSE(view_->TrusteeBar()->IsVisible());
}

}  // namespace
}  // namespace tabletest
