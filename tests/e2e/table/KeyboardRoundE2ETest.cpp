// End to end with keys only: the local server in-process, a guest seated with three computer
// players; the start button, every discard (Right, Enter) and every answer to an offer (H for
// hu, Space to pass, 1 for a replacement tile or chi variant) are key presses, never a touch,
// until the result window shows; then its start button, reached with Tab, starts the next
// round. Screenshots of the table mid-round and of the ringed start button.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/CGameView.h"
#include "engine/director/Director.h"
#include "engine/input/Focus.h"
#include "engine/testing/Harness.h"
#include "tests/common/GlobalUnitsReset.h"
#include "tests/common/GuestLogon.h"
#include "tests/common/LocalServer.h"
#include "tests/room/RoomTestPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct WindowSize {
  int width, height;
};

class KeyboardRound : public ::testing::TestWithParam<WindowSize> {
 protected:
  void SetUp() override {
    mjserver::ServerOptions options = mjtest::LocalServerOptions();
    options.computer_wait_ms = 0;
    options.computer_think_ms = 0;
    address_ = options.address;
    std::string error;
    ASSERT_TRUE(server_.Start(options, "mj-keys-e2e", &error)) << error;
    eng::testing::HarnessOptions h;
    h.width = GetParam().width;
    h.height = GetParam().height;
    h.asset_dir = MJ_SOURCE_DIR "/assets";
    harness_ = std::make_unique<eng::testing::Harness>(h);
  }
  void TearDown() override {
    room_ref_.reset();
    harness_.reset();
    mjtest::ResetGlobalUnits();
    server_.Stop();
  }
  // The virtual clock at most five times faster than real time (the server's clocks are
  // real), as in the other table tests.
  bool StepUntil(const std::function<bool()>& cond, int seconds = 60) {
    const auto start = Clock::now();
    const double virtual_start = harness_->Now();
    while (!cond()) {
      if (Clock::now() > start + std::chrono::seconds(seconds)) return false;
      harness_->Step();
      const double real = std::chrono::duration<double>(Clock::now() - start).count();
      const double ahead = (harness_->Now() - virtual_start) / 5.0 - real;
      std::this_thread::sleep_for(std::chrono::duration<double>(std::max(ahead, 0.0002)));
    }
    return true;
  }
  std::string Shot(const std::string& name) const {
    const char* dir = std::getenv("MJ_SCREENSHOT_DIR");
    return (dir != nullptr ? std::string(dir) : harness_->TempDir()) + "/" + name + "-" +
           std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + ".png";
  }
  CGameView* View() const {
    return room_ != nullptr ? dynamic_cast<CGameView*>(room_->GetGameViewNode()) : nullptr;
  }

  std::string address_;
  mjtest::LocalServer server_;
  std::unique_ptr<eng::testing::Harness> harness_;
  CGameRoomScene* room_ = nullptr;
  eng::Ref<eng::Node> room_ref_;
};

TEST_P(KeyboardRound, AWholeRoundPlayedWithKeysOnly) {
  g_GlobalUnits.server_list.InitServerListManager();
  mjtest::GuestClientLogon logon;
  ASSERT_TRUE(logon.Run(roomtest::Addr(address_), "keys-e2e-serial-" + std::to_string(getpid())));
  CListServer* first = mjtest::RoomOnPort(4130);
  ASSERT_NE(first, nullptr);
  g_GlobalUnits.current_server = first;
  harness_->Run(eng::Scene::Create());
  eng::Scene* scene = CGameRoomScene::scene(CGameRoomScene::ViewFactory<CGameView>());
  ASSERT_NE(scene, nullptr);
  room_ = static_cast<CGameRoomScene*>(scene->Children().front());
  room_ref_ = eng::Ref<eng::Node>(room_);
  harness_->GetDirector().PushScene(scene);
  ASSERT_TRUE(StepUntil([&] { return View() != nullptr && View()->LoadingFinished(); }));
  CGameView* view = View();
  eng::Ref<eng::Node> keep(view);
  ASSERT_TRUE(StepUntil([&] {
    int n = 0;
    for (std::uint16_t c = 0; c < 4; ++c) n += view->GetUserInfo(c) != nullptr ? 1 : 0;
    return n == 4 && view->StartButton()->IsVisible();
  }));

  ASSERT_TRUE(harness_->TabTo(view->StartButton()));
  harness_->PressEnter();
  const TableData& s = view->Table().Data();
  const std::uint16_t me = view->GetMeChairID();
  ASSERT_TRUE(StepUntil([&] {
    return view->GetGameStatus() == CGameView::kStatusPlaying && !view->OwnHandPictures().empty();
  }));

  int discards = 0, answers = 0, trustee_frames = 0;
  bool shot = false;
  eng::Node* bg = view->TableBackground();
  auto visible = [&](int tag) {
    eng::Node* n = bg->GetChildByTag(tag);
    return n != nullptr && n->IsVisible();
  };
  auto result_shown = [&] {
    eng::Node* result = view->GetChildByTag(kTagResult);
    return result != nullptr && result->IsVisible();
  };
  // A round can end before the player had a turn (a computer player's early hu): then the
  // next one, started from the result window with keys.
  for (int round = 0; round < 3 && discards == 0; ++round) {
    if (round > 0) {
      std::vector<eng::Node*> controls =
          eng::FocusManager::Controls(view->GetChildByTag(kTagResult));
      ASSERT_EQ(controls.size(), 2u);
      ASSERT_TRUE(harness_->TabTo(controls[1]));
      harness_->PressEnter();
      ASSERT_TRUE(StepUntil([&] {
        return view->GetGameStatus() == CGameView::kStatusPlaying &&
               !view->OwnHandPictures().empty();
      }));
    }
    ASSERT_TRUE(StepUntil(
        [&] {
          if (result_shown()) return true;
          if (s.trusteed) ++trustee_frames;
          const bool own_turn = s.may_discard;
          if (visible(kTagChiPanel) || visible(kTagKongBar)) {
            harness_->PressKey('1');
            ++answers;
          } else if (view->ClaimMenu()->IsVisible() && view->ClaimButton(3)->IsVisible()) {
            harness_->PressKey('h');
            ++answers;
          } else if (view->ClaimMenu()->IsVisible() && !own_turn) {
            // Pass on another player's tile; on the own turn (a kong of the own hand is
            // offered) pass does nothing and the discard below answers it.
            harness_->PressKey(' ');
            ++answers;
          }
          const std::size_t n = view->OwnHandPictures().size();
          if (view->GetGameStatus() == CGameView::kStatusPlaying && s.may_discard && n % 3 == 2 &&
              !view->ClaimMenu()->IsVisible() && n == s.hand_counts[me]) {
            harness_->PressKey(eng::kKeyRight);
            if (view->GetState().raised >= 0) {
              if (!shot && discards >= 3) {
                harness_->Capture();
                EXPECT_TRUE(harness_->Screenshot(Shot("table-keys-round")));
                shot = true;
              }
              const std::size_t before = view->OwnHandPictures().size();
              harness_->PressEnter();
              if (view->OwnHandPictures().size() < before) ++discards;
            }
          }
          return false;
        },
        240))
        << "discards " << discards << ", answers " << answers;
  }
  EXPECT_GE(discards, 1);
  // No time-out played for the player: every turn was taken with a key.
  EXPECT_EQ(trustee_frames, 0) << "discards " << discards << ", answers " << answers;
  EXPECT_FALSE(s.trusteed);

  // The result window has the keyboard: Tab reaches its start button and Enter starts.
  eng::Node* result = view->GetChildByTag(kTagResult);
  ASSERT_NE(result, nullptr);
  std::vector<eng::Node*> controls = eng::FocusManager::Controls(result);
  ASSERT_EQ(controls.size(), 4u);  // return (top left); start, 回放, 复制回放码 (bottom row)
  ASSERT_TRUE(harness_->TabTo(controls[1]));
  harness_->Capture();
  EXPECT_TRUE(harness_->Screenshot(Shot("table-keys-result")));
  harness_->PressEnter();
  EXPECT_EQ(view->GetChildByTag(kTagResult), nullptr);
  EXPECT_TRUE(StepUntil([&] { return view->GetGameStatus() == CGameView::kStatusPlaying; }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, KeyboardRound,
                         ::testing::Values(WindowSize{960, 640}, WindowSize{1280, 720}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
