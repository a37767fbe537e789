#pragma once
// A stand-in lobby for the services: a scene with one layer (scaled like the lobby's) that
// holds the tool-server session, a scripted tool server on a loopback address of the test's
// own, a logged-on user, and settings and key files in the harness's own directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "Classes/lobby/AccountServices.h"
#include "Classes/lobby/ToolServerRecords.h"
#include "Classes/lobby/ToolServerSession.h"
#include "Classes/shell/CGlobalScreen.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "engine/director/Director.h"
#include "engine/core/Layer.h"
#include "engine/testing/Harness.h"
#include "tests/common/TempDir.h"
#include "tests/lobby/ToolTestPeer.h"

namespace tooltest {

constexpr uint32_t kMe = 4242;

inline void LogOnUser() {
  g_GlobalUnits.user_id = kMe;
  g_GlobalUnits.game_id = 880001;
  g_GlobalUnits.gender = 1;
  g_GlobalUnits.member_order = 0;
  g_GlobalUnits.gold = 12345;
  g_GlobalUnits.bank_deposit = 600;
  g_GlobalUnits.lottery_tickets = 7;
  g_GlobalUnits.charm = -5;
  CGlobalUnits::CopyText(g_GlobalUnits.nickname, u2a("小明"));
  CGlobalUnits::CopyText(g_GlobalUnits.account, "guest1234");
  CGlobalUnits::CopyText(g_GlobalUnits.password, "0123456789abcdef");
  CGlobalUnits::CopyText(g_GlobalUnits.server_password, "token");
}

class LobbyFixture : public ::testing::Test {
 protected:
  explicit LobbyFixture(int width = 960, int height = 640)
      : h_({.width = width, .height = height, .asset_dir = MJ_SOURCE_DIR "/assets"}) {}

  void SetUp() override {
    CGlobalScreen::ResetForTesting();
    CGlobalScreen::SetFromPicture(960, 640);
    ASSERT_TRUE(peer_.listening());
    CToolServerSession::SetHost(peer_.host());
    LogOnUser();
    scene_ = eng::Scene::Create();
    lobby_ = eng::Layer::Create();
    const eng::Size win = eng::Director::Shared().WinSize();
    lobby_->SetScale(win.width / 960, win.height / 640);
    scene_->AddChild(lobby_);
    session_ = AccountServices::Install(lobby_, [this] { ++draws_; });
    h_.Run(scene_);
  }
  void TearDown() override {
    ClearRankList();
    g_GlobalUnits.user_id = 0;
    g_GlobalUnits.show_modify_tip = false;
  }

  // Frames until pred holds (real sockets: a generous real-time deadline).
  bool PumpUntil(const std::function<bool()>& pred, int timeout_ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      h_.Step();
      usleep(1000);
    }
    return true;
  }
  // A few frames so that anything the peer sent has been read.
  void Settle(int frames = 30) {
    for (int i = 0; i < frames; ++i) {
      h_.Step();
      usleep(1000);
    }
  }
  size_t Boxes() const { return h_.MessageBoxes().size(); }
  std::string LastBox() const { return h_.MessageBoxes().empty() ? "" : h_.MessageBoxes().back().text; }

  // The request the client sent on a new connection.
  std::optional<Packet> NextRequest() {
    if (!peer_.Accept()) return std::nullopt;
    return peer_.Receive();
  }

  // Before the harness: setenv must not run beside the audio thread's getenv.
  struct FilesEnv {
    mjtest::TempDir dir{"mj-lobby"};
    FilesEnv() {
      setenv("MJ_KEY_FILE", dir.file("key").c_str(), 1);
      setenv("MJ_SETTINGS_FILE", dir.file("settings.json").c_str(), 1);
    }
  } files_;
  eng::testing::Harness h_;
  ToolPeer peer_;
  eng::Scene* scene_ = nullptr;
  eng::Layer* lobby_ = nullptr;
  CToolServerSession* session_ = nullptr;
  int draws_ = 0;
};

// Reply records, little-endian at their offsets.
inline Bytes RankRow(uint32_t item, int32_t score, const std::string& gb_nick, size_t size = 48) {
  RecordBuilder r(size);
  r.U8(0, 0).U32(4, item).I32(8, 99).I32(12, score).Raw(16, gb_nick);
  return r.bytes();
}
inline Bytes RankEnd(int32_t own_rank) {
  RecordBuilder r(48);
  r.U8(0, 1).I32(8, own_rank);
  return r.bytes();
}
inline Bytes BankResult(int32_t code, uint32_t user, int32_t score, int32_t bank, const std::string& gb_msg) {
  RecordBuilder r(272);
  r.I32(0, code).U32(4, user).I32(8, score).I32(12, bank).Raw(16, gb_msg);
  return r.bytes();
}
inline Bytes CheckResult(const std::string& gb_msg, size_t size = 136) {
  RecordBuilder r(size);
  r.Raw(5, gb_msg);
  return r.bytes();
}
inline Bytes ModifyResult(uint8_t form, uint8_t success, const std::string& name, const std::string& md5,
                          uint32_t gender, const std::string& gb_msg, size_t size = 200) {
  RecordBuilder r(size);
  r.U8(0, form).U8(1, success).Raw(2, name).Raw(34, md5).U32(68, gender).Raw(72, gb_msg);
  return r.bytes();
}

}  // namespace tooltest
