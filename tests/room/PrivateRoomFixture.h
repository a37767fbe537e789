#pragma once
// A room scene in the headless harness against a scripted room server on a loopback
// address of the test's own, with the private-table window and the match widgets
// registered as at start-up. Shared by the private-table and the match tests.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/room/MatchWidgets.h"
#include "Classes/room/PrivateTableList.h"
#include "Classes/room/PrivateTables.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "Classes/shell/ListItem.h"
#include "engine/director/Director.h"
#include "engine/testing/Harness.h"
#include "tests/room/RoomTestPeer.h"
#include "tests/room/RoomTestRecords.h"
#include "tests/room/RoomTestViewLayer.h"

namespace privtest {

using roomtest::Bytes;
using roomtest::Packet;
constexpr std::uint32_t kMe = 1001;

// Main 2, sub 308, written at the row's offsets; name given in GB2312.
inline Bytes TableRow(std::uint32_t table_id, const std::string& name_gb, bool locked,
                      std::uint32_t value_1 = 10, std::uint32_t value_2 = 2) {
  Bytes b(48, 0);
  b[1] = locked ? 1 : 0;
  roomtest::Put32(b, 4, table_id);
  roomtest::Put32(b, 8, value_1);
  roomtest::Put32(b, 12, value_2);
  for (std::size_t i = 0; i < name_gb.size() && i < 32; ++i)
    b[16 + i] = static_cast<std::uint8_t>(name_gb[i]);
  return b;
}
inline Bytes ListEnd() {
  Bytes b(48, 0x5A);  // any contents
  b[0] = 1;
  return b;
}
// Main 7, sub 409.
inline Bytes MatchStatus(std::uint16_t status, std::size_t size = 8) {
  Bytes b(size, 0x77);
  if (size >= 8) roomtest::Put16(b, 6, status);
  return b;
}
// Main 7, sub 408; texts given in GB2312 (ASCII here); an empty text leaves its bytes zero.
inline Bytes MatchRanking(const std::vector<std::string>& ranks,
                          const std::vector<std::string>& names) {
  Bytes b(832, 0);
  for (std::size_t i = 0; i < ranks.size(); ++i)
    std::copy(ranks[i].begin(), ranks[i].end(), b.begin() + 16 * i);
  for (std::size_t i = 0; i < names.size(); ++i)
    std::copy(names[i].begin(), names[i].end(), b.begin() + 64 + 64 * i);
  return b;
}

class PrivateRoomTest : public ::testing::Test {
 protected:
  void SetUp() override { Configure(960, 640, PRIVATE_TABLE_ROOM_PORT); }
  void TearDown() override {
    room_ = nullptr;
    room_ref_.reset();
    harness_.reset();
    g_GlobalUnits.current_server = nullptr;
    privtab::ClearList();
  }

  void Configure(int w, int h, std::uint16_t port) {
    room_ = nullptr;
    room_ref_.reset();
    harness_.reset();
    peer_ = std::make_unique<roomtest::RoomPeer>(port);
    ASSERT_TRUE(peer_->listening()) << "port " << port;
    eng::testing::HarnessOptions options;
    options.width = w;
    options.height = h;
    harness_ = std::make_unique<eng::testing::Harness>(options);
    g_GlobalUnits.user_id = kMe;
    CGlobalUnits::CopyText(g_GlobalUnits.server_password, "room-password");
    tagGameServer info{};
    info.kind_id = 17;
    info.server_id = 3;
    info.server_port = peer_->port();
    info.server_addr = peer_->address();
    server_ = std::make_unique<CListServer>(nullptr, nullptr, info);
    g_GlobalUnits.current_server = server_.get();
    lobby_ = eng::Scene::Create();
    harness_->Run(lobby_);
  }

  // Pushes a room the way the lobby does, takes its logon and sends the configuration and
  // the player's record (with that right).
  void EnterRoom(std::uint16_t genre, std::uint32_t right = 0) {
    eng::Scene* s = CGameRoomScene::scene(CGameRoomScene::ViewFactory<roomtest::ViewLayer>());
    ASSERT_NE(s, nullptr);
    room_ = static_cast<CGameRoomScene*>(s->Children().front());
    room_ref_ = eng::Ref<eng::Node>(room_);
    harness_->GetDirector().PushScene(s);
    harness_->Step();
    ASSERT_TRUE(peer_->Accept());
    ASSERT_TRUE(peer_->ReceiveCommand(1, 2));
    Send(3, 100, roomtest::RoomConfig(60, genre, 0, 0));
    roomtest::UserFields me;
    me.user_id = kMe;
    me.right = right;
    Send(2, 100, roomtest::UserEnter(me));
  }
  // The server closes the room's connection; the room reconnects and logs on again, and
  // gets the configuration and the player's record as on the first logon.
  void Reconnect(std::uint16_t genre) {
    peer_->CloseConnection();
    ASSERT_TRUE(StepUntil([&] { return peer_->HasPendingConnection(); }));
    ASSERT_TRUE(peer_->Accept());
    ASSERT_TRUE(StepUntilPacket(1, 2));
    Send(3, 100, roomtest::RoomConfig(60, genre, 0, 0));
    roomtest::UserFields me;
    me.user_id = kMe;
    Send(2, 100, roomtest::UserEnter(me));
  }
  // Sends one packet and steps frames until the room has taken it (or has gone).
  void Send(std::uint16_t main, std::uint16_t sub, const Bytes& payload = {}) {
    ASSERT_TRUE(peer_->Send(main, sub, payload));
    const std::uint64_t before = room_->GetPacketsRead();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (room_->GetPacketsRead() == before && RoomOnTop() &&
           std::chrono::steady_clock::now() < end)
      harness_->Step();
  }
  bool StepUntil(const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      harness_->Step();
    }
    return true;
  }
  bool RoomOnTop() const { return harness_->GetDirector().RunningScene() != lobby_; }
  // The next packet with that command; none if the client sent another one first.
  std::optional<Packet> Next(std::uint16_t main, std::uint16_t sub) {
    std::optional<Packet> p = peer_->Receive();
    if (!p) return std::nullopt;
    if (p->main != main || p->sub != sub) {
      ADD_FAILURE() << "got main " << p->main << " sub " << p->sub;
      return std::nullopt;
    }
    return p;
  }
  // Steps until the client sends that command, skipping others.
  std::optional<Packet> StepUntilPacket(std::uint16_t main, std::uint16_t sub) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      harness_->Step();
      if (std::optional<Packet> p = peer_->Receive(5)) {
        if (p->main == main && p->sub == sub) return p;
      }
    }
    return std::nullopt;
  }
  // Nothing more from the client within a short wait (the socket is real).
  bool Silent() {
    harness_->Step(3);
    return !peer_->Receive(300).has_value();
  }
  void Screenshot(const std::string& name) {
    const char* dir = std::getenv("MJ_SCREENSHOT_DIR");
    const std::string path =
        std::string(dir != nullptr ? dir : harness_->TempDir().c_str()) + "/" + name;
    harness_->Step();
    ASSERT_TRUE(harness_->Screenshot(path)) << path;
  }

  std::unique_ptr<roomtest::RoomPeer> peer_;
  std::unique_ptr<eng::testing::Harness> harness_;
  std::unique_ptr<CListServer> server_;
  eng::Scene* lobby_ = nullptr;
  CGameRoomScene* room_ = nullptr;
  eng::Ref<eng::Node> room_ref_;
};

}  // namespace privtest
