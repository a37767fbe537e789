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
#include "engine/director/Director.h"
#include "engine/testing/Harness.h"
#include "tests/room/RoomTestPeer.h"
#include "tests/room/RoomTestRecords.h"
#include "tests/table/TableRecordBytes.h"

namespace tabletest {

using roomtest::Packet;

constexpr std::uint32_t kMe = 1001;
constexpr std::uint16_t kMyChair = 1;
constexpr std::uint16_t kMarkerMain = 0x7777;

// ---- the fixture ----------------------------------------------------------------------------

class TableView : public ::testing::Test {
 protected:
  void SetUp() override { Configure(960, 640); }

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
    info.reserved1[0] = static_cast<std::uint8_t>(room_mode_ & 0xFF);  // the room's mark
    info.reserved1[1] = static_cast<std::uint8_t>(room_mode_ >> 8);
    server_ = std::make_unique<CListServer>(nullptr, nullptr, info);
    g_GlobalUnits.current_server = server_.get();
    harness_->Run(eng::Scene::Create());
    eng::Scene* s = CGameRoomScene::scene(CGameRoomScene::ViewFactory<CGameView>());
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
    harness_->Step();
    Sent();  // the view's start report
    harness_->Sounds();
  }
  void TearDown() override {
    view_ = nullptr;
    view_ref_.reset();
    room_ = nullptr;
    room_ref_.reset();
    harness_.reset();
    g_GlobalUnits.current_server = nullptr;
  }

  void Deliver(std::uint16_t main, std::uint16_t sub, const Bytes& payload = {}) {
    ASSERT_TRUE(peer_->Send(main, sub, payload));
    const std::uint64_t before = room_->GetPacketsRead();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (room_->GetPacketsRead() == before && std::chrono::steady_clock::now() < end)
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
    for (Packet& p : Sent())
      if (p.main == 100) out.push_back(std::move(p));
    return out;
  }
  // A round in play: status 100, the given own hand, may discard when asked.
  void InPlay(const std::vector<std::uint8_t>& own, bool may_discard) {
    view_->SetGameStatus(CGameView::kStatusPlaying);
    const std::uint8_t n = static_cast<std::uint8_t>(own.size());
    ASSERT_TRUE(Game(43, Hand({13, n, 13, 13}, own)));
    if (may_discard) {
      ASSERT_TRUE(Game(50, ActionPower(true, 0)));
    }
  }
  const CGameView::State& S() const { return view_->GetState(); }
  const TableData& T() const { return view_->Table().Data(); }
  eng::Node* Under(int tag) const { return view_->TableBackground()->GetChildByTag(tag); }
  std::string ScreenshotPath(const std::string& name) const {
    const char* dir = std::getenv("MJ_SCREENSHOT_DIR");
    return (dir != nullptr ? std::string(dir) : harness_->TempDir()) + "/" + name + ".png";
  }

  std::uint16_t room_mode_ = 0;  // the server list's mark of the room (set before Configure)
  std::unique_ptr<roomtest::RoomPeer> peer_;
  std::unique_ptr<eng::testing::Harness> harness_;
  std::unique_ptr<CListServer> server_;
  CGameRoomScene* room_ = nullptr;
  eng::Ref<eng::Node> room_ref_;
  CGameView* view_ = nullptr;
  eng::Ref<eng::Node> view_ref_;
};

// The same table at both window sizes, for tests whose screenshots are looked at.
struct WindowSize {
  int width, height;
};
inline void PrintTo(const WindowSize& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}
class TableViewAt : public TableView, public ::testing::WithParamInterface<WindowSize> {
 protected:
  void SetUp() override { Configure(GetParam().width, GetParam().height); }
  std::string SizedShot(const std::string& name) const {
    return ScreenshotPath(name + "-" + std::to_string(GetParam().width) + "x" +
                          std::to_string(GetParam().height));
  }
};
inline std::string SizeName(const ::testing::TestParamInfo<WindowSize>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}
#define TABLE_AT_BOTH_SIZES(suite) \
  INSTANTIATE_TEST_SUITE_P(        \
      Sizes, suite, ::testing::Values(WindowSize{960, 640}, WindowSize{1280, 720}), SizeName)

}  // namespace tabletest
