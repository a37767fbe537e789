// End to end: rounds played under trusteeship against the local server in-process are kept
// in the hand history; each, played back in the replay viewer (from the history and from
// its replay code), ends with the table the live round ended with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Classes/room/CGameRoomScene.h"
#include "Classes/shell/CGlobalUnits.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/HandHistory.h"
#include "Classes/table/ReplayCode.h"
#include "Classes/table/ReplayFaceUp.h"
#include "Classes/table/ReplayScene.h"
#include "Classes/table/TableRecords.h"
#include "app/ClientMain.h"
#include "engine/director/Director.h"
#include "engine/testing/Harness.h"
#include "tests/common/TableE2E.h"
#include "tests/common/TempDir.h"

namespace {

class ReplayEndToEnd : public mjtest::TableE2E {
 protected:
  void SetUp() override {
    eng::testing::HarnessOptions h;
    // MJ_SOURCE_DIR is a string literal, joined to "/assets" at compile time.
    h.asset_dir = MJ_SOURCE_DIR "/assets";
    Start("mj-replay-e2e", 0, h);
    step_seconds_ = 120;  // whole rounds under trusteeship take a while
  }
  // Plays a round back to its end in a viewer pushed over the room; the viewer's table.
  TableData PlayBack(ReplayRound round) {
    // The round was passed by value, so moving it into the scene leaves the caller's copy whole
    // for encoding later.
    eng::Scene* s = ReplayScene::scene(std::move(round));
    EXPECT_NE(s, nullptr);
    // A fatal assertion needs a void function, so after the failed expectation the method returns
    // an empty table by hand.
    if (s == nullptr) return {};
    auto* r = static_cast<ReplayScene*>(s->Children().front());
    eng::Ref<eng::Node> keep(r);
    harness_->GetDirector().PushScene(s);
    EXPECT_TRUE(StepUntil([&] { return r->View() != nullptr; }, 20));
    if (r->View() == nullptr) return {};
    // Automatic play is stopped so that only StepForward moves the position. The test of Playing()
    // matters, since toggling a paused viewer would start it.
    if (r->Playing()) r->TogglePlay();
    while (r->Position() < r->StepCount()) r->StepForward();
    // Copied before the pop, because the table belongs to the view of the scene that is about to
    // go.
    const TableData d = r->View()->Table().Data();
    harness_->GetDirector().PopScene();
    harness_->Step();
    return d;
  }
};

// Uses only non-fatal checks, so one run reports every part that differs, each marked with what.
// Melds are compared field by field and only up to the live count, so unused slots don't matter;
// the counts themselves are compared first.
void ExpectSameTable(const TableData& live, const TableData& replay, const std::string& what) {
  EXPECT_EQ(std::memcmp(live.hands, replay.hands, sizeof live.hands), 0) << what;
  EXPECT_EQ(std::memcmp(live.hand_counts, replay.hand_counts, sizeof live.hand_counts), 0) << what;
  EXPECT_EQ(std::memcmp(live.meld_counts, replay.meld_counts, sizeof live.meld_counts), 0) << what;
  for (int c = 0; c < 4; ++c)
    for (int j = 0; j < live.meld_counts[c] && j < 4; ++j) {
      EXPECT_EQ(live.melds[c][j].type, replay.melds[c][j].type) << what;
      EXPECT_EQ(std::memcmp(live.melds[c][j].tiles, replay.melds[c][j].tiles, 4), 0) << what;
    }
  EXPECT_EQ(std::memcmp(live.discards, replay.discards, sizeof live.discards), 0) << what;
  EXPECT_EQ(std::memcmp(live.discard_counts, replay.discard_counts, sizeof live.discard_counts), 0)
      << what;
  EXPECT_EQ(std::memcmp(live.wall, replay.wall, sizeof live.wall), 0) << what;
  EXPECT_EQ(live.banker, replay.banker) << what;
}

TEST_F(ReplayEndToEnd, RoundsPlayedAgainstTheLocalServerPlayBackToTheSameTable) {
  mjtest::TempDir dir("mj-replay-e2e");
  HandHistory history(dir.path());
  ASSERT_NO_FATAL_FAILURE(LogOnAsGuest("replay-e2e-serial-" + std::to_string(getpid())));
  // The tap is set as the room opens, so the history is listening before the first round starts.
  ASSERT_NO_FATAL_FAILURE(
      OpenRoom<CGameView>([&](CGameRoomScene* room) { room->SetGameMessageTap(&history); }));
  ASSERT_TRUE(StepUntilViewLoaded());
  CGameView* view = View();
  eng::Ref<eng::Node> keep(view);
  ASSERT_TRUE(StepUntil([&] { return view->StartButton()->IsVisible(); }));

  for (int round = 0; round < 2; ++round) {
    view->menubtGameStart();
    ASSERT_TRUE(StepUntil([&] { return view->GetGameStatus() == CGameView::kStatusPlaying; }));
    // Asked for in each round, because a game end also ends trusteeship.
    view->menubtTrusteeship();
    ASSERT_TRUE(StepUntil([&] {
      eng::Node* result = view->GetChildByTag(kTagResult);
      return result != nullptr && view->GetGameStatus() == CGameView::kStatusFree;
    }));
    harness_->Advance(0.2);
    // A copy, since the view's own table changes with the next round while this one is compared
    // twice.
    const TableData live = view->Table().Data();
    const HistoryRound* last = history.LastRound();
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->complete);
    ReplayRound from_history;
    std::string why;
    ASSERT_TRUE(ReplayFromHistory(*last, &from_history, &why)) << why;
    ExpectSameTable(live, PlayBack(from_history), "round " + std::to_string(round));
    if (from_history.reveal) {
      // The rebuilt wall follows the whole round, and every hand it tells before the
      // shown hands is the hand shown.
      ReplayFaceUp face_up;
      ASSERT_TRUE(face_up.Build(from_history));
      const auto& m = from_history.messages;
      // Follows the latest played tile: a play message is two bytes, chair then tile.
      std::uint8_t last_played = kTileNone;
      // Starts at 1 because the hands are asked for after message i - 1, which would wrap round
      // for i = 0.
      for (std::size_t i = 1; i < m.size(); ++i) {
        if (m[i].main == 100 && m[i].sub == SUB_S_PLAYING_MAH && m[i].bytes.size() == 2)
          last_played = m[i].bytes[1];
        if (m[i].sub != SUB_S_MING_MAH || m[i].bytes.size() != CMD_S_MingMah::kSize) continue;
        ReplayFaceUp::Hands told;
        // The state just before the hands are shown, so the message being checked can't supply the
        // answer.
        ASSERT_TRUE(face_up.HandsAfter(i - 1, &told)) << "round " << round << " message " << i;
        for (int c = 0; c < 4; ++c) {
          // Each chair has 14 bytes of tiles, with its count at 216 + c. For chair 2 with 13
          // tiles, that is bytes 28 to 40 and the count at 218.
          std::vector<std::uint8_t> shown(m[i].bytes.begin() + c * 14,
                                          m[i].bytes.begin() + c * 14 + m[i].bytes[216 + c]);
          // Only the shown hand is sorted here; a told hand is compared as it comes, so HandsAfter
          // has to give its tiles in ascending order.
          std::sort(shown.begin(), shown.end());
          if (c == from_history.own_chair) continue;
          // A winner on a discard shows that tile with the hand.
          std::vector<std::uint8_t> held = told[c];
          // With 13 tiles held and 14 shown, the last played tile is added and the hand sorted
          // again. Any other difference in size is left to fail the comparison.
          if (held.size() + 1 == shown.size()) {
            held.push_back(last_played);
            std::sort(held.begin(), held.end());
          }
          EXPECT_EQ(held, shown) << "chair " << c;
        }
      }
      // Printed because a round without reveal skips these checks silently.
      std::printf("round %d: revealed, every hand followed\n", round);
    }
    std::string code;
    // The second playback starts from the code text alone and is compared with the live table, not
    // with the first playback.
    ASSERT_EQ(EncodeReplayCode(from_history, &code), ReplayCodeError::kNone);
    std::printf("round %d: %zu messages, a code of %zu characters\n", round,
                from_history.messages.size(), code.size());
    ReplayRound from_code;
    ASSERT_EQ(DecodeReplayCode(code, &from_code), ReplayCodeError::kNone);
    ExpectSameTable(live, PlayBack(from_code), "round " + std::to_string(round) + " from its code");
  }
  // Every round is in the day's file, whole.
  HistoryFile f;
  std::string error;
  // The last round's start time picks the file, and both rounds are expected in it.
  ASSERT_TRUE(ReadHistoryFile(history.FileFor(history.LastRound()->start_ms), &f, &error));
  EXPECT_EQ(f.rounds.size(), 2u);
  EXPECT_EQ(f.skipped_lines, 0);
}

}  // namespace

namespace {

// Runs the client's entry point inside the test. The by-value strings give writable arguments that
// outlive the call, and the closing null is left out of the count, as for main.
int Client(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return RunClient(static_cast<int>(args.size()), argv.data());
}

// The exit codes tell the cases apart: 0 for a round played, 1 for a round, code or file that
// can't be used, 2 for an option without its value.
TEST(ReplayProgram, TheClientPlaysAHistoryFileAndRefusesABadCodeOrRound) {
  mjtest::TempDir dir("mj-replay-program");
  HandHistory history(dir.path());
  const HandHistory::People people{1, {"Bob", "Alice", "Carol", "Dave"}};
  const std::int64_t t = 1766664000000LL;
  // Four counts, then the tiles of one hand: chair 1 holds 14, and 0x11 to 0x19 with 0x21 to 0x25
  // make 9 + 5 = 14.
  const std::vector<std::uint8_t> hand = {13,   14,   13,   13,   0x11, 0x12, 0x13, 0x14, 0x15,
                                          0x16, 0x17, 0x18, 0x19, 0x21, 0x22, 0x23, 0x24, 0x25};
  history.Record(false, 100, SUB_S_GAME_START, std::vector<std::uint8_t>{3, 4}, t, people);
  history.Record(false, 100, SUB_S_BANKER, std::vector<std::uint8_t>{1}, t + 1, people);
  history.Record(false, 100, SUB_S_WALL_MAH, std::vector<std::uint8_t>{53, 134}, t + 2, people);
  history.Record(false, 100, SUB_S_HAND_MAH, hand, t + 3, people);
  // Chair 1 plays 0x25, a tile it was dealt above, so the replay can take it from the hand.
  history.Record(false, 100, SUB_S_PLAYING_MAH, std::vector<std::uint8_t>{1, 0x25}, t + 4, people);
  history.Record(false, 100, SUB_S_GAME_END, std::vector<std::uint8_t>(168, 0), t + 5, people);
  const std::string file = history.FileFor(t);
  const std::string shot = dir.file("replay.png");
  const std::string settings = dir.file("settings.json");
  // The frame count makes this run end by itself.
  EXPECT_EQ(Client({"mahjong", "--settings-file", settings, "--headless", "--frames", "90",
                    "--screenshot", shot, "--replay", file, "--round", "1"}),
            0);
  EXPECT_TRUE(std::filesystem::exists(shot));
  // The file holds a single round, so 2 is past its end. This run and those below set no frame
  // limit and rely on the client refusing before it starts to play.
  EXPECT_EQ(Client({"mahjong", "--settings-file", settings, "--replay", file, "--round", "2"}), 1);
  EXPECT_EQ(Client({"mahjong", "--settings-file", settings, "--replay-code", "MJ1garbage!"}), 1);
  EXPECT_EQ(Client({"mahjong", "--settings-file", settings, "--replay", dir.file("none.jsonl")}),
            1);
  EXPECT_EQ(Client({"mahjong", "--round"}), 2);
}

}  // namespace
