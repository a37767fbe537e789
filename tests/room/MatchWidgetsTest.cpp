// The match widgets of a room against a scripted match room: the status line, the ranking
// rows, the result sentence, and the sign-up and quit buttons driven by the signed-up bit.
#include <string>

#include "engine/nodes/Label.h"
#include "engine/ui/Menu.h"
#include "tests/room/PrivateRoomFixture.h"

namespace privtest {
namespace {

using roomtest::Put32;

Bytes Right(std::uint32_t user_id, std::uint32_t right) {
  Bytes b(8, 0);
  Put32(b, 0, user_id);
  Put32(b, 4, right);
  return b;
}

class MatchRoom : public PrivateRoomTest {
 protected:
  void SetUp() override { Configure(960, 640, 0); }
  MatchLabels Labels() const { return MatchLabelsOf(*room_); }
  // The match menu's items: return, sign up, quit (the order the room makes them).
  eng::Node* Button(int i) const {
    eng::Node* bg = room_->GetChildByTag(CGameRoomScene::kTagBackground);
    eng::Node* menu = bg->GetChildByTag(CGameRoomScene::kTagMatchMenu);
    return menu->Children().at(static_cast<std::size_t>(i));
  }
  bool Shown(int i) const { return Button(i)->IsVisible(); }
};

constexpr int kReturn = 0, kSignUp = 1, kQuit = 2;

TEST_F(MatchRoom, TheStatusLineFollowsTheMatchStatus) {
  EnterRoom(ROOM_GENRE_MATCH);
  ASSERT_TRUE(Labels().found());
  eng::Label* line = Labels().status;
  EXPECT_FALSE(line->IsVisible());
  struct Case {
    std::uint16_t status;
    const char* text;  // null: hidden
  } cases[] = {{0, "比赛还未开始,正在报名中..."},
               {1, "正在为您配桌，请稍后..."},
               {2, "正在为您配桌，请稍后..."},
               {3, "比赛已结束"},
               {4, nullptr},
               {0xFFFF, nullptr}};
  for (const Case& c : cases) {
    Send(7, 409, MatchStatus(0));  // shown first, so hiding is seen
    Send(7, 409, MatchStatus(c.status));
    EXPECT_EQ(line->IsVisible(), c.text != nullptr) << c.status;
    if (c.text != nullptr) {
      EXPECT_EQ(line->String(), c.text) << c.status;
    }
  }
  // Other sizes change nothing.
  Send(7, 409, MatchStatus(3));
  Send(7, 409, MatchStatus(0, 7));
  Send(7, 409, Bytes(9, 0));
  EXPECT_EQ(line->String(), "比赛已结束");
}

TEST_F(MatchRoom, StatusOutsideAMatchRoomIsIgnored) {
  EnterRoom(ROOM_GENRE_NORMAL);
  Send(7, 409, MatchStatus(0));
  EXPECT_FALSE(Labels().status->IsVisible());
}

TEST_F(MatchRoom, RankingRowsWithAnEmptyTextKeepTheirLabels) {
  EnterRoom(ROOM_GENRE_MATCH);
  Send(7, 408, MatchRanking({"1", "2", "3", "4"}, {"ann", "bob", "cat", "dan"}));
  const MatchLabels l = Labels();
  for (int row = 0; row < 4; ++row) {
    EXPECT_TRUE(l.rank[row]->IsVisible());
    EXPECT_TRUE(l.name[row]->IsVisible());
  }
  // Row 2's rank text is empty: its label keeps "3"; a GB2312 name is converted.
  Send(7, 408, MatchRanking({"5", "6", "", "8"}, {"eve", "\xC2\xE9\xBD\xAB", "gus", ""}));
  EXPECT_EQ(l.rank[0]->String(), "5");
  EXPECT_EQ(l.rank[2]->String(), "3");
  EXPECT_TRUE(l.rank[2]->IsVisible());
  EXPECT_EQ(l.name[1]->String(), "麻将");
  EXPECT_EQ(l.name[3]->String(), "dan");
  // A ranking of another size is ignored.
  Bytes longer = MatchRanking({"9"}, {"zed"});
  longer.push_back(0);
  Send(7, 408, longer);
  EXPECT_EQ(l.rank[0]->String(), "5");
  Screenshot("match_widgets_960x640.png");
}

TEST_F(MatchRoom, TheResultShowsTheSentenceAndAShortRecordShowsNothing) {
  EnterRoom(ROOM_GENRE_MATCH);
  for (std::size_t n = 0; n < 4; ++n) Send(7, 410, Bytes(n, 3));
  EXPECT_TRUE(harness_->MessageBoxes().empty());
  Bytes result(4, 0);
  Put32(result, 0, 3);
  const std::string name_gb = "\xB4\xBA\xBC\xBE\xC8\xFC";  // 春季赛
  result.insert(result.end(), name_gb.begin(), name_gb.end());
  result.push_back(0);
  Send(7, 410, result);
  ASSERT_EQ(harness_->MessageBoxes().size(), 1u);
  EXPECT_EQ(harness_->MessageBoxes().back().text, "恭喜您在 春季赛 比赛中,获得第 3 名!");
  EXPECT_EQ(harness_->MessageBoxes().back().title, "提示");
}

TEST_F(MatchRoom, SignUpAndQuitFollowTheSignedUpBit) {
  EnterRoom(ROOM_GENRE_MATCH);
  EXPECT_TRUE(Shown(kReturn));
  EXPECT_TRUE(Shown(kSignUp));
  EXPECT_FALSE(Shown(kQuit));
  harness_->TapNode(Button(kSignUp));
  std::optional<Packet> sign_up = Next(9, 600);
  ASSERT_TRUE(sign_up);
  EXPECT_TRUE(sign_up->payload.empty());
  EXPECT_TRUE(Shown(kSignUp));  // nothing changes until the server says so

  Send(2, 104, Right(kMe, 0x10000000));
  EXPECT_FALSE(Shown(kSignUp));
  EXPECT_TRUE(Shown(kQuit));
  harness_->TapNode(Button(kQuit));
  std::optional<Packet> quit = Next(9, 601);
  ASSERT_TRUE(quit);
  EXPECT_TRUE(quit->payload.empty());

  // Another user's bit changes nothing of ours.
  roomtest::UserFields other;
  other.user_id = 2002;
  Send(2, 100, roomtest::UserEnter(other));
  Send(2, 104, Right(2002, 0));
  EXPECT_TRUE(Shown(kQuit));
  Send(2, 104, Right(kMe, 0x20000000));
  EXPECT_TRUE(Shown(kSignUp));
  EXPECT_FALSE(Shown(kQuit));
}

TEST_F(MatchRoom, WithTheTableViewShownTheButtonsSendNothing) {
  EnterRoom(ROOM_GENRE_MATCH);
  Send(2, 101, roomtest::UserStatus(kMe, 4, 1, STATUS_SIT));
  harness_->Step();
  ASSERT_NE(room_->GetGameViewNode(), nullptr);
  harness_->TapNode(Button(kSignUp));
  harness_->TapNode(Button(kReturn));
  EXPECT_TRUE(Silent());
  EXPECT_TRUE(RoomOnTop());
}

class MatchRoomWide : public MatchRoom {
 protected:
  void SetUp() override { Configure(1280, 720, 0); }
};

TEST_F(MatchRoomWide, TheWidgetsSitOnTheScaledBackground) {
  EnterRoom(ROOM_GENRE_MATCH);
  Send(7, 409, MatchStatus(0));
  Send(7, 408, MatchRanking({"1", "2", "3", "4"}, {"ann", "bob", "cat", "dan"}));
  Screenshot("match_widgets_1280x720.png");
  harness_->TapDesign({390, 290});  // the sign-up button's design place
  EXPECT_TRUE(Next(9, 600));
}

}  // namespace
}  // namespace privtest
