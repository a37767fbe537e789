/*
 * Runs CRoomSession without the engine, against a peer on a real socket. TestRoom overrides the
 * session's engine hooks and notes the calls, and the views it creates log what the session passes
 * to them. The fixture fills the shared g_GlobalUnits before it makes the room. A test then calls
 * Connect or Enter, pushes records in with Deliver and reads the client's answers with Sent.
 * SeatAndStartView needs an entered room, since seating the player is what creates the view.
 */
#pragma once
// A room session under test: the engine's part replaced by a recorder, a recording table
// view, and a scripted room server on a loopback address of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Classes/room/GameFrame.h"
#include "Classes/room/RoomSession.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "Classes/shell/ListItem.h"
#include "tests/room/RoomTestPeer.h"
#include "tests/room/RoomTestRecords.h"

namespace roomtest {

constexpr std::uint32_t kMe = 1001;
// Ends the stream that Sent collects, so it must differ from the main commands that the session
// sends itself.
constexpr std::uint16_t kMarkerMain = 0x7777;

// A table view that records what reaches it through the frame.
class RecordingView final : public CGameFrame {
 public:
  ~RecordingView() = default;
  std::vector<std::string> events;
  // Returned by OnFrameMessage, so a test can choose whether the view claims a frame message.
  bool consume_frame = false;

  bool OnGameMessage(std::uint16_t sub, const void* data, std::uint16_t size) override {
    events.push_back("game " + std::to_string(sub) + " " + Payload(data, size));
    return true;
  }
  bool OnGameSceneMessage(std::uint8_t status, bool, const void*, std::uint16_t size) override {
    events.push_back("scene " + std::to_string(status) + " " + std::to_string(size));
    return true;
  }
  void OnEventUserEnter(tagUserData* u, std::uint16_t chair, bool) override {
    events.push_back("enter " + std::to_string(u->user_id) + " " + std::to_string(chair));
  }
  void OnEventUserLeave(tagUserData* u, std::uint16_t chair, bool) override {
    events.push_back("leave " + std::to_string(u->user_id) + " " + std::to_string(chair));
  }
  void OnEventUserScore(tagUserData* u, std::uint16_t chair, bool) override {
    events.push_back("score " + std::to_string(u->user_id) + " " + std::to_string(u->score));
  }
  void OnEventUserStatus(tagUserData* u, std::uint16_t chair, bool) override {
    events.push_back("status " + std::to_string(u->user_id) + " " + std::to_string(u->user_status));
  }
  bool OnFrameMessage(std::uint16_t sub, const void*, std::uint16_t size) override {
    events.push_back("frame " + std::to_string(sub) + " " + std::to_string(size));
    return consume_frame;
  }
  static std::string Payload(const void* data, std::uint16_t size) {
    // Building a string from a null pointer is undefined, so null becomes an empty payload. The
    // explicit size keeps zero bytes inside the data.
    return data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string();
  }
};

class TestRoom : public CRoomSession {
 public:
  std::vector<std::string> messages;
  int pops = 0;
  bool loop = false;
  float heartbeat_period = 0;  // 0: not scheduled
  int heartbeat_schedules = 0;
  // Views stay here after DestroyGameView, so their events remain readable; view() returns the
  // latest one even when it has been destroyed.
  std::vector<std::unique_ptr<RecordingView>> views;
  int destroyed_views = 0;
  int private_tables_opened = 0;
  int reads = 0;
  // Set when the socket object or the scene would go away inside the socket's callback.
  bool teardown_in_read = false;

  bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size) override {
    // The flag is up just while the base class handles a packet. PopRoomScene and DestroyGameView
    // add it to teardown_in_read, which stays true once set.
    in_read_ = true;
    const bool ok = CRoomSession::OnSocketRead(command, data, size);
    in_read_ = false;
    // Counting after the base call means that Deliver stops waiting once the packet has been
    // handled, not merely received.
    ++reads;
    return ok;
  }
  RecordingView* view() const { return views.empty() ? nullptr : views.back().get(); }
  tagUserData* table_user(std::uint16_t chair) const { return GetUserInfo(chair); }

 protected:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void PopRoomScene() override {
    teardown_in_read |= in_read_;
    ++pops;
  }
  void ScheduleLoop(bool run) override { loop = run; }
  void ScheduleHeartbeat(float seconds) override {
    heartbeat_period = seconds;
    ++heartbeat_schedules;
  }
  void UnscheduleHeartbeat() override { heartbeat_period = 0; }
  CGameFrame* CreateGameView() override {
    views.push_back(std::make_unique<RecordingView>());
    return views.back().get();
  }
  void DestroyGameView(CGameFrame*) override {
    teardown_in_read |= in_read_;
    ++destroyed_views;
  }
  void OpenPrivateTables() override { ++private_tables_opened; }

 private:
  bool in_read_ = false;
};

class RoomSessionTest : public ::testing::Test {
 protected:
  // A derived fixture can pass a fixed port; SetUp reads the real one back from the peer.
  explicit RoomSessionTest(std::uint16_t port = 0) : peer_(port) {}

  void SetUp() override {
    ASSERT_TRUE(peer_.listening());
    g_GlobalUnits.user_id = kMe;
    CGlobalUnits::CopyText(g_GlobalUnits.server_password, "0123456789abcdef0123456789abcdef");
    g_GlobalUnits.reenter_room = false;
    // The globals outlive a test, so balances left by an earlier one are cleared here.
    g_GlobalUnits.gold = g_GlobalUnits.bank_deposit = g_GlobalUnits.charm = 0;
    g_GlobalUnits.lottery_tickets = 0;
    g_GlobalUnits.aux_score = 0;
    tagGameServer info{};
    info.kind_id = 17;
    info.server_id = 3;
    info.server_port = peer_.port();
    info.server_addr = peer_.address();
    info.server_type = 2;
    server_ = std::make_unique<CListServer>(nullptr, nullptr, info);
    g_GlobalUnits.current_server = server_.get();
    room_ = std::make_unique<TestRoom>();
  }
  void TearDown() override {
    // The room goes while the server entry and its global pointer are still valid.
    room_.reset();
    g_GlobalUnits.current_server = nullptr;
  }

  TestRoom& room() { return *room_; }

  // Connects, takes the connection and the logon request.
  std::optional<Packet> Connect() {
    // EXPECT is used because ASSERT needs a function that returns void. When a step fails, the
    // caller sees an empty result.
    EXPECT_TRUE(room().ConnectGameServer());
    EXPECT_TRUE(peer_.Accept());
    return peer_.ReceiveCommand(1, 2);
  }
  // Connects and plays a room configuration and the player's own user record.
  void Enter(std::uint16_t genre = 2, std::uint8_t hide = 0, std::uint32_t heartbeat_ms = 0) {
    ASSERT_TRUE(Connect());
    Deliver(3, 100, RoomConfig(60, genre, hide, heartbeat_ms));
    UserFields me;
    me.user_id = kMe;
    me.game_id = 9001;
    Deliver(2, 100, UserEnter(me));
    ASSERT_NE(room().GetOwnUser(), nullptr);
  }

  // Sends one packet and polls until the room has taken it.
  void Deliver(std::uint16_t main, std::uint16_t sub, const Bytes& payload = {}) {
    ASSERT_TRUE(peer_.Send(main, sub, payload));
    // The count moves when GameServerLoop delivers a packet, so reading it after the peer's send
    // but before the first poll misses nothing.
    const int before = room().reads;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (room().reads == before && std::chrono::steady_clock::now() < end)
      room().GameServerLoop(0);
    ASSERT_GT(room().reads, before) << "room never took main " << main << " sub " << sub;
  }
  // Everything the client sent before a marker it is made to send now.
  std::vector<Packet> Sent() {
    std::vector<Packet> out;
    // The marker travels on the same ordered stream, so whatever was sent earlier arrives before
    // it and no timeout is needed to know the end. Packets are consumed: a second call returns
    // just the later ones. Without a socket, or when the send fails, the list is empty.
    if (room().GetRoomSocket() == nullptr || !room().GetRoomSocket()->SendData(kMarkerMain, 1))
      return out;
    while (std::optional<Packet> p = peer_.Receive()) {
      if (p->main == kMarkerMain) break;
      out.push_back(std::move(*p));
    }
    return out;
  }
  // Turns packets into "main/sub" strings, such as "2/5", so that a test can compare a whole
  // sequence at once.
  static std::vector<std::string> Commands(const std::vector<Packet>& packets) {
    std::vector<std::string> out;
    for (const Packet& p : packets)
      out.push_back(std::to_string(p.main) + "/" + std::to_string(p.sub));
    return out;
  }
  // Seats the player and makes the table view report that it has started.
  void SeatAndStartView(std::uint16_t table = 5, std::uint16_t chair = 1) {
    // The status record makes the session create the view, so the check on view() has to follow
    // it. Until the view reports its start, the session treats it as still loading.
    Deliver(2, 101, UserStatus(kMe, table, chair, 2));
    ASSERT_NE(room().view(), nullptr);
    room().view()->StartGameViewSuccess(&room(), room().view());
  }

  RoomPeer peer_;
  std::unique_ptr<CListServer> server_;
  std::unique_ptr<TestRoom> room_;
};

}  // namespace roomtest
