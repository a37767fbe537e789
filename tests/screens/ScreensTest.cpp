// The screens a player sees, drawn headlessly at both window sizes and kept pixel for pixel
// (see ScreenCompare.h): login, lobby, bank, room, and a table mid-round, with the chi panel
// open, with the result window and with the chat window. Everything drawn is fixed: scripted
// servers, fixed users and serial, the virtual clock; the table gets its records over the
// room's socket, and each picture is taken a fixed time after the last record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/lobby/CLobbyScene.h"
#include "Classes/lobby/ToolServerSession.h"
#include "Classes/login/LoginScene.h"
#include "Classes/room/CGameRoomScene.h"
#include "Classes/room/PrivateTableList.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/ChartLayer.h"
#include "engine/director/Director.h"
#include "engine/testing/Harness.h"
#include "tests/common/FindNode.h"
#include "tests/common/Loopback.h"
#include "tests/login/LoginTestPeer.h"
#include "tests/room/RoomTestPeer.h"
#include "tests/room/RoomTestRecords.h"
#include "tests/room/PrivateRoomFixture.h"
#include "tests/screens/ScreenCompare.h"
#include "tests/table/TableViewFixture.h"

namespace {

using screens::MatchesReference;
using tabletest::WindowSize;

// ---- login, lobby, bank, room ---------------------------------------------------------------

class Screens : public ::testing::TestWithParam<WindowSize> {
 protected:
  // The globals are reset before the harness starts, so nothing from an earlier test reaches the
  // picture. The settings path can only be set after it, because it lies in the harness's own
  // temporary directory. The picture size stays 960 by 640 for both windows; only the window size
  // comes from the parameter.
  void SetUp() override {
    logintest::UseTempKeyFile();
    logintest::ResetGlobalUnits();
    logintest::UseSerial("SCREENS-SERIAL-1");
    CGlobalScreen::SetFromPicture(960, 640);
    h_ = std::make_unique<eng::testing::Harness>(
        eng::testing::HarnessOptions{.width = GetParam().width,
                                     .height = GetParam().height,
                                     .asset_dir = MJ_SOURCE_DIR "/assets"});
    setenv("MJ_SETTINGS_FILE", (h_->TempDir() + "/settings.json").c_str(), 1);
    CToolServerSession::SetHost(mjtest::UniqueLoopback());  // nothing listens there
  }
  // The room reference is dropped while the harness still exists, then the harness itself. What
  // follows is state of the process, not of the harness, and would otherwise carry over into the
  // next test.
  void TearDown() override {
    room_ref_.reset();
    h_.reset();
    privtab::ClearList();
    LoginScene::SetLoginHost("");
    CGlobalUnits::SetSerialBridgeFactoryForTesting({});
    logintest::ResetGlobalUnits();
    unsetenv("MJ_SETTINGS_FILE");
  }

  // Fills in the user directly, without a logon exchange. The user id must stay the same as the
  // one in the room's user record in the Room test, which is how that record is the player's own.
  void LogOn() {
    g_GlobalUnits.user_id = 1001;
    g_GlobalUnits.game_id = 880001;
    g_GlobalUnits.gender = 2;
    g_GlobalUnits.gold = 52000;
    g_GlobalUnits.bank_deposit = 1800;
    g_GlobalUnits.lobby_counter = 7;
    g_GlobalUnits.lottery_tickets = 3;
    CGlobalUnits::CopyText(g_GlobalUnits.nickname, u2a(WStrToUTF8(L"小明").c_str()));
    CGlobalUnits::CopyText(g_GlobalUnits.account, "guest1001");
    CGlobalUnits::CopyText(g_GlobalUnits.server_password, "room-password");
  }
  CLobbyScene* OpenLobby() {
    LogOn();
    std::vector<logintest::Room> rooms;
    // Five rooms with differing values: the second field runs 1, 2, 3, 1, 2 and the last number
    // 12, 19, 26, 33, 40, so that a mixed-up entry changes the picture.
    for (int i = 0; i < 5; ++i)
      rooms.push_back({static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i % 3 + 1),
                       static_cast<std::uint16_t>(4130 + i), 2,
                       static_cast<std::uint32_t>(12 + 7 * i), "r"});
    logintest::FillRooms(rooms);
    // An empty scene runs underneath and the lobby is pushed on top of it. The lobby is then
    // looked up in the running scene, so callers must check for null before they use it.
    h_->Run(eng::Scene::Create());
    eng::Scene* s = CLobbyScene::scene([] { return eng::Scene::Create(); });
    if (s == nullptr) return nullptr;
    eng::Director::Shared().PushScene(s);
    h_->Advance(1.0);
    return mjtest::FindIn<CLobbyScene>(eng::Director::Shared().RunningScene());
  }
  // Sends one record and steps frames until the room has read it.
  void ToRoom(roomtest::RoomPeer& peer, CGameRoomScene* room, std::uint16_t main, std::uint16_t sub,
              const roomtest::Bytes& payload) {
    ASSERT_TRUE(peer.Send(main, sub, payload));
    const std::uint64_t before = room->GetPacketsRead();
    // The room counts the packets it has read, so waiting for the count to rise by one keeps the
    // records in step: the next is sent only after this one was taken in.
    ASSERT_TRUE(logintest::StepUntil(*h_, [&] { return room->GetPacketsRead() > before; }));
  }

  std::unique_ptr<eng::testing::Harness> h_;
  // Holds the room for as long as the test uses its plain pointer, whatever happens to the scene
  // around it.
  eng::Ref<eng::Node> room_ref_;
};

TEST_P(Screens, Login) {
  logintest::LoginPeer peer;  // never answers: no logon is started
  LoginScene::SetLoginHost(peer.host());
  // Each scene is given a factory for the one after it: login leads to the lobby, the lobby to an
  // empty scene.
  h_->Run(
      LoginScene::scene([] { return CLobbyScene::scene([] { return eng::Scene::Create(); }); }));
  h_->Advance(1.0);
  EXPECT_TRUE(MatchesReference(*h_, "login"));
}

TEST_P(Screens, Lobby) {
  ASSERT_NE(OpenLobby(), nullptr);
  EXPECT_TRUE(MatchesReference(*h_, "lobby"));
}

TEST_P(Screens, Bank) {
  CLobbyScene* lobby = OpenLobby();
  ASSERT_NE(lobby, nullptr);
  h_->TapNode(lobby->GetChildByTag(CLobbyScene::kTagBackground)
                  ->GetChildByTag(CLobbyScene::kTagMenu)
                  ->GetChildByTag(CLobbyScene::kButtonBank));
  h_->Advance(1.0);
  // Stops before the comparison if the tap opened nothing. Without this, a run with
  // MJ_UPDATE_SCREENS=1 would store the plain lobby as the bank's reference.
  ASSERT_NE(lobby->GetChildByTag(CLobbyScene::kTagBankDialog), nullptr);
  EXPECT_TRUE(MatchesReference(*h_, "bank"));
}

// An ordinary room seats the player at once; the room with a list to look at is the
// private-table room.
TEST_P(Screens, Room) {
  LogOn();
  roomtest::RoomPeer peer(PRIVATE_TABLE_ROOM_PORT);
  ASSERT_TRUE(peer.listening());
  tagGameServer info{};
  info.kind_id = 17;
  info.server_id = 3;
  info.server_port = peer.port();
  info.server_addr = peer.address();
  CListServer server(nullptr, nullptr, info);
  g_GlobalUnits.current_server = &server;
  h_->Run(eng::Scene::Create());
  eng::Scene* s = CGameRoomScene::scene(CGameRoomScene::ViewFactory<CGameView>());
  ASSERT_NE(s, nullptr);
  // The cast is unchecked and relies on the room being the scene's first child.
  auto* room = static_cast<CGameRoomScene*>(s->Children().front());
  room_ref_ = eng::Ref<eng::Node>(room);
  h_->GetDirector().PushScene(s);
  h_->Step();
  ASSERT_TRUE(peer.Accept());
  // The peer plays the server's part in a fixed order: it waits for the room's first command,
  // sends the configuration, the player and the closing 1/102 record, and sends the table list
  // only after the room has sent 2/7.
  ASSERT_TRUE(peer.ReceiveCommand(1, 2));
  ToRoom(peer, room, 3, 100, roomtest::RoomConfig(60, ROOM_GENRE_NORMAL, 0, 0));
  roomtest::UserFields me;
  me.user_id = 1001;
  me.nickname = "Alice";
  ToRoom(peer, room, 2, 100, roomtest::UserEnter(me));
  ToRoom(peer, room, 1, 102, {});
  ASSERT_TRUE(peer.ReceiveCommand(2, 7));
  // The second name is given as GBK bytes, two for each character, so the picture also covers text
  // that has to be converted before it is drawn.
  const char* names[] = {"a1", "\xC2\xE9\xBD\xAB\xB9\xDD", "night", "vip-8"};  // 麻将馆
  for (std::uint32_t i = 0; i < 4; ++i)
    ToRoom(peer, room, 2, 308, privtest::TableRow(i * 7, names[i], i % 2 == 1, 10 * (i + 1), i));
  ToRoom(peer, room, 2, 308, privtest::ListEnd());
  h_->Advance(1.0);
  EXPECT_TRUE(MatchesReference(*h_, "room"));
  // The server object is local to this test while the global outlives it, so the pointer is
  // cleared before the object goes.
  g_GlobalUnits.current_server = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screens,
                         ::testing::Values(WindowSize{960, 640}, WindowSize{1280, 720}),
                         tabletest::SizeName);

// ---- the table --------------------------------------------------------------------------------

class TableScreens : public tabletest::TableViewAt {
 protected:
  void Table(std::uint16_t sub, const tabletest::Bytes& b) { Deliver(100, sub, b); }
  // A round in play: the banker, the base score, the wall, every hand, melds, discards, the
  // tile just played and the clock.
  void MidRound() {
    using namespace tabletest;
    Table(41, Bytes{3, 5});
    Table(47, Bytes{0});
    Table(56, Int32(20));
    Table(42, Wall(30, 120));
    // Chairs 0 and 3 hold ten tiles because each has a meld of three on the table; chairs 1 and 2
    // have none and hold thirteen. Whoever changes the melds below must change these counts too.
    Table(43, Hand({10, 13, 13, 10},
                   {0x11, 0x13, 0x14, 0x16, 0x17, 0x22, 0x23, 0x24, 0x29, 0x32, 0x32, 0x35, 0x41}));
    Bytes melds = Combo(0, 1, 4, {0x31, 0x31, 0x31});
    // Each chair has 48 bytes of melds, so chair 3 starts at 144. The counts of melds per chair
    // follow the four blocks, at 192, and chair 3's must be set by hand to 1.
    PutMeld(melds, 3 * 48, 1, {0x17, 0x18, 0x19});
    melds[192 + 3] = 1;
    Table(45, melds);
    // Laid out as 54 tile bytes for each of four chairs, a second block of the same 216 bytes, set
    // to zero, and one count per chair from 432 on. Chair 2's third discard, 0x34, thus lands at
    // 110.
    Bytes discards(436, 255);
    std::memset(discards.data() + 216, 0, 216);
    const std::uint8_t tiles[4][6] = {{0x19, 0x28, 0x33, 0x45, 0x12, 0x36},
                                      {0x11, 0x29, 0x43, 0x21, 0x27},
                                      {0x26, 0x18, 0x34, 0x44, 0x25, 0x38},
                                      {0x12, 0x37, 0x47, 0x15, 0x22}};
    const std::uint8_t counts[4] = {6, 5, 6, 5};
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < counts[c]; ++i) discards[c * 54 + i] = tiles[c][i];
      discards[432 + c] = counts[c];
    }
    Table(65, discards);
    Table(51, PlayingMah(0, 0x15));
    Table(6, Clock(1, 15, 0));
  }
  void ExpectScreen(const std::string& name) {
    // Every table picture is taken one virtual second after the test's last step, so moving parts
    // are caught at the same point each time.
    harness_->Advance(1.0);
    EXPECT_TRUE(MatchesReference(*harness_, name));
  }
};

TEST_P(TableScreens, MidRound) {
  MidRound();
  ExpectScreen("table");
}

TEST_P(TableScreens, ChiPanel) {
  MidRound();
  // The tile just played is 0x15 and the hand holds 0x13, 0x14, 0x16 and 0x17, so three runs are
  // possible: 13-14-15, 14-15-16 and 15-16-17. Changing either in MidRound changes what there is
  // to choose from.
  Table(50, tabletest::ActionPower(false, 0x001 | 0x002 | 0x004 | 0x100));
  harness_->TapNode(view_->ClaimButton(0));
  ASSERT_NE(Under(kTagChiPanel), nullptr);
  ASSERT_TRUE(Under(kTagChiPanel)->IsVisible());
  ExpectScreen("chi-panel");
}

TEST_P(TableScreens, Result) {
  MidRound();
  tabletest::End e;
  // The scores add up to zero: chair 1 wins 48, chair 0 pays 24 and the others 12 each. The eleven
  // tiles of the hand, a pair and three sets, make fourteen with the one meld.
  e.scores[0] = -24;
  e.scores[1] = 48;
  e.scores[2] = -12;
  e.scores[3] = -12;
  e.column_a[1] = 4;
  e.column_b[1] = 2;
  e.meld_count = 1;
  e.hand = {0x11, 0x11, 0x13, 0x14, 0x15, 0x22, 0x23, 0x24, 0x32, 0x32, 0x32};
  Table(2, tabletest::GameEnd(e));
  // The window is looked for only after 3.1 virtual seconds, and ExpectScreen adds one more, so
  // the picture shows the table 4.1 seconds after the end record.
  harness_->Advance(3.1);
  ASSERT_NE(view_->GetChildByTag(kTagResult), nullptr);
  ASSERT_TRUE(view_->GetChildByTag(kTagResult)->IsVisible());
  ExpectScreen("result");
}

TEST_P(TableScreens, Chat) {
  MidRound();
  harness_->TapNode(view_->MenuButton());
  // The chat button belongs to the menu the first tap opens, so frames are run between the two
  // taps.
  harness_->Advance(0.5);
  harness_->TapNode(view_->DropButton(1));
  ASSERT_NE(mjtest::FindIn<ChartLayer>(view_), nullptr);
  ExpectScreen("chat");
}

// The sizes differ in shape as well, 3:2 against 16:9, so the layout is also checked where the
// window does not match the 960 by 640 picture. The size is part of the reference's file name,
// which keeps the two sets apart.
INSTANTIATE_TEST_SUITE_P(Sizes, TableScreens,
                         ::testing::Values(WindowSize{960, 640}, WindowSize{1280, 720}),
                         tabletest::SizeName);

}  // namespace
