// The room scene in the headless harness against a scripted room server: connecting on
// enter, every way out popping the room and only the room, the heartbeat on the virtual
// clock, the reconnect never blocking a frame, the table view as a child, the layout.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/room/PrivateTableList.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "engine/director/Director.h"
#include "engine/core/Layer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/testing/Harness.h"
#include "tests/room/RoomTestPeer.h"
#include "tests/room/RoomTestRecords.h"
#include "tests/room/RoomTestViewLayer.h"

namespace roomtest {
namespace {

// The fixture stores this id in the globals, so records that carry it concern the player's own
// seat and rights.
constexpr std::uint32_t kMe = 1001;

// Runs a real room scene in the harness, above a lobby scene, with a RoomPeer playing the server
// over a socket. Tests call EnterRoom and then Send; the room takes packets while frames are
// stepped, so waiting for it means stepping the harness.
class RoomScene : public ::testing::Test {
 protected:
  void SetUp() override { Configure(960, 640); }

  // Rebuilds the whole setup, so a test can call it again for another window size, port or case.
  // The room pointer and reference are dropped before the harness goes, because the nodes belong
  // to the engine that the harness runs.
  void Configure(int w, int h, std::uint16_t port = 0) {
    room_ = nullptr;
    room_ref_.reset();
    harness_.reset();
    peer_ = std::make_unique<RoomPeer>(port);
    ASSERT_TRUE(peer_->listening());
    eng::testing::HarnessOptions options;
    options.width = w;
    options.height = h;
    harness_ = std::make_unique<eng::testing::Harness>(options);
    g_GlobalUnits.user_id = kMe;
    CGlobalUnits::CopyText(g_GlobalUnits.server_password, "room-password");
    g_GlobalUnits.reenter_room = false;
    tagGameServer info{};
    info.kind_id = 17;
    info.server_id = 3;
    // The port is read back from the peer, so the default argument of 0 still gives the room a
    // real port to connect to.
    info.server_port = peer_->port();
    info.server_addr = peer_->address();
    // The globals hold a plain pointer, so the fixture owns the list entry. Replacing it here is
    // possible because the harness with the previous room has already been destroyed.
    server_ = std::make_unique<CListServer>(nullptr, nullptr, info);
    g_GlobalUnits.current_server = server_.get();
    lobby_ = eng::Scene::Create();
    // The lobby becomes the bottom scene. RoomOnTop and the tests of leaving the room compare the
    // running scene with it.
    harness_->Run(lobby_);
  }
  void TearDown() override {
    room_ = nullptr;
    room_ref_.reset();
    harness_.reset();
    // The global would otherwise point at a list entry that dies with this fixture.
    g_GlobalUnits.current_server = nullptr;
  }

  // Pushes a room the way the lobby does and lets it enter.
  void PushRoom() {
    eng::Scene* s = CGameRoomScene::scene(CGameRoomScene::ViewFactory<ViewLayer>());
    ASSERT_NE(s, nullptr);
    // The cast relies on the room being the first child of the scene that the factory returns.
    room_ = static_cast<CGameRoomScene*>(s->Children().front());
    room_ref_ = eng::Ref<eng::Node>(room_);  // readable after it has been popped
    harness_->GetDirector().PushScene(s);
    harness_->Step();
  }
  // Plays the server's side of an entry in order: accept, wait for the logon request 1/2, send the
  // room configuration, then the player's own user record. Nothing finishes the logon here; tests
  // that need that send 1/102 themselves.
  void EnterRoom(std::uint16_t genre = 2, std::uint32_t heartbeat_ms = 0) {
    PushRoom();
    ASSERT_TRUE(peer_->Accept());
    ASSERT_TRUE(peer_->ReceiveCommand(1, 2));
    Send(3, 100, RoomConfig(60, genre, 0, heartbeat_ms));
    UserFields me;
    me.user_id = kMe;
    Send(2, 100, UserEnter(me));
  }
  // Sends one packet and steps frames until the room has taken it (or has gone).
  void Send(std::uint16_t main, std::uint16_t sub, const Bytes& payload = {}) {
    ASSERT_TRUE(peer_->Send(main, sub, payload));
    // The count is taken before any frame is stepped, so the first change means that the packet
    // was read. A record that ends the room ends the wait through RoomOnTop, and room_ref_ keeps
    // the popped room readable for the loop's condition.
    const std::uint64_t before = room_->GetPacketsRead();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (room_->GetPacketsRead() == before && RoomOnTop() &&
           std::chrono::steady_clock::now() < end)
      harness_->Step();
  }
  // Steps frames until cond() holds; generous real-time deadline (the peer is a real socket).
  bool StepUntil(const std::function<bool()>& cond) {
    // A deadline turns a condition that never comes true into a false return that the caller
    // asserts on, instead of an endless loop.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      harness_->Step();
    }
    return true;
  }
  bool RoomOnTop() const { return harness_->GetDirector().RunningScene() != lobby_; }
  ViewLayer* View() const {
    // The result is null both before a table view exists and after it has been removed, so tests
    // also use it to check for seating.
    return room_ != nullptr ? dynamic_cast<ViewLayer*>(room_->GetGameViewNode()) : nullptr;
  }

  std::unique_ptr<RoomPeer> peer_;
  std::unique_ptr<eng::testing::Harness> harness_;
  std::unique_ptr<CListServer> server_;
  eng::Scene* lobby_ = nullptr;
  CGameRoomScene* room_ = nullptr;
  eng::Ref<eng::Node> room_ref_;
};

TEST_F(RoomScene, ConnectsWhenItFirstEntersNotWhenItIsMade) {
  // The reference keeps the scene alive while it is on no scene stack. The frame stepped next
  // gives a premature connection the chance to show up.
  eng::Ref<eng::Scene> made = CGameRoomScene::scene(CGameRoomScene::ViewFactory<ViewLayer>());
  harness_->Step();
  EXPECT_FALSE(peer_->HasPendingConnection());
  harness_->GetDirector().PushScene(made.get());
  harness_->Step();
  ASSERT_TRUE(peer_->Accept());
  std::optional<Packet> logon = peer_->ReceiveCommand(1, 2);
  ASSERT_TRUE(logon);
  // Offset 8 of the logon request holds the user id.
  EXPECT_EQ(Get32(logon->payload, 8), kMe);
}

TEST_F(RoomScene, AFailedConnectPopsTheRoomAndLeavesTheLobby) {
  // Closing the listener before the room enters makes the connection fail. The 111 expected in the
  // message is ECONNREFUSED on Linux.
  peer_->StopListening();
  PushRoom();
  harness_->Step(2);
  EXPECT_EQ(harness_->GetDirector().RunningScene(), lobby_);
  // A count of 1 shows that exactly the room was popped; a second pop would have taken the lobby
  // as well.
  EXPECT_EQ(harness_->GetDirector().SceneCount(), 1u);
  ASSERT_FALSE(harness_->MessageBoxes().empty());
  EXPECT_EQ(harness_->MessageBoxes().back().text, "网络错误号:111");
  EXPECT_EQ(harness_->MessageBoxes().back().title, "提示");
}

TEST_F(RoomScene, ExitsInsideTheSocketCallbackPopTheRoomSafely) {
  // Each record makes the room leave while it is still handling the packet. Texts go out through
  // u2a and are expected back unconverted, so the room has to convert them for the message box.
  // The 2/106 record carries no text, and its message is the client's own.
  struct Case {
    std::uint16_t main, sub;
    Bytes payload;
    std::string text;
  } cases[] = {
      {1, 101,
       [] {
         Bytes b(8, 0);
         Bytes t = Text(u2a("密码错误"));
         b.insert(b.end(), t.begin(), t.end());
         return b;
       }(),
       "密码错误"},
      {2, 106, {}, "分数不足!"},
      {2, 103, Text(u2a("座位已满")), "座位已满"},
      {10, 100, SystemNotice(0x1002, u2a("房间关闭")), "房间关闭"},
  };
  for (const Case& c : cases) {
    // The previous case has popped its room and ended its connection, so each case starts with a
    // new peer, harness and lobby.
    Configure(960, 640);
    EnterRoom();
    Send(c.main, c.sub, c.payload);
    harness_->Step(2);
    EXPECT_EQ(harness_->GetDirector().RunningScene(), lobby_) << c.main << "/" << c.sub;
    ASSERT_FALSE(harness_->MessageBoxes().empty());
    EXPECT_EQ(harness_->MessageBoxes().back().text, c.text);
    // A seat refusal leaves the socket to the scene's end; the others close it at once.
    room_ = nullptr;
    // The test's own reference would keep the popped room alive, and with it a socket that closes
    // when the room is destroyed. Dropping it first is what lets ClientClosed hold in the seat
    // refusal case.
    room_ref_.reset();
    harness_->Step();
    EXPECT_TRUE(peer_->ClientClosed()) << c.main << "/" << c.sub;
  }
}

TEST_F(RoomScene, HeartbeatRunsOnTheVirtualClockAndFiveMissedBeatsCloseTheRoom) {
  EnterRoom(2, 3000);
  Send(2, 101, UserStatus(kMe, 5, 1, 2));
  ASSERT_NE(View(), nullptr);
  // Ten virtual seconds are more than three periods of 3000 ms, so a heartbeat that started on
  // seating would be running by now.
  harness_->Advance(10);
  EXPECT_FALSE(room_->IsHeartbeatRunning());  // the view has not reported yet
  View()->Started();
  // Replies in between keep the room.
  for (int i = 0; i < 6; ++i) {
    // Each advance of 3 seconds brings one beat, 2/5, which the peer answers with 2/108. Six
    // answered beats are more than the five that may be missed, so the room survives only if
    // answers clear the count.
    harness_->Advance(3.0);
    ASSERT_TRUE(peer_->ReceiveCommand(2, 5)) << i;
    Send(2, 108);
  }
  EXPECT_TRUE(RoomOnTop());
  // Then five in a row go unanswered.
  const double start = harness_->Now();
  while (RoomOnTop() && harness_->Now() - start < 60) harness_->Step();
  // Five unanswered beats of 3 seconds make 15 virtual seconds; a limit of four or six would give
  // 12 or 18. The tolerance covers the frames stepped around the last reply.
  EXPECT_NEAR(harness_->Now() - start, 15.0, 0.1);
  EXPECT_EQ(harness_->MessageBoxes().back().text, "与服务器断开连接!");
}

TEST_F(RoomScene, ReconnectNeverBlocksAFrame) {
  EnterRoom();
  Send(1, 102);
  ASSERT_TRUE(peer_->ReceiveCommand(2, 1));
  // The listener goes first, so that the room cannot reconnect in the moment between losing the
  // connection and the server being away.
  peer_->StopListening();
  peer_->CloseConnection();
  // Ten seconds of frames with the server away: each frame returns at once.
  auto worst = std::chrono::steady_clock::duration::zero();
  for (int i = 0; i < 600; ++i) {
    // Real time is measured here, not the virtual clock, because a blocking connect would hold up
    // the thread without moving virtual time.
    const auto t0 = std::chrono::steady_clock::now();
    harness_->Step();
    worst = std::max(worst, std::chrono::steady_clock::now() - t0);
  }
  EXPECT_LT(worst, std::chrono::milliseconds(100));
  // 5 to 8 attempts in ten seconds mean roughly one every 1.25 to 2 seconds.
  EXPECT_GE(room_->GetReconnectAttempts(), 5);
  EXPECT_LE(room_->GetReconnectAttempts(), 8);  // paused, not every frame
  // The server comes back: the room connects and logs on again by itself.
  ASSERT_TRUE(peer_->Listen(peer_->port()));
  ASSERT_TRUE(StepUntil([&] { return peer_->HasPendingConnection(); }));
  ASSERT_TRUE(peer_->Accept());
  // Frames have to be stepped until the socket reaches state 2; the repeated logon request is
  // looked for after that.
  ASSERT_TRUE(StepUntil([&] { return room_->GetRoomSocket()->GetConnectState() == 2; }));
  EXPECT_TRUE(peer_->ReceiveCommand(1, 2));
  EXPECT_TRUE(RoomOnTop());
}

TEST_F(RoomScene, TheTableViewIsAChildAndChangingTableReplacesIt) {
  EnterRoom();
  Send(2, 101, UserStatus(kMe, 5, 1, 2));
  ViewLayer* first = View();
  ASSERT_NE(first, nullptr);
  eng::Ref<eng::Node> keep(first);  // so a new view cannot take its address
  EXPECT_EQ(room_->GetChildByTag(10), first);
  EXPECT_EQ(first->ZOrder(), 10);
  // No view event may appear before Started. The expected order then puts the player's own entry
  // ahead of the held game message, so the view knows its user first.
  Send(100, 51);  // held while loading
  first->Started();
  EXPECT_EQ(first->events, (std::vector<std::string>{"enter 1001 1", "game 51"}));
  // Leaving the table removes the view but not the room. The next seat record, for table 8, then
  // has to build a new view under the same tag.
  room_->ChangeTableAction();
  harness_->Step();
  EXPECT_EQ(room_->GetChildByTag(10), nullptr);
  EXPECT_EQ(first->Parent(), nullptr);
  Send(2, 101, UserStatus(kMe, 8, 0, 2));
  ASSERT_NE(View(), nullptr);
  EXPECT_NE(View(), first);
  EXPECT_EQ(room_->GetChildByTag(10), View());
}

TEST_F(RoomScene, StandingUpInAnOrdinaryRoomReturnsToTheLobby) {
  EnterRoom(2);
  Send(2, 101, UserStatus(kMe, 5, 1, 2));
  View()->Started();
  // 0xFFFF for both table and chair means no seat. In this genre 2 room that ends the visit,
  // unlike the table change above, which keeps the room open.
  Send(2, 101, UserStatus(kMe, 0xFFFF, 0xFFFF, 1));
  harness_->Step(2);
  EXPECT_EQ(harness_->GetDirector().RunningScene(), lobby_);
}

TEST_F(RoomScene, MatchButtonsFollowThePlayersRight) {
  EnterRoom(256);
  UserFields me;
  me.user_id = kMe;
  Send(2, 100, UserEnter(me));  // already known: the buttons still follow the record
  eng::Node* menu = room_->GetChildByTag(CGameRoomScene::kTagBackground)
                        ->GetChildByTag(CGameRoomScene::kTagMatchMenu);
  ASSERT_NE(menu, nullptr);
  Bytes right(8, 0);
  // The record is the user id followed by the new right, 8 bytes together.
  Put32(right, 0, kMe);
  Put32(right, 4, 0x10000000);
  Send(2, 104, right);
  int visible = 0;
  // Children are counted by visibility, so the check does not depend on the order of the buttons
  // in the menu.
  for (eng::Node* b : menu->Children()) visible += b->IsVisible() ? 1 : 0;
  EXPECT_EQ(visible, 2);  // quit and return
  room_->menuSignupMatch(nullptr);
  EXPECT_TRUE(peer_->ReceiveCommand(9, 600));
}

TEST_F(RoomScene, APrivateTableWindowOpensOnceAcrossReconnects) {
  Configure(960, 640, 4134);
  // GetChildByTag returns a single match and would hide a duplicate window, so the children are
  // counted.
  auto windows = [&] {
    int n = 0;
    for (eng::Node* child : room_->Children()) n += child->Tag() == ROOM_TAG_PRIVATE_TABLES;
    return n;
  };
  EnterRoom(2);
  Send(1, 102);
  eng::Node* window = room_->GetChildByTag(ROOM_TAG_PRIVATE_TABLES);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(windows(), 1);
  EXPECT_TRUE(peer_->ReceiveCommand(2, 7));  // the window asks for its list
  // The connection drops; the new logon finishes again with the window still open.
  peer_->CloseConnection();
  ASSERT_TRUE(StepUntil([&] { return peer_->HasPendingConnection(); }));
  ASSERT_TRUE(peer_->Accept());
  ASSERT_TRUE(StepUntil([&] { return room_->GetRoomSocket()->GetConnectState() == 2; }));
  ASSERT_TRUE(peer_->ReceiveCommand(1, 2));
  Send(1, 102);
  EXPECT_EQ(windows(), 1);
  // Comparing pointers shows that the window was kept, not closed and opened again; a count of 1
  // would fit both.
  EXPECT_EQ(room_->GetChildByTag(ROOM_TAG_PRIVATE_TABLES), window);
  EXPECT_TRUE(peer_->ReceiveCommand(2, 7));  // the open window asks for its list again
  // Seated: the window goes.
  Send(2, 101, UserStatus(kMe, 3, 0, 2));
  EXPECT_EQ(room_->GetChildByTag(ROOM_TAG_PRIVATE_TABLES), nullptr);
}

TEST_F(RoomScene, RecordsTheSessionLeavesGoToThePrivateListAndTheMatchWidgets) {
  // The private-table list is reached through free functions and not through the room, so it is
  // cleared here and again at the end to keep rows from leaking between tests.
  privtab::ClearList();
  EnterRoom(256);
  struct Case {
    std::uint16_t main, sub;
    Bytes payload;
    std::size_t rows_after;  // private-table rows held afterwards
    // The cases run in order in one room, so the row count accumulates: the first 48-byte 2/308
    // adds a row, and the 3-byte one and the other commands leave it at 1. Of these records, just
    // the last one shows the status label.
    bool status_shown;       // the match status label
  } cases[] = {{2, 308, Bytes(48, 0), 1, false},     {2, 308, Bytes(3, 0x32), 1, false},
               {7, 408, Bytes(832, 0x33), 1, false}, {7, 999, Bytes(), 1, false},
               {2, 200, Bytes(4, 0x35), 1, false},   {8, 502, Bytes(8, 0), 1, false},
               {7, 409, Bytes(8, 0), 1, true}};
  for (const Case& c : cases) {
    const std::uint64_t before = room_->GetPacketsRead();
    Send(c.main, c.sub, c.payload);
    // A refused record leaves the room working; every record is counted.
    ASSERT_TRUE(RoomOnTop()) << c.main << "/" << c.sub;
    EXPECT_EQ(room_->GetPacketsRead(), before + 1) << c.main << "/" << c.sub;
    EXPECT_EQ(privtab::List().size(), c.rows_after) << c.main << "/" << c.sub;
    EXPECT_EQ(room_->GetMatchStatusLabel()->IsVisible(), c.status_shown) << c.main << "/" << c.sub;
  }
  privtab::ClearList();
}

TEST_F(RoomScene, TheMatchLabelsAreDistinctLabelsOnTheBackground) {
  PushRoom();
  eng::Node* bg = room_->GetChildByTag(CGameRoomScene::kTagBackground);
  ASSERT_NE(bg, nullptr);
  std::vector<eng::Label*> labels;
  for (int row = 0; row < 4; ++row) {
    labels.push_back(room_->GetMatchRankLabel(row));
    labels.push_back(room_->GetMatchNameLabel(row));
  }
  labels.push_back(room_->GetMatchStatusLabel());
  // Four rank labels, four name labels and the status label make nine. Each is compared with those
  // before it, so two getters that return the same label are caught.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    ASSERT_NE(labels[i], nullptr) << i;
    EXPECT_EQ(labels[i]->Parent(), bg) << i;
    EXPECT_FALSE(labels[i]->IsVisible()) << i;
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(labels[i], labels[j]) << i << " " << j;
  }
  // Rows outside 0 to 3 must give null and not a neighbouring label; -1 and 4 are the nearest
  // misses.
  for (int row : {-1, 4, 100}) {
    EXPECT_EQ(room_->GetMatchRankLabel(row), nullptr) << row;
    EXPECT_EQ(room_->GetMatchNameLabel(row), nullptr) << row;
  }
}

TEST_F(RoomScene, OnlyTheBackgroundIsScaled) {
  // At 1280x720 the background scales by 1.333 and 1.125 while the room stays at 1, and the
  // offsets are (960 - 1280) / 2 = -160 and (640 - 720) / 2 = -40. At 960x640 the scales are 1 and
  // the offsets 0.
  for (auto [w, h] : {std::pair{960, 640}, std::pair{1280, 720}}) {
    Configure(w, h);
    EnterRoom();
    EXPECT_FLOAT_EQ(room_->ScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(room_->ScaleY(), 1.0f);
    eng::Node* bg = room_->GetChildByTag(CGameRoomScene::kTagBackground);
    ASSERT_NE(bg, nullptr);
    EXPECT_FLOAT_EQ(bg->ScaleX(), w / 960.0f);
    EXPECT_FLOAT_EQ(bg->ScaleY(), h / 640.0f);
    EXPECT_FLOAT_EQ(room_->GetScreenOffsetX(), (960 - w) / 2.0f);
    EXPECT_FLOAT_EQ(room_->GetScreenOffsetY(), (640 - h) / 2.0f);
    harness_->Capture();
    // Covers the whole window.
    EXPECT_EQ(harness_->Pixel(1, 1).a, 255);
    EXPECT_EQ(harness_->Pixel(w - 2, h - 2).a, 255);
    // Screenshots are written only when the variable is set, and the size in the name keeps the
    // two apart.
    if (const char* dir = std::getenv("MJ_SCREENSHOT_DIR")) {
      harness_->Screenshot(std::string(dir) + "/room_" + std::to_string(w) + "x" +
                           std::to_string(h) + ".png");
    }
  }
}

}  // namespace
}  // namespace roomtest
