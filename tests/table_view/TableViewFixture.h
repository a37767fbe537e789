/*
 * Builds game records as raw byte arrays and brings a real room scene to the point where its table
 * view can be tested. Configure does this in a fixed order: peer, harness, globals, room scene,
 * first exchange, seating, loading. After that a test has two ways in, Deliver through the socket
 * and the room or Game straight to the view, and Sent reads back what the client wrote. Raw
 * pointers to room and view are paired with references, which TearDown drops before the harness.
 */
#pragma once
// A table view in the headless harness, inside a real room scene that talks to a scripted
// room server: the player (1001, chair 1 of table 5) and three others are seated, the view
// has loaded and reported. Game messages are built byte by byte at their offsets and handed
// to the view; what the view sends is read back from the scripted server.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/GameViewRegistration.h"
#include "engine/director/Director.h"
#include "engine/testing/Harness.h"
#include "tests/room/RoomTestPeer.h"
#include "tests/room/RoomTestRecords.h"

namespace tabletest {

using roomtest::Bytes;
using roomtest::Packet;

constexpr std::uint32_t kMe = 1001;
constexpr std::uint16_t kMyChair = 1;
// Sent() sends this main command through the client's own socket as an end mark, so no real
// command may use the value.
constexpr std::uint16_t kMarkerMain = 0x7777;

// ---- game records, little-endian at the offsets the server uses --------------------------

inline void Put32(Bytes& b, std::size_t off, std::uint32_t v) {
  // Low byte first: 0x01020304 becomes 04 03 02 01. There is no range check, so off + 4 must not
  // exceed b.size().
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Put64(Bytes& b, std::size_t off, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t Get32(const Bytes& b, std::size_t off) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[off + i]) << (8 * i);
  return v;
}
inline Bytes Clock(std::uint8_t type, std::uint8_t seconds, std::uint8_t chair) {
  return {type, seconds, chair};
}
inline Bytes Wall(std::uint8_t begin, std::uint8_t end) {
  return {begin, end};
}
inline Bytes OpenMah(std::uint8_t place, std::uint8_t tile) {
  return {place, tile};
}
inline Bytes Hand(std::array<std::uint8_t, 4> counts, const std::vector<std::uint8_t>& own) {
  // Four counts, then 14 tile slots where 255 means unused. Tiles past the fourteenth are dropped,
  // and counts are not compared with own.
  Bytes b(18, 255);
  for (int i = 0; i < 4; ++i) b[i] = counts[i];
  for (std::size_t i = 0; i < own.size() && i < 14; ++i) b[4 + i] = own[i];
  return b;
}
inline Bytes ActionPower(bool may_discard, std::uint32_t actions,
                         const std::vector<std::uint8_t>& kong_tiles = {}, int kong_count = -1) {
  Bytes b(16, 0);
  b[0] = may_discard ? 1 : 0;
  Put32(b, 4, actions);
  for (std::size_t i = 0; i < kong_tiles.size() && i < 4; ++i) b[8 + i] = kong_tiles[i];
  // A kong_count of zero or more overrides the list's size, so a test can send a count that
  // disagrees with the tiles. Five tiles without it give a count of 5 with four stored.
  b[12] = static_cast<std::uint8_t>(kong_count >= 0 ? kong_count : kong_tiles.size());
  return b;
}
inline Bytes PlayingMah(std::uint8_t chair, std::uint8_t tile) {
  return {chair, tile};
}
inline Bytes ActionType(std::uint8_t chair, std::uint32_t action) {
  Bytes b(8, 0);
  b[0] = chair;
  Put32(b, 4, action);
  return b;
}
// Fills nine bytes of a slot: type, count and four tiles, 255 where unused. Pass at most four
// tiles, since the copying loop has no limit of its own.
inline void PutMeld(Bytes& b, std::size_t off, std::uint32_t type,
                    std::initializer_list<std::uint8_t> tiles) {
  Put32(b, off, type);
  b[off + 4] = static_cast<std::uint8_t>(tiles.size());
  std::size_t i = 0;
  for (std::uint8_t t : tiles) b[off + 5 + i++] = t;
  for (; i < 4; ++i) b[off + 5 + i] = 255;
}
// Melds of one chair (the others empty).
inline Bytes Combo(int chair, std::uint8_t count, std::uint32_t type,
                   std::initializer_list<std::uint8_t> tiles) {
  // 4 chairs x 4 melds x 12 bytes make 192, then come four counts. Chair 2's second meld starts at
  // 2 * 48 + 12 = 108. A count above 4 is stored as given, though only four melds are written.
  Bytes b(196, 0);
  for (std::uint8_t j = 0; j < count && j < 4; ++j) PutMeld(b, chair * 48 + j * 12, type, tiles);
  b[192 + chair] = count;
  return b;
}
inline Bytes Discards(std::array<std::uint8_t, 4> counts, std::uint8_t tile = 0x11) {
  Bytes b(436, 255);
  // The first 216 bytes hold 54 tiles per chair, 255 where empty. The second block of that size is
  // zero instead, and the counts follow at 432.
  std::memset(b.data() + 216, 0, 216);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < counts[c] && i < 54; ++i) b[c * 54 + i] = tile;
  for (int c = 0; c < 4; ++c) b[432 + c] = counts[c];
  return b;
}
struct End {
  std::int64_t scores[4] = {};
  std::vector<std::uint8_t> hand;
  std::uint8_t meld_count = 0;
  std::int32_t column_a[4] = {};
  std::int32_t column_b[4] = {};
  int hand_count = -1;  // default: hand.size()
};
inline Bytes GameEnd(const End& e) {
  Bytes b(168, 0);
  for (int c = 0; c < 4; ++c) Put64(b, c * 8, static_cast<std::uint64_t>(e.scores[c]));
  // A hand longer than 14 tiles is cut here, while byte 62 still gives its full size unless
  // hand_count overrides it.
  for (int i = 0; i < 14; ++i) b[48 + i] = i < static_cast<int>(e.hand.size()) ? e.hand[i] : 255;
  b[62] = static_cast<std::uint8_t>(e.hand_count >= 0 ? e.hand_count : e.hand.size());
  for (int j = 0; j < e.meld_count && j < 4; ++j) PutMeld(b, 64 + 12 * j, 4, {0x31, 0x31, 0x31});
  b[112] = e.meld_count;
  for (int c = 0; c < 4; ++c) {
    Put32(b, 116 + 4 * c, static_cast<std::uint32_t>(e.column_a[c]));
    Put32(b, 132 + 4 * c, static_cast<std::uint32_t>(e.column_b[c]));
  }
  return b;
}
inline Bytes ChatMsg(std::uint32_t kind, std::uint32_t index, std::uint32_t chair,
                     const std::string& text = {}) {
  Bytes b(76, 0);
  Put32(b, 0, kind);
  Put32(b, 4, index);
  Put32(b, 8, chair);
  std::memcpy(b.data() + 12, text.data(), std::min<std::size_t>(text.size(), 64));
  return b;
}
inline Bytes GiftTime(std::uint32_t user_id, std::int32_t seconds) {
  Bytes b(8, 0);
  Put32(b, 0, user_id);
  Put32(b, 4, static_cast<std::uint32_t>(seconds));
  return b;
}
inline Bytes Int32(std::int32_t v) {
  Bytes b(4, 0);
  Put32(b, 0, static_cast<std::uint32_t>(v));
  return b;
}

// ---- the fixture ----------------------------------------------------------------------------

class TableView : public ::testing::Test {
 protected:
  void SetUp() override { Configure(960, 640); }

  // A failed ASSERT during SetUp makes googletest skip the test body but still run TearDown, which
  // must therefore cope with unset members. An ASSERT inside Deliver leaves only Deliver, and the
  // sequence here goes on.
  void Configure(int w, int h) {
    peer_ = std::make_unique<roomtest::RoomPeer>(0);
    ASSERT_TRUE(peer_->listening());
    eng::testing::HarnessOptions options;
    options.width = w;
    options.height = h;
    options.asset_dir = MJ_SOURCE_DIR "/assets";
    harness_ = std::make_unique<eng::testing::Harness>(options);
    g_GlobalUnits.user_id = kMe;
    CGlobalUnits::CopyText(g_GlobalUnits.server_password, "room-password");
    g_GlobalUnits.reenter_room = false;
    tagGameServer info{};
    info.kind_id = 17;
    info.server_id = 3;
    info.server_port = peer_->port();
    info.server_addr = peer_->address();
    server_ = std::make_unique<CListServer>(nullptr, nullptr, info);
    g_GlobalUnits.current_server = server_.get();
    RegisterGameView();
    harness_->Run(eng::Scene::Create());
    eng::Scene* s = CGameRoomScene::scene();
    ASSERT_NE(s, nullptr);
    room_ = static_cast<CGameRoomScene*>(s->Children().front());
    room_ref_ = eng::Ref<eng::Node>(room_);
    harness_->GetDirector().PushScene(s);
    harness_->Step();
    ASSERT_TRUE(peer_->Accept());
    ASSERT_TRUE(peer_->ReceiveCommand(1, 2));
    Deliver(3, 100, roomtest::RoomConfig(60, 2, 0, 0));
    const char* names[4] = {"Bob", "Alice", "Carol", "Dave"};
    for (std::uint16_t chair = 0; chair < 4; ++chair) {
      roomtest::UserFields u;
      u.user_id = chair == kMyChair ? kMe : 2000 + chair;
      u.table = 5;
      u.chair = chair;
      u.status = 2;
      u.gender = chair == 2 ? 2 : 1;
      u.score = 1234;
      u.nickname = names[chair];
      // The player enters with no table or chair (0xFFFF). The status packet after the loop seats
      // him, when the other three are already at table 5.
      if (chair == kMyChair) {
        u.table = 0xFFFF;
        u.chair = 0xFFFF;
        u.status = 1;
      }
      Deliver(2, 100, roomtest::UserEnter(u));
    }
    Deliver(2, 101, roomtest::UserStatus(kMe, 5, kMyChair, 2));
    ASSERT_TRUE(StepUntil([&] { return View() != nullptr && View()->LoadingFinished(); }));
    view_ = View();
    view_ref_ = eng::Ref<eng::Node>(view_);
    // One more frame after loading lets the report go out, so that draining it here leaves a
    // test's first Sent() with only its own traffic.
    harness_->Step();
    Sent();  // the view's start report
    harness_->Sounds();
  }
  // The references go first, so that no node outlives the harness. The view factory and
  // current_server outlast a test and are emptied here; current_server would otherwise point at a
  // destroyed server_.
  void TearDown() override {
    view_ = nullptr;
    view_ref_.reset();
    room_ = nullptr;
    room_ref_.reset();
    harness_.reset();
    CGameRoomScene::SetGameViewFactory({});
    g_GlobalUnits.current_server = nullptr;
  }

  void Deliver(std::uint16_t main, std::uint16_t sub, const Bytes& payload = {}) {
    ASSERT_TRUE(peer_->Send(main, sub, payload));
    const std::uint64_t before = room_->GetPacketsRead();
    // The limit is 20 seconds of real time. Running out of it is not reported, so a test notices
    // only through its own checks.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (room_->GetPacketsRead() == before && std::chrono::steady_clock::now() < end)
      harness_->Step();
  }
  bool StepUntil(const std::function<bool()>& cond) {
    // The condition is tested before the first step, so one that already holds costs no frame.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      harness_->Step();
    }
    return true;
  }
  CGameView* View() const {
    return room_ != nullptr ? dynamic_cast<CGameView*>(room_->GetGameViewNode()) : nullptr;
  }
  // Hands a game message to the view as the room does.
  bool Game(std::uint16_t sub, const Bytes& b) {
    return view_->OnGameMessage(sub, b.data(), static_cast<std::uint16_t>(b.size()));
  }
  // Everything the client sent since the last call.
  std::vector<Packet> Sent() {
    std::vector<Packet> out;
    // The marker follows all earlier data on the same connection, so its arrival proves that
    // nothing older is pending. Without a socket, or when the send fails, the list is empty too,
    // which then says nothing about what the client sent.
    if (room_->GetRoomSocket() == nullptr || !room_->GetRoomSocket()->SendData(kMarkerMain, 1))
      return out;
    while (std::optional<Packet> p = peer_->Receive()) {
      if (p->main == kMarkerMain) break;
      out.push_back(std::move(*p));
    }
    return out;
  }
  // The game messages (main 100) among them, as "sub:hex bytes".
  std::vector<Packet> SentGame() {
    std::vector<Packet> out;
    // Sent() drains everything, so packets with another main command are lost to later calls.
    for (Packet& p : Sent())
      if (p.main == 100) out.push_back(std::move(p));
    return out;
  }
  // A round in play: status 100, the given own hand, may discard when asked.
  void InPlay(const std::vector<std::uint8_t>& own, bool may_discard) {
    // The status is set before the hand, so the view is already in play when the tiles arrive.
    // Index 1 of the counts is the player's own chair.
    view_->SetGameStatus(CGameView::kStatusPlaying);
    const std::uint8_t n = static_cast<std::uint8_t>(own.size());
    ASSERT_TRUE(Game(43, Hand({13, n, 13, 13}, own)));
    if (may_discard) {
      ASSERT_TRUE(Game(50, ActionPower(true, 0)));
    }
  }
  const CGameView::State& S() const { return view_->GetState(); }
  eng::Node* Under(int tag) const { return view_->TableBackground()->GetChildByTag(tag); }
  std::string ScreenshotPath(const std::string& name) const {
    const char* dir = std::getenv("MJ_SCREENSHOT_DIR");
    return (dir != nullptr ? std::string(dir) : harness_->TempDir()) + "/" + name + ".png";
  }

  std::unique_ptr<roomtest::RoomPeer> peer_;
  std::unique_ptr<eng::testing::Harness> harness_;
  std::unique_ptr<CListServer> server_;
  CGameRoomScene* room_ = nullptr;
  // Keeps the room alive even if its scene is popped during a test; view_ref_ does the same for
  // view_.
  eng::Ref<eng::Node> room_ref_;
  CGameView* view_ = nullptr;
  eng::Ref<eng::Node> view_ref_;
};

// The same table at both window sizes, for tests whose screenshots are looked at.
struct WindowSize {
  int width, height;
};
// Googletest finds this by argument-dependent lookup, so it must stay in WindowSize's namespace;
// otherwise failures print raw bytes.
inline void PrintTo(const WindowSize& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}
class TableViewAt : public TableView, public ::testing::WithParamInterface<WindowSize> {
 protected:
  // Replaces the base SetUp instead of calling it, which would first build everything at 960 x
  // 640.
  void SetUp() override { Configure(GetParam().width, GetParam().height); }
  std::string SizedShot(const std::string& name) const {
    return ScreenshotPath(name + "-" + std::to_string(GetParam().width) + "x" +
                          std::to_string(GetParam().height));
  }
};
inline std::string SizeName(const ::testing::TestParamInfo<WindowSize>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}
// WindowSize and SizeName are unqualified, so use this where tabletest's names are visible.
#define TABLE_AT_BOTH_SIZES(suite) \
  INSTANTIATE_TEST_SUITE_P(        \
      Sizes, suite, ::testing::Values(WindowSize{960, 640}, WindowSize{1280, 720}), SizeName)

}  // namespace tabletest
