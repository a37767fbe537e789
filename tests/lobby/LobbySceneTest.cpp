// The lobby and its room list in the headless harness: the user panel, paging, taps, quick
// start, re-entry, the account tip, the dialogs' hooks and leaving.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/lobby/BankLayer.h"
#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/GameRankLayer.h"
#include "Classes/lobby/GameShopLayer.h"
#include "Classes/lobby/ModifyLayer.h"
#include "Classes/lobby/ModifyUserInfoLayer.h"
#include "Classes/lobby/RoomListView.h"
#include "Classes/lobby/TipModifyLayer.h"
#include "Classes/lobby/ToolServerRecords.h"
#include "Classes/lobby/UserInfoLayer.h"
#include "Classes/login/LoginScene.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/Encoding.h"
#include "Classes/shell/ListItem.h"
#include "Classes/ui/GameTouch.h"
#include "engine/core/Assets.h"
#include "engine/director/Director.h"
#include "engine/core/Layer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Menu.h"
#include "engine/ui/ScrollView.h"
#include "tests/common/DrawnPixels.h"
#include "tests/common/FindNode.h"
#include "tests/lobby/ToolTestPeer.h"
#include "tests/login/LoginTestPeer.h"

namespace {

using logintest::Room;

using mjtest::FindIn;

// Room index i gets id i + 1 and port 4130 + i. The second value runs from 1 to 8 and starts over,
// so a ninth room gets 1 again. The fourth value is 2 throughout, a kind that quick start accepts.
std::vector<Room> Rooms(int n) {
  std::vector<Room> rooms;
  for (int i = 0; i < n; ++i)
    rooms.push_back({static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i % 8 + 1),
                     static_cast<uint16_t>(4130 + i), 2, static_cast<uint32_t>(10 + i), "r"});
  return rooms;
}

// A test calls LogOn first and Open after it, because the lobby shows what the globals hold.
// Values a test wants to change, such as a negative balance, are set between the two calls. SetUp
// has already made a 960x640 harness; a test that needs another size calls Make again.
class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(960, 640); }
  void TearDown() override {
    harness_.reset();
    logintest::ResetGlobalUnits();
  }
  void Make(int w, int h) {
    // The old harness is dropped explicitly. Otherwise make_unique below would build the new one
    // while the old one still existed, since the assignment destroys the old object last.
    harness_.reset();
    logintest::UseTempKeyFile();
    logintest::ResetGlobalUnits();
    CGlobalScreen::SetFromPicture(960, 640);
    harness_ = std::make_unique<eng::testing::Harness>(eng::testing::HarnessOptions{
        .width = w, .height = h, .asset_dir = MJ_SOURCE_DIR "/assets"});
    rooms_pushed_ = 0;
    LoginScene::SetLoginHost(tool_.host());
  }
  eng::testing::Harness& h() { return *harness_; }

  // The balances differ from one another, so a label that shows the wrong field is noticed. The
  // default gold of 5000 is low enough to be drawn in full.
  void LogOn(int32_t gold = 5000) {
    g_GlobalUnits.user_id = 1001;
    g_GlobalUnits.gender = 2;
    g_GlobalUnits.gold = gold;
    g_GlobalUnits.lobby_counter = 7;
    g_GlobalUnits.lottery_tickets = 3;
    g_GlobalUnits.bank_deposit = 200;
    const std::string gb = u2a(WStrToUTF8(L"小明").c_str());
    std::snprintf(g_GlobalUnits.nickname, sizeof g_GlobalUnits.nickname, "%s", gb.c_str());
  }
  // A stand-in login scene at the bottom, the lobby pushed on it.
  // before_push: runs once the lobby is built, before it enters.
  CLobbyScene* Open(const std::vector<Room>& rooms, const std::function<void()>& before_push = {}) {
    // The rooms go in before the scene is built, because the lobby makes its room list from them,
    // and makes none when there are no rooms.
    logintest::FillRooms(rooms);
    base_ = eng::Scene::Create();
    h().Run(base_);
    eng::Scene* s = CLobbyScene::scene([this] {
      ++rooms_pushed_;
      return eng::Scene::Create();
    });
    // A lobby that could not be built is reported as null, with nothing pushed and lobby_ left as
    // it was.
    if (s == nullptr) return nullptr;
    // This is the only point between building and entering. What the lobby does on entering, such
    // as showing the tip, can still be influenced here.
    if (before_push) before_push();
    eng::Director::Shared().PushScene(s);
    h().Step(2);
    lobby_ = FindIn<CLobbyScene>(eng::Director::Shared().RunningScene());
    return lobby_;
  }
  // Pictures not loaded yet cannot be found any more: the dialogs cannot be made.
  void WithoutPictures() {
    const std::string empty = h().TempDir() + "/no-pictures";
    std::filesystem::create_directories(empty);
    eng::Assets::SetDirectory(empty);
  }
  // Counts the lobby's direct children only, unlike FindIn, which hands back one node. Objects of
  // a class derived from Dialog count as well.
  template <class Dialog>
  int Count() const {
    int n = 0;
    for (eng::Node* child : lobby_->Children()) n += dynamic_cast<Dialog*>(child) != nullptr;
    return n;
  }
  // The buttons hang two levels down, in the menu of the background, so a tag is looked up there
  // and not among the lobby's own children.
  eng::Node* Button(int tag) const {
    return lobby_->GetChildByTag(CLobbyScene::kTagBackground)
        ->GetChildByTag(CLobbyScene::kTagMenu)
        ->GetChildByTag(tag);
  }
  RoomListView* List() const { return lobby_->room_list(); }
  // Tests give points in the list's own coordinates; the conversion applies the list's position
  // and scale in the window.
  eng::Vec2 InList(float x, float y) const { return List()->ConvertToWorldSpace({x, y}); }
  // The drag starts at height 200, above the limit of 100 below which the list ignores a touch.
  // The half second afterwards lets the list come to rest on a page before the test looks at it.
  void Drag(float dx) {
    const eng::Vec2 from = InList(460, 200);
    h().Drag(from, {from.x + dx, from.y}, 6);
    h().Advance(0.5);
  }

  std::unique_ptr<eng::testing::Harness> harness_;
  // Both pointers refer to nodes that belong to the scenes. A test that calls Open again gets new
  // ones and must not keep the old.
  eng::Scene* base_ = nullptr;
  CLobbyScene* lobby_ = nullptr;
  int rooms_pushed_ = 0;
  tooltest::ToolPeer tool_;  // the tool server, on the login host the lobby is given
};

// Gold above 100000 is shown in units of ten thousand, cut off and not rounded, with the wan mark
// beside it: 100001 / 10000 gives 10, and 2147483647 / 10000 gives 214748. Exactly 100000 is still
// written in full, and so are zero and the small negative amount.
TEST_F(LobbyTest, UserPanel) {
  struct Case {
    int32_t gold;
    const char* shown;
    bool wan;
  } cases[] = {{100000, "100000", false},
               {100001, "10", true},
               {-5, "-5", false},
               {2147483647, "214748", true},
               {0, "0", false}};
  for (const Case& c : cases) {
    // Each case fills the globals and opens a new lobby in the same harness.
    LogOn(c.gold);
    ASSERT_NE(Open(Rooms(1)), nullptr);
    EXPECT_EQ(lobby_->gold_label()->String(), c.shown);
    EXPECT_EQ(lobby_->wan_mark()->IsVisible(), c.wan) << c.gold;
    EXPECT_EQ(lobby_->balance_label()->String(), "7");
    EXPECT_EQ(lobby_->tickets_label()->String(), "3");
    // The global holds the name as u2a converted it, while the label must hold UTF-8 again.
    EXPECT_EQ(lobby_->nickname_label()->String(), WStrToUTF8(L"小明"));
  }
}

// These labels draw their characters from a picture. A label can hold the right string and still
// show no minus sign, so the drawn pixels are checked as well as the text.
TEST_F(LobbyTest, NegativeBalancesDrawAMinusSign) {
  LogOn(-7);
  g_GlobalUnits.lobby_counter = -12;
  g_GlobalUnits.lottery_tickets = -5;
  ASSERT_NE(Open(Rooms(1)), nullptr);
  struct Case {
    eng::CharAtlas* label;
    const char* shown;
  };
  const Case cases[] = {{lobby_->gold_label(), "-7"},
                        {lobby_->balance_label(), "-12"},
                        {lobby_->tickets_label(), "-5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_EQ(c.label->String(), c.shown);
    EXPECT_TRUE(drawn::DrawsMinusThenDigit(h(), c.label));
  }
  h().Screenshot(h().TempDir() + "/lobby-negative.png");
}

// With nobody logged on the panel stays empty and does not show zeros. With no rooms there is no
// list object at all, so code that uses room_list() has to expect null.
TEST_F(LobbyTest, NobodyLoggedOnDrawsNothingAndNoRoomsNoList) {
  ASSERT_NE(Open({}), nullptr);
  EXPECT_EQ(lobby_->nickname_label()->String(), "");
  EXPECT_EQ(lobby_->gold_label()->String(), "");
  EXPECT_EQ(lobby_->room_list(), nullptr);
  // Quick start must cope with the missing list: nothing is pushed and no server is chosen.
  h().TapNode(Button(CLobbyScene::kButtonQuickStart));
  EXPECT_EQ(rooms_pushed_, 0);
  EXPECT_EQ(g_GlobalUnits.current_server, nullptr);
}

TEST_F(LobbyTest, BuildStartsTheMusicAndLeavingEndsTheSoundEngine) {
  LogOn();
  ASSERT_NE(Open(Rooms(2)), nullptr);
  const auto& sounds = h().Sounds();
  ASSERT_FALSE(sounds.empty());
  // Only the last event is compared, so other sounds may come before the music.
  EXPECT_EQ(sounds.back(), (eng::Audio::Event{"music", "background.mp3"}));
  EXPECT_TRUE(lobby_->IsBackKeyEnabled());
  // The lobby layer takes no touches itself; the buttons and the room list handle their own.
  EXPECT_FALSE(lobby_->IsTouchEnabled());
  ASSERT_TRUE(h().PressBack());
  // The pop takes effect in the following steps, so the running scene is compared only after them.
  h().Step(2);
  EXPECT_EQ(eng::Director::Shared().RunningScene(), base_);
  EXPECT_TRUE(eng::Audio::Shared().IsSilent());  // ended with the lobby
}

TEST_F(LobbyTest, ReturnButtonPopsToTheSceneBelow) {
  LogOn();
  ASSERT_NE(Open(Rooms(1)), nullptr);
  h().TapNode(Button(CLobbyScene::kButtonReturn));
  h().Step(2);
  EXPECT_EQ(eng::Director::Shared().RunningScene(), base_);
}

// Four rooms fill a page and a started page counts, so 4 rooms need one page, 5 need two and 9
// need three.
TEST_F(LobbyTest, PagesAndBalls) {
  struct Case {
    int rooms, pages;
  } cases[] = {{1, 1}, {4, 1}, {5, 2}, {9, 3}};
  for (const Case& c : cases) {
    LogOn();
    ASSERT_NE(Open(Rooms(c.rooms)), nullptr);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->page_count(), c.pages);
    eng::Node* balls = List()->GetChildByTag(RoomListView::kTagIndicator);
    // A single page has no row of balls, so the indicator node itself is missing.
    EXPECT_EQ(balls != nullptr, c.pages >= 2) << c.rooms;
    if (balls) {
      for (int p = 0; p < c.pages; ++p) EXPECT_NE(balls->GetChildByTag(p), nullptr);
      EXPECT_EQ(balls->GetChildByTag(RoomListView::kTagSelectedBall)->Position(),
                eng::Vec2(-15, 15));
      // The balls are 30 apart and the row is centred on 460. Two pages give 460 - (30 >> 1) =
      // 445, three give 460 - (60 >> 1) = 430.
      EXPECT_FLOAT_EQ(balls->PositionX(), 460 - ((c.pages * 30 - 30) >> 1));
    }
    const float ww = eng::Director::Shared().WinSize().width;
    for (int i = 0; i < c.rooms; ++i) {
      eng::Node* item = List()->container()->GetChildByTag(i);
      ASSERT_NE(item, nullptr);
      // Within a page the items stand 220 apart, starting at 135, and each further page begins one
      // window width later. Item 5 is the second of page two: 1 * 220 + 135 + ww = 355 + ww.
      EXPECT_FLOAT_EQ(item->PositionX(), (i % 4) * 220 + 135 + (i / 4) * ww);
      EXPECT_FLOAT_EQ(item->PositionY(), 170);
    }
  }
}

// The drag of 200 would be far enough to turn a page if there were a second one.
TEST_F(LobbyTest, OnePageDoesNotMove) {
  LogOn();
  ASSERT_NE(Open(Rooms(4)), nullptr);
  Drag(-200);
  EXPECT_EQ(List()->getScrollView()->ContentOffset(), eng::Vec2(0, 0));
  EXPECT_EQ(List()->current_page(), 0);
}

// A page turns only when the finger has moved more than 50: a drag of 50 returns to the page it
// started from, one of 51 turns it. A drag beyond the first or last page changes nothing.
TEST_F(LobbyTest, SwipesOf50And51) {
  LogOn();
  ASSERT_NE(Open(Rooms(5)), nullptr);
  Drag(-50);
  EXPECT_EQ(List()->current_page(), 0);
  EXPECT_EQ(List()->getScrollView()->ContentOffset(), eng::Vec2(0, 0));  // snapped back
  Drag(60);  // right on the first page: stays
  EXPECT_EQ(List()->current_page(), 0);
  Drag(-51);
  EXPECT_EQ(List()->current_page(), 1);
  const float ww = eng::Director::Shared().WinSize().width;
  // The second page is shown by shifting the content one window width to the left, hence the
  // negative offset.
  EXPECT_EQ(List()->getScrollView()->ContentOffset(), eng::Vec2(-ww, 0));
  eng::Node* balls = List()->GetChildByTag(RoomListView::kTagIndicator);
  // The marked ball moved on by one spacing, from -15 to 15.
  EXPECT_EQ(balls->GetChildByTag(RoomListView::kTagSelectedBall)->Position(), eng::Vec2(15, 15));
  Drag(-300);  // past the last page: clamped
  EXPECT_EQ(List()->current_page(), 1);
  // Item 4 sits at x 135 of the second page, on screen now.
  eng::Node* item4 = List()->container()->GetChildByTag(4);
  const eng::Vec2 on_screen = item4->ConvertToWorldSpace({0, 0});
  EXPECT_NEAR(List()->ConvertToNodeSpace(on_screen).x, 135, 0.01);
  h().Screenshot(h().TempDir() + "/lobby-page2.png");
}

TEST_F(LobbyTest, TapEntersTheRoomAndLeavesTheMark) {
  LogOn();
  ASSERT_NE(Open(Rooms(3)), nullptr);
  eng::Node* item2 = List()->container()->GetChildByTag(2);
  h().Tap(item2->ConvertToWorldSpace({0, 40}));
  EXPECT_EQ(rooms_pushed_, 1);
  ASSERT_NE(g_GlobalUnits.current_server, nullptr);
  // Item tags count from 0 and server ids from 1, so item 2 is the room with id 3.
  EXPECT_EQ(g_GlobalUnits.current_server->GetItemInfo().server_id, 3);
  h().Step(2);
  eng::Node* mark = List()->container()->GetChildByTag(RoomListView::kTagSelectionMark);
  ASSERT_NE(mark, nullptr);
  // Two different nodes are involved: the selection mark stays on the room that was entered, while
  // the press highlight is gone once the tap is over.
  EXPECT_EQ(mark->Position(), item2->Position());
  EXPECT_EQ(List()->container()->GetChildByTag(RoomListView::kTagPressHighlight), nullptr);
}

TEST_F(LobbyTest, ClickOfOneRoomListOfType2) {
  LogOn();
  ASSERT_NE(Open(Rooms(1)), nullptr);
  lobby_->OnEnterRoom(0);
  EXPECT_EQ(rooms_pushed_, 1);
  // The pointers are compared: current_server is the entry of the server list itself and not a
  // copy, so it depends on that list staying in place.
  EXPECT_EQ(g_GlobalUnits.current_server, g_GlobalUnits.server_list.EnumServerItem(0));
  // An index past the end and a negative one are both ignored, so the count stays at 1.
  lobby_->OnEnterRoom(1);  // outside the list
  lobby_->OnEnterRoom(-1);
  EXPECT_EQ(rooms_pushed_, 1);
}

// The list accepts a touch from height 100 upwards. At 99 the finger is on an item and still
// neither highlights it nor moves the page; at 100 the same item lights up.
TEST_F(LobbyTest, TouchOffTheListNeitherHighlightsNorScrollsButIsClaimed) {
  LogOn();
  ASSERT_NE(Open(Rooms(5)), nullptr);
  eng::Node* item0 = List()->container()->GetChildByTag(0);
  // y 99 of the view lies on item 0's lower part.
  const eng::Vec2 at = InList(item0->PositionX(), 99);
  h().TouchDown(at);
  h().Step();
  EXPECT_EQ(List()->container()->GetChildByTag(RoomListView::kTagPressHighlight), nullptr);
  // A move of 200 is well past the 50 that a page turn needs, so only the height of the first
  // touch explains why the page stays.
  h().TouchMove({at.x - 200, at.y});
  h().Step();
  h().TouchUp({at.x - 200, at.y});
  h().Advance(0.5);
  EXPECT_EQ(List()->current_page(), 0);
  EXPECT_EQ(List()->getScrollView()->ContentOffset(), eng::Vec2(0, 0));
  EXPECT_EQ(rooms_pushed_, 0);
  // At y 100 the press highlight appears.
  h().TouchDown(InList(item0->PositionX(), 100));
  h().Step();
  EXPECT_NE(List()->container()->GetChildByTag(RoomListView::kTagPressHighlight), nullptr);
  // Cancelling ends the press without a tap, so no finger is left down when the test finishes.
  h().TouchCancel();
}

// The rooms with 4 and 256 as their fourth value both show matchname.png, although their second
// values, 1 and 3, differ. Otherwise the second value can name the picture, as 7 does with 7.png.
// For 999 there is no such picture, and the room's name is drawn as text.
TEST_F(LobbyTest, RoomNamePictures) {
  LogOn();
  std::vector<Room> rooms = {
      {1, 1, 4130, 4, 1, "match"},    {2, 2, 4134, 2, 1, "private"}, {3, 7, 4131, 2, 1, "seven"},
      {4, 999, 4132, 2, 1, "noname"}, {5, 3, 4135, 256, 1, "m256"},
  };
  ASSERT_NE(Open(rooms), nullptr);
  // The title is the first child of an item's display, so this lookup depends on the order in
  // which the item adds its parts.
  auto title = [&](int i) {
    auto* item = static_cast<GameTouch*>(List()->container()->GetChildByTag(i));
    return item->getDisplay()->Children().front();
  };
  // Gives an empty string when the title is not a sprite, so a room drawn as text fails the
  // comparison without a crash.
  auto picture = [&](int i) -> std::string {
    auto* s = dynamic_cast<eng::Sprite*>(title(i));
    if (s == nullptr) return "";
    const std::string& path = s->GetTexture()->Path();
    // Keeps what follows the last slash. If there is none, find_last_of returns npos, npos + 1
    // wraps to 0, and the whole path is kept.
    return path.substr(path.find_last_of('/') + 1);
  };
  EXPECT_EQ(picture(0), "matchname.png");
  EXPECT_EQ(picture(1), "PrivateRoomName.png");
  EXPECT_EQ(picture(2), "7.png");
  EXPECT_EQ(picture(4), "matchname.png");
  // No picture 999: the name is drawn as text and the lobby still builds.
  auto* label = dynamic_cast<eng::Label*>(title(3));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->String(), "noname");
  auto* digits = FindIn<eng::CharAtlas>(
      static_cast<GameTouch*>(List()->container()->GetChildByTag(0))->getDisplay());
  ASSERT_NE(digits, nullptr);
  // The digits show the fifth value of the first room, which is 1.
  EXPECT_EQ(digits->String(), "1");
  h().Screenshot(h().TempDir() + "/lobby-names.png");
}

// A room with 250 is passed over and one with 249 is still taken. The third room has 0 and is not
// chosen, so quick start takes the first room that fits, in list order, and not the emptiest.
TEST_F(LobbyTest, QuickStartChoice) {
  LogOn();
  ASSERT_NE(
      Open({{1, 1, 4130, 2, 250, "full"}, {2, 2, 4131, 2, 249, "ok"}, {3, 3, 4132, 2, 0, "later"}}),
      nullptr);
  h().TapNode(Button(CLobbyScene::kButtonQuickStart));
  EXPECT_EQ(rooms_pushed_, 1);
  ASSERT_NE(g_GlobalUnits.current_server, nullptr);
  EXPECT_EQ(g_GlobalUnits.current_server->GetItemInfo().server_id, 2);
}

// Both rooms have 0 as their fifth value, so being full cannot be the reason they are skipped;
// their fourth values, 4 and 256, are. The tap ends quietly, without a message box.
TEST_F(LobbyTest, QuickStartWithOnlyMatchRoomsDoesNothing) {
  LogOn();
  ASSERT_NE(Open({{1, 1, 4135, 4, 0, "m"}, {2, 2, 4136, 256, 0, "m"}}), nullptr);
  h().TapNode(Button(CLobbyScene::kButtonQuickStart));
  EXPECT_EQ(rooms_pushed_, 0);
  EXPECT_EQ(g_GlobalUnits.current_server, nullptr);
  EXPECT_TRUE(h().MessageBoxes().empty());
}

TEST_F(LobbyTest, ReenterAndRedrawWhenTheRoomIsPopped) {
  LogOn();
  ASSERT_NE(Open(Rooms(2)), nullptr);
  lobby_->OnEnterRoom(1);
  h().Step(2);
  EXPECT_EQ(rooms_pushed_, 1);
  // Back without the flag: balances redrawn, nothing pushed.
  g_GlobalUnits.gold = 4321;
  // The gold was changed while the room covered the lobby. Popping the room makes the lobby enter
  // again, and it has to read the balances anew at that point.
  eng::Director::Shared().PopScene();
  h().Step(2);
  EXPECT_EQ(rooms_pushed_, 1);
  EXPECT_EQ(lobby_->gold_label()->String(), "4321");
  // With the flag: a new room scene at once, the flag cleared.
  lobby_->OnEnterRoom(0);
  h().Step(2);
  // Set while the room is still on top, because the lobby looks at the flag when it comes back.
  g_GlobalUnits.reenter_room = true;
  eng::Director::Shared().PopScene();
  h().Step(2);
  // One push for each of the two OnEnterRoom calls and one that the lobby made by itself on its
  // return.
  EXPECT_EQ(rooms_pushed_, 3);
  EXPECT_FALSE(g_GlobalUnits.reenter_room);
}

TEST_F(LobbyTest, ModifyTipShowsOnce) {
  LogOn();
  g_GlobalUnits.show_modify_tip = true;
  ASSERT_NE(Open(Rooms(1)), nullptr);
  EXPECT_EQ(Count<TipModifyLayer>(), 1);
  EXPECT_FALSE(g_GlobalUnits.show_modify_tip);
  lobby_->OnEnterRoom(0);
  h().Step(2);
  eng::Director::Shared().PopScene();
  h().Step(2);
  // The tip from the first entry is still a child of the lobby. A second entry that ignored the
  // cleared flag would make the count 2.
  EXPECT_EQ(Count<TipModifyLayer>(), 1);
}

// The pictures are taken away between building and entering. Any earlier and the lobby itself
// could not be built; any later and the tip would already be there.
TEST_F(LobbyTest, ModifyTipThatCannotBeMadeIsTriedAgain) {
  LogOn();
  g_GlobalUnits.show_modify_tip = true;
  // The lobby is built; the tip's picture is then missing.
  ASSERT_NE(Open(Rooms(1), [&] { WithoutPictures(); }), nullptr);
  EXPECT_EQ(Count<TipModifyLayer>(), 0);
  // The flag is cleared only once the tip exists, so a failed attempt leaves it set for the next
  // entry.
  EXPECT_TRUE(g_GlobalUnits.show_modify_tip);
}

// Opens the dialogs by tapping their buttons, in a window larger than the 960x640 picture, so that
// the scale and the offsets are not 1 and 0.
TEST_F(LobbyTest, DialogButtonsOpenTheirDialogs) {
  Make(1280, 720);
  LogOn();
  ASSERT_NE(Open(Rooms(5)), nullptr);
  EXPECT_FLOAT_EQ(lobby_->scene_scale_x(), 1280.0f / 960);
  // Half the difference between picture and window: (960 - 1280) / 2 = -160 across, and (640 -
  // 720) / 2 = -40 down.
  EXPECT_FLOAT_EQ(lobby_->offset_x(), -160);
  EXPECT_FLOAT_EQ(lobby_->offset_y(), -40);
  h().Screenshot(h().TempDir() + "/lobby-1280.png");

  h().TapNode(Button(CLobbyScene::kButtonBank));
  auto* bank = dynamic_cast<BankLayer*>(lobby_->GetChildByTag(CLobbyScene::kTagBankDialog));
  ASSERT_NE(bank, nullptr);
  // The dialog is placed at the negated offsets, which puts its 960x640 area in the middle of the
  // window.
  EXPECT_EQ(bank->Position(), eng::Vec2(160, 40));
  EXPECT_EQ(bank->scoreLabel()->String(), "5000");
  EXPECT_EQ(bank->bankLabel()->String(), "200");
  bank->RemoveFromParent();

  h().TapNode(Button(CLobbyScene::kButtonRank));
  EXPECT_NE(dynamic_cast<GameRankLayer*>(lobby_->GetChildByTag(CLobbyScene::kTagRankDialog)),
            nullptr);
  // The rank dialog connects as it opens, and the connection has to be accepted before the command
  // can be received.
  ASSERT_TRUE(tool_.Accept());
  EXPECT_TRUE(tool_.ReceiveCommand(MDM_GR_TOOL, SUB_GR_QUERY_USER_RANK));  // the rank is asked
  lobby_->GetChildByTag(CLobbyScene::kTagRankDialog)->RemoveFromParent();

  // Each dialog is modal: it goes before the next button is tapped.
  auto close = [&](auto* dialog) {
    // Allows null, so that a dialog that failed to open is reported by the count before it and
    // does not crash the test.
    if (dialog != nullptr) dialog->RemoveFromParent();
  };
  h().TapNode(Button(CLobbyScene::kButtonFace));
  EXPECT_EQ(Count<UserInfoLayer>(), 1);
  close(FindIn<UserInfoLayer>(lobby_));
  for (int button : {CLobbyScene::kButtonAddScore, CLobbyScene::kButtonAddIngot1,
                     CLobbyScene::kButtonAddIngot2}) {
    h().TapNode(Button(button));
    EXPECT_EQ(Count<GameShopLayer>(), 1) << button;
    close(FindIn<GameShopLayer>(lobby_));
  }
  // Called directly with a null sender, so the handler must not rely on the menu item that called
  // it.
  lobby_->menuUserInfoModify(nullptr);
  EXPECT_NE(dynamic_cast<ModifyLayer*>(lobby_->GetChildByTag(CLobbyScene::kTagModifyDialog)),
            nullptr);
  // The next dialog uses the same tag. If this one stayed, the lookup by tag could find it first
  // and the cast below would give null.
  lobby_->GetChildByTag(CLobbyScene::kTagModifyDialog)->RemoveFromParent();
  lobby_->ShowModifyUserInfoLayer();
  EXPECT_NE(
      dynamic_cast<ModifyUserInfoLayer*>(lobby_->GetChildByTag(CLobbyScene::kTagModifyDialog)),
      nullptr);
  // The hidden buttons never take a tap.
  EXPECT_FALSE(Button(CLobbyScene::kButtonShop)->IsVisible());
  EXPECT_FALSE(Button(CLobbyScene::kButtonQuestion)->IsVisible());
}

TEST_F(LobbyTest, DialogsThatCannotBeMadeAddNothing) {
  LogOn();
  ASSERT_NE(Open(Rooms(1)), nullptr);
  WithoutPictures();
  // The total number of children is compared and not the dialogs by type, so a half-built node
  // left behind would show up too.
  const size_t children = lobby_->ChildCount();
  h().TapNode(Button(CLobbyScene::kButtonBank));
  h().TapNode(Button(CLobbyScene::kButtonRank));
  EXPECT_EQ(lobby_->ChildCount(), children);
  h().Screenshot(h().TempDir() + "/lobby.png");
}

TEST_F(LobbyTest, NavigationDisablesTouchAndBackKey) {
  LogOn();
  ASSERT_NE(Open(Rooms(1)), nullptr);
  // With false as the first argument the lobby stops listening for the back key, so the press is
  // not taken by anyone.
  lobby_->NagetiveNowMainView(false, true);
  EXPECT_FALSE(lobby_->IsBackKeyEnabled());
  EXPECT_FALSE(h().PressBack());
  // With true the back key works again and the layer itself takes touches, which it does not do
  // when the lobby is first opened.
  lobby_->NagetiveNowMainView(true, false);
  EXPECT_TRUE(lobby_->IsTouchEnabled());
  EXPECT_TRUE(h().PressBack());
}

}  // namespace
