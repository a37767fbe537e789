// End to end at the table: the local server in-process, a guest seated with three computer
// players, the player's view readies, plays a whole round under trusteeship on the virtual
// clock and shows the result window; screenshots of the round and of the result. And a
// change of table that lands at another table and chair, beside another person.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/room/RoomRecords.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/AwayList.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/GameResultLayer.h"
#include "Classes/table/DropMarks.h"
#include "Classes/table/ReconnectBanner.h"
#include "Classes/table/SettingLayer.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/testing/Harness.h"
#include "tests/common/FindNode.h"
#include "tests/common/TableE2E.h"

namespace {

class TableRoundEndToEnd : public mjtest::SizedTableE2E {
 protected:
  void SetUp() override { Start("mj-table-e2e"); }
};

TEST_P(TableRoundEndToEnd, GuestPlaysAWholeRoundUnderTrusteeshipUntilTheResultWindow) {
  ASSERT_NO_FATAL_FAILURE(LogOnAsGuest("table-e2e-serial-" + std::to_string(getpid())));
  ASSERT_NO_FATAL_FAILURE(OpenRoom<CGameView>());

  // Seated with three computer players; the view loads and the start button shows.
  ASSERT_TRUE(StepUntilViewLoaded());
  CGameView* view = View();
  eng::Ref<eng::Node> keep(view);
  ASSERT_TRUE(StepUntil([&] { return SeatedAt(view) == 4 && view->StartButton()->IsVisible(); }));
  EXPECT_EQ(view->GetDirectionFromChair(view->GetMeChairID()), 2);

  harness_->TapNode(view->StartButton());
  ASSERT_TRUE(StepUntil([&] {
    return view->GetGameStatus() == CGameView::kStatusPlaying && !view->OwnHandPictures().empty();
  })) << "start visible "
      << view->StartButton()->IsVisible() << ", message boxes " << harness_->MessageBoxes().size()
      << ", reconnects " << room_->GetReconnectAttempts();
  const TableData& s = view->Table().Data();
  const std::uint16_t me = view->GetMeChairID();
  EXPECT_GE(s.hand_counts[me], 13);
  EXPECT_LE(s.hand_counts[me], 14);
  EXPECT_EQ(view->OwnHandPictures().size(), s.hand_counts[me]);

  // Trusteeship from the drop-down: the table plays for the player. A round that ends
  // before there is much on the table (an early hu) is followed by another one for the shot.
  bool shot_round = false;
  for (int round = 0; round < 3 && !shot_round; ++round) {
    if (round > 0) {
      // The result window is up and takes the touches: start from it, as a player would.
      view->menubtGameStart();
      ASSERT_TRUE(StepUntil([&] {
        return view->GetGameStatus() == CGameView::kStatusPlaying &&
               !view->OwnHandPictures().empty();
      }));
    }
    harness_->TapNode(view->MenuButton());
    harness_->Advance(0.5);
    ASSERT_TRUE(view->DropButton(2)->IsVisible());
    harness_->TapNode(view->DropButton(2));
    harness_->Step();
    EXPECT_TRUE(s.trusteed);
    EXPECT_TRUE(view->TrusteeBar()->IsVisible());
    ASSERT_TRUE(StepUntil(
        [&] {
          int discards = 0;
          for (int c = 0; c < 4; ++c) discards += s.discard_counts[c];
          if (!shot_round && discards >= 12) {
            harness_->Capture();
            EXPECT_TRUE(harness_->Screenshot(Shot("table-round")));
            shot_round = true;
          }
          eng::Node* result = view->GetChildByTag(kTagResult);
          return result != nullptr && result->IsVisible();
        },
        240));
  }
  EXPECT_TRUE(shot_round);
  EXPECT_EQ(view->GetGameStatus(), CGameView::kStatusFree);
  EXPECT_FALSE(s.trusteed);  // a game end ends trusteeship
  EXPECT_TRUE(view->StartButton()->IsVisible());
  // Our server shuffles fairly: the client checked the wall, and the window says so.
  EXPECT_EQ(view->Table().wall_check().outcome(), WallCheck::Outcome::kVerified)
      << view->Table().wall_check().reason();
  auto* shown = dynamic_cast<GameResultLayer*>(view->GetChildByTag(kTagResult));
  ASSERT_NE(shown, nullptr);
  auto* line = dynamic_cast<eng::Label*>(shown->WallCheckLine());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->String(), "牌墙已验证");
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(Shot("table-result")));

  // Start again from the result window: readied, and the window is gone.
  auto* result = view->GetChildByTag(kTagResult);
  ASSERT_NE(result, nullptr);
  harness_->Step();
  view->menubtGameStart();
  EXPECT_EQ(view->GetChildByTag(kTagResult), nullptr);
  EXPECT_TRUE(StepUntil([&] { return view->GetGameStatus() == CGameView::kStatusPlaying; }));
}

// The player's link drops mid-round and stays down a while (no frames): the server plays for
// the player meanwhile, and once the client is back the list shows what it played.
TEST_P(TableRoundEndToEnd, BackFromADropTheListShowsWhatTheServerPlayed) {
  ASSERT_NO_FATAL_FAILURE(LogOnAsGuest("away-e2e-serial-" + std::to_string(getpid())));
  ASSERT_NO_FATAL_FAILURE(OpenRoom<CGameView>());
  ASSERT_TRUE(StepUntilViewLoaded());
  CGameView* view = View();
  eng::Ref<eng::Node> keep(view);
  ASSERT_TRUE(StepUntil([&] { return view->StartButton()->IsVisible(); }));
  harness_->TapNode(view->StartButton());
  ASSERT_TRUE(StepUntil([&] {
    return view->GetGameStatus() == CGameView::kStatusPlaying && !view->OwnHandPictures().empty();
  }));

  EXPECT_EQ(server_->Control("drop all " + std::to_string(g_GlobalUnits.user_id)), "ok");
  std::this_thread::sleep_for(std::chrono::seconds(4));
  ASSERT_TRUE(StepUntil([&] { return view->GetChildByTag(AwayList::kTag) != nullptr; }));
  auto* list = dynamic_cast<AwayList*>(view->GetChildByTag(AwayList::kTag));
  ASSERT_NE(list, nullptr);
  const auto& lines = list->Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "断线期间服务器代打:"), lines.end());
  EXPECT_GE(lines.size(), 2u);
  EXPECT_FALSE(view->Banner()->Shown()) << "the room took the logon again";
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(Shot("table-away-list-after-drop")));
  harness_->TapDesign({480, 320});
  harness_->Step();
  EXPECT_EQ(view->GetChildByTag(AwayList::kTag), nullptr);
}

TEST_P(TableRoundEndToEnd, TheFirstPlayerAtATableOfTheChoosingRoomPicksTheBaseScore) {
  // 4131 is 初级场: it offers 10, 20 and 40.
  ASSERT_NO_FATAL_FAILURE(LogOnAsGuest("score-e2e-serial-" + std::to_string(getpid()), 4131));
  ASSERT_NO_FATAL_FAILURE(OpenRoom<CGameView>());

  // The view loads and the server offers the choice at once.
  SetScoreLayer* choice = nullptr;
  ASSERT_TRUE(StepUntil([&] {
    choice = View() != nullptr ? mjtest::FindIn<SetScoreLayer>(View()) : nullptr;
    return choice != nullptr;
  }));
  eng::Ref<eng::Node> keep_choice(choice);
  CGameView* view = View();
  eng::Ref<eng::Node> keep(view);
  std::vector<std::string> shown;
  std::function<void(eng::Node*)> collect = [&](eng::Node* n) {
    if (auto* l = dynamic_cast<eng::Label*>(n)) shown.push_back(l->String());
    for (eng::Node* c : n->Children()) collect(c);
  };
  collect(choice);
  EXPECT_EQ(shown, (std::vector<std::string>{"10", "20", "40"}));
  // Let the computer players sit (they come at once here), then show it.
  ASSERT_TRUE(StepUntil([&] { return SeatedAt(view) == 4; }));
  harness_->Advance(0.5);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(Shot("table-base-score-choice")));

  // Outside touches and the back key leave it up; the second button picks 20.
  harness_->Tap({10, 10});
  harness_->PressBack();
  harness_->Step();
  ASSERT_EQ(mjtest::FindIn<SetScoreLayer>(view), choice);
  harness_->TapNode(choice->Button(1));
  harness_->Step();
  EXPECT_EQ(mjtest::FindIn<SetScoreLayer>(view), nullptr);
  // The label changes once the server has taken the choice and told the table.
  auto* label = dynamic_cast<eng::Label*>(view->BaseLabel());
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(StepUntil([&] { return label->String() == "底注: 20"; })) << label->String();
  EXPECT_TRUE(label->IsVisible());
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(Shot("table-base-score-chosen")));
}

// Another person in the room, speaking the room protocol by hand on its own connection.
class SecondPerson : public ClientTcpSocketDelegate {
 public:
  ~SecondPerson() override {
    if (socket_ == nullptr) return;
    socket_->CloseSocket(true);
    delete socket_;
  }
  bool LogOn(const tagGameServer& room, std::uint32_t user_id, const char* password) {
    user_id_ = user_id;
    socket_ = __createClientTcpSocket();
    if (socket_ == nullptr || !socket_->Connect(room.server_addr, room.server_port, false, 5))
      return false;
    socket_->setDelegate(this);
    CMD_GR_RoomLogon logon;
    logon.user_id = user_id;
    std::snprintf(logon.server_password, sizeof logon.server_password, "%s", password);
    std::vector<std::uint8_t> bytes = logon.Write();
    return socket_->SendData(1, 2, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  }
  void Sit(std::uint16_t table, std::uint16_t chair) {
    CMD_GR_SeatRequest request;
    request.table_id = table;
    request.chair_id = chair;
    std::vector<std::uint8_t> bytes = request.Write();
    socket_->SendData(2, 1, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  }
  void Poll() {
    if (socket_ != nullptr && !socket_->isInvlidSocket()) socket_->didReciveData();
  }
  bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (command.main_cmd == 1 && command.sub_cmd == 102) logged_on = true;
    if (command.main_cmd == 2 && command.sub_cmd == 101 && size >= 12 &&
        (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24) == user_id_) {
      table = static_cast<std::uint16_t>(p[4] | p[5] << 8);
      chair = static_cast<std::uint16_t>(p[6] | p[7] << 8);
    }
    return true;
  }
  bool logged_on = false;
  std::uint16_t table = 0xFFFF, chair = 0xFFFF;  // its place as the server reports it

 private:
  ClientTcpSocketImpl* socket_ = nullptr;
  std::uint32_t user_id_ = 0;
};

// No computer players: the tables hold only the people the test seats.
class TableChangeEndToEnd : public TableRoundEndToEnd {
 protected:
  void SetUp() override { Start("mj-table-e2e", 600000); }
  // The other person's guest logon, before the player's own: its id and room password.
  void LogOnOther(const std::string& serial) {
    g_GlobalUnits.server_list.InitServerListManager();
    mjtest::GuestClientLogon other_logon;
    ASSERT_TRUE(other_logon.Run(mjtest::Addr(address_), serial));
    other_id_ = g_GlobalUnits.user_id;
    std::memcpy(other_password_, g_GlobalUnits.server_password, sizeof other_password_);
  }
  std::uint32_t other_id_ = 0;
  char other_password_[33] = {};
};

TEST_P(TableChangeEndToEnd, AChangeToAnotherTableAndChairTellsTheNewViewTheNewPlace) {
  const std::string serial = "table-change-e2e-" + std::to_string(getpid());
  ASSERT_NO_FATAL_FAILURE(LogOnOther(serial + "-b"));
  const std::uint32_t other_id = other_id_;
  const char* other_password = other_password_;
  ASSERT_NO_FATAL_FAILURE(LogOnAsGuest(serial + "-a"));
  ASSERT_NE(g_GlobalUnits.user_id, other_id);
  CListServer* first = room_server_;

  ASSERT_NO_FATAL_FAILURE(OpenRoom<CGameView>());
  ASSERT_TRUE(StepUntilViewLoaded());
  ASSERT_EQ(room_->GetOwnUser()->table_id, 0);
  ASSERT_EQ(room_->GetOwnUser()->chair_id, 0);

  // The other person waits at table 3, chair 0: the change of table seats the player there.
  SecondPerson other;
  ASSERT_TRUE(other.LogOn(first->GetItemInfo(), other_id, other_password));
  ASSERT_TRUE(StepUntil([&] {
    other.Poll();
    return other.logged_on;
  }));
  other.Sit(3, 0);
  ASSERT_TRUE(StepUntil([&] {
    other.Poll();
    return other.table == 3;
  }));
  CGameView* old_view = View();
  eng::Ref<eng::Node> keep_old(old_view);  // so a new view never takes its address
  harness_->TapNode(old_view->MenuButton());
  harness_->Advance(0.5);
  harness_->TapNode(old_view->DropButton(3));
  ASSERT_TRUE(StepUntil([&] {
    other.Poll();
    return View() != nullptr && View() != old_view && View()->LoadingFinished() &&
           View()->GetUserInfo(2) != nullptr;
  }));
  CGameView* view = View();
  eng::Ref<eng::Node> keep(view);
  EXPECT_EQ(room_->GetOwnUser()->table_id, 3);
  EXPECT_EQ(room_->GetOwnUser()->chair_id, 1);
  EXPECT_EQ(room_->GetFrameGameInfo().table_id, 3);
  EXPECT_EQ(room_->GetFrameGameInfo().chair_id, 1);
  EXPECT_EQ(view->GetMeChairID(), 1);
  ASSERT_NE(view->GetUserInfo(2), nullptr);
  EXPECT_EQ(view->GetUserInfo(2)->user_id, g_GlobalUnits.user_id);
  ASSERT_NE(view->GetUserInfo(1), nullptr);
  EXPECT_EQ(view->GetUserInfo(1)->user_id, other_id);  // chair 0, before the player: right
  EXPECT_TRUE(StepUntil([&] {
    other.Poll();
    return view->StartButton()->IsVisible();
  }));
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(Shot("table-changed")));

  // The other person moves to chair 3 (the top, after the player's left): the view follows.
  other.Sit(3, 3);
  ASSERT_TRUE(StepUntil([&] {
    other.Poll();
    return view->GetUserInfo(0) != nullptr;
  }));
  EXPECT_EQ(view->GetUserInfo(0)->user_id, other_id);
  EXPECT_EQ(view->GetUserInfo(1), nullptr);
}

// The local server tells the table of a neighbour's drop: a mark with the seconds the seat is
// kept counts down on that face, and goes when the neighbour is back.
TEST_P(TableChangeEndToEnd, ANeighboursDropShowsAMarkOnTheFaceUntilTheReturn) {
  const std::string serial = "drop-mark-e2e-" + std::to_string(getpid());
  ASSERT_NO_FATAL_FAILURE(LogOnOther(serial + "-b"));
  const std::uint32_t other_id = other_id_;
  const char* other_password = other_password_;
  ASSERT_NO_FATAL_FAILURE(LogOnAsGuest(serial + "-a"));
  CListServer* first = room_server_;
  ASSERT_NO_FATAL_FAILURE(OpenRoom<CGameView>());
  ASSERT_TRUE(StepUntilViewLoaded());
  CGameView* view = View();
  eng::Ref<eng::Node> keep(view);
  ASSERT_EQ(room_->GetOwnUser()->table_id, 0);

  // The neighbour sits at chair 1, then its link drops (the seat is kept for 120 s).
  auto other = std::make_unique<SecondPerson>();
  ASSERT_TRUE(other->LogOn(first->GetItemInfo(), other_id, other_password));
  ASSERT_TRUE(StepUntil([&] {
    other->Poll();
    return other->logged_on;
  }));
  other->Sit(0, 1);
  ASSERT_TRUE(StepUntil([&] {
    other->Poll();
    return view->GetUserData(1) != nullptr;
  }));
  other.reset();
  ASSERT_TRUE(StepUntil([&] { return view->Marks()->Marked(1); }));
  EXPECT_EQ(view->Marks()->Text(1), "掉线 120秒");
  harness_->Advance(3.05);
  EXPECT_EQ(view->Marks()->SecondsLeft(1), 117);
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(Shot("table-drop-mark")));

  // Back on a new connection: the mark goes.
  other = std::make_unique<SecondPerson>();
  ASSERT_TRUE(other->LogOn(first->GetItemInfo(), other_id, other_password));
  ASSERT_TRUE(StepUntil([&] {
    other->Poll();
    return !view->Marks()->Marked(1);
  }));
  EXPECT_NE(view->GetUserData(1), nullptr) << "the seat was kept";
}

INSTANTIATE_TEST_SUITE_P(Sizes, TableChangeEndToEnd, mjtest::WindowSizes(), mjtest::WindowSizeName);

INSTANTIATE_TEST_SUITE_P(Sizes, TableRoundEndToEnd, mjtest::WindowSizes(), mjtest::WindowSizeName);

}  // namespace
