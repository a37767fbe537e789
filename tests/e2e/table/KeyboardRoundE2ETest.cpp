// End to end with keys only: the local server in-process, a guest seated with three computer
// players; the start button, every discard (Right, Enter) and every answer to an offer (H for
// hu, Space to pass, 1 for a replacement tile or chi variant) are key presses, never a touch,
// until the result window shows; then its start button, reached with Tab, starts the next
// round. Screenshots of the table mid-round and of the ringed start button.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/CGameView.h"
#include "engine/director/Director.h"
#include "engine/input/Focus.h"
#include "engine/testing/Harness.h"
#include "tests/common/TableE2E.h"

namespace {

class KeyboardRound : public mjtest::SizedTableE2E {
 protected:
  void SetUp() override { Start("mj-keys-e2e"); }
};

TEST_P(KeyboardRound, AWholeRoundPlayedWithKeysOnly) {
  ASSERT_NO_FATAL_FAILURE(LogOnAsGuest("keys-e2e-serial-" + std::to_string(getpid())));
  ASSERT_NO_FATAL_FAILURE(OpenRoom<CGameView>());
  ASSERT_TRUE(StepUntilViewLoaded());
  CGameView* view = View();
  eng::Ref<eng::Node> keep(view);
  ASSERT_TRUE(StepUntil([&] { return SeatedAt(view) == 4 && view->StartButton()->IsVisible(); }));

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

INSTANTIATE_TEST_SUITE_P(Sizes, KeyboardRound, mjtest::WindowSizes(), mjtest::WindowSizeName);

}  // namespace
