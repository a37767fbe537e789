#pragma once
// The set-up the whole-program room and table tests share: the local server in-process on
// a loopback address of its own, a guest logged on to it, the room scene over an empty
// lobby, and frames stepped until something holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/CGameView.h"
#include "engine/director/Director.h"
#include "engine/testing/Harness.h"
#include "tests/common/CipherPeer.h"
#include "tests/common/GlobalUnitsReset.h"
#include "tests/common/GuestLogon.h"
#include "tests/common/LocalServer.h"

namespace mjtest {

class TableE2E : public ::testing::Test {
 protected:
  // Computer players come at once unless computer_wait_ms keeps them away.
  void Start(const char* name, int computer_wait_ms, eng::testing::HarnessOptions h) {
    mjserver::ServerOptions options = LocalServerOptions();
    options.computer_wait_ms = computer_wait_ms;
    options.computer_think_ms = 0;
    address_ = options.address;
    std::string error;
    ASSERT_TRUE(server_.Start(options, name, &error)) << error;
    harness_ = std::make_unique<eng::testing::Harness>(h);
  }
  void TearDown() override {
    room_ref_.reset();
    harness_.reset();
    ResetGlobalUnits();
    server_.Stop();
  }

  // Fills g_GlobalUnits from a guest logon and picks the room on that port.
  void LogOnAsGuest(const std::string& serial, std::uint16_t port = 4130) {
    g_GlobalUnits.server_list.InitServerListManager();
    GuestClientLogon logon;
    ASSERT_TRUE(logon.Run(Addr(address_), serial));
    room_server_ = RoomOnPort(port);
    ASSERT_NE(room_server_, nullptr);
    g_GlobalUnits.current_server = room_server_;
  }

  // Pushes the room scene over an empty lobby; before_push sees the room first.
  template <class View>
  void OpenRoom(const std::function<void(CGameRoomScene*)>& before_push = {}) {
    lobby_ = eng::Scene::Create();
    harness_->Run(lobby_);
    room_scene_ = CGameRoomScene::scene(CGameRoomScene::ViewFactory<View>());
    ASSERT_NE(room_scene_, nullptr);
    room_ = static_cast<CGameRoomScene*>(room_scene_->Children().front());
    room_ref_ = eng::Ref<eng::Node>(room_);
    if (before_push) before_push(room_);
    harness_->GetDirector().PushScene(room_scene_);
  }

  // Frames of the virtual clock, kept at most five times faster than real time: the room's
  // heartbeat runs on the virtual clock while the server answers in real time, so a loaded
  // machine must not see the connection as dead.
  bool StepUntil(const std::function<bool()>& cond, int seconds = 0) {
    using Clock = std::chrono::steady_clock;
    if (seconds <= 0) seconds = step_seconds_;
    const auto start = Clock::now();
    const double virtual_start = harness_->Now();
    const auto end = start + std::chrono::seconds(seconds);
    while (!cond()) {
      if (Clock::now() > end) return false;
      harness_->Step();
      const double real = std::chrono::duration<double>(Clock::now() - start).count();
      const double ahead = (harness_->Now() - virtual_start) / 5.0 - real;
      std::this_thread::sleep_for(std::chrono::duration<double>(std::max(ahead, 0.0002)));
    }
    return true;
  }
  CGameView* View() const {
    return room_ != nullptr ? dynamic_cast<CGameView*>(room_->GetGameViewNode()) : nullptr;
  }
  bool StepUntilViewLoaded() {
    return StepUntil([&] { return View() != nullptr && View()->LoadingFinished(); });
  }
  static int SeatedAt(CGameView* view) {
    int n = 0;
    for (std::uint16_t c = 0; c < 4; ++c) n += view->GetUserInfo(c) != nullptr ? 1 : 0;
    return n;
  }

  int step_seconds_ = 60;  // StepUntil's time-out unless it is given one
  std::string address_;
  LocalServer server_;
  std::unique_ptr<eng::testing::Harness> harness_;
  CListServer* room_server_ = nullptr;
  eng::Scene* lobby_ = nullptr;
  eng::Scene* room_scene_ = nullptr;
  CGameRoomScene* room_ = nullptr;
  eng::Ref<eng::Node> room_ref_;
};

struct WindowSize {
  int width, height;
};
inline void PrintTo(const WindowSize& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}
// The two window sizes every table screen is checked at, named "960x640" and "1280x720".
inline auto WindowSizes() {
  return ::testing::Values(WindowSize{960, 640}, WindowSize{1280, 720});
}
inline std::string WindowSizeName(const ::testing::TestParamInfo<WindowSize>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// The same at a window size, with the screenshots named for it.
class SizedTableE2E : public TableE2E, public ::testing::WithParamInterface<WindowSize> {
 protected:
  void Start(const char* name, int computer_wait_ms = 0) {
    eng::testing::HarnessOptions h;
    h.width = GetParam().width;
    h.height = GetParam().height;
    h.asset_dir = MJ_SOURCE_DIR "/assets";
    TableE2E::Start(name, computer_wait_ms, h);
  }
  std::string Shot(const std::string& name) const {
    const char* dir = std::getenv("MJ_SCREENSHOT_DIR");
    const std::string base = dir != nullptr ? dir : harness_->TempDir();
    return base + "/" + name + "-" + std::to_string(GetParam().width) + "x" +
           std::to_string(GetParam().height) + ".png";
  }
};

}  // namespace mjtest
