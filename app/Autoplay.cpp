/*
 * RunAutoplay owns the frame loop: it renders a frame with a fixed time step, hands real and
 * virtual time to Player::Step, then sleeps when the virtual clock is ahead of the allowed speed.
 * Step works out where the client is by searching the running scene's node tree, so the scenes
 * need no hooks for it. Both write to the same summary: Step adds up rounds and scores or sets the
 * error, and the exit code is taken from these at the end. Presses are paced in virtual time, the
 * timeout in real time.
 */
#include "app/Autoplay.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "Classes/lobby/CLobbyScene.h"
#include "Classes/login/LoginScene.h"
#include "Classes/room/CGameRoomScene.h"
#include "Classes/table/CGameView.h"
#include "engine/Engine.h"
#include "engine/backend/sdl/HeadlessBackend.h"

namespace {

using Clock = std::chrono::steady_clock;

// Depth first, a parent before its children, so the outermost match wins. The dynamic_cast also
// accepts classes derived from T.
template <class T>
T* FindIn(eng::Node* root) {
  if (root == nullptr) return nullptr;
  if (auto* t = dynamic_cast<T*>(root)) return t;
  for (eng::Node* c : root->Children())
    if (T* t = FindIn<T>(c)) return t;
  return nullptr;
}

// Tag and type must both match: a node that merely shares the number is passed over and the search
// goes on among its children.
eng::Node* FindTagged(eng::Node* root, int tag) {
  if (root == nullptr) return nullptr;
  if (root->Tag() == tag && dynamic_cast<eng::MenuItem*>(root) != nullptr) return root;
  for (eng::Node* c : root->Children())
    if (eng::Node* n = FindTagged(c, tag)) return n;
  return nullptr;
}

// Resident memory of this process in kB (0 when /proc is not there).
long ResidentKb() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long pages = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  // statm counts in pages: with 4096-byte pages, 2500 resident pages give 2500 * 4 = 10000 kB.
  return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The person at the screen: looks at what is shown after each frame and presses what a
// player would press next.
class Player {
 public:
  Player(const AutoplayOptions& o, AutoplaySummary* s) : o_(o), s_(s) {}

  // false once finished: every round played, or an error.
  bool Step(double real_s, double virtual_s) {
    eng::Director& d = eng::Director::Shared();
    // A tap spans two steps: Tap sends Began, and the next Step sends Ended at the same point, so
    // a whole frame runs with the button held.
    if (touch_down_) {
      d.DispatchTouch(eng::TouchPhase::Ended, 0, touch_at_);
      touch_down_ = false;
    }
    if (!d.MessageBoxes().History().empty()) {
      const eng::MessageBoxRecord& box = d.MessageBoxes().History().front();
      return Fail("a message box: " + box.title + ": " + box.text);
    }
    // progress_s_ starts at 0 and moves only when a round is counted, so the first limit covers
    // the log-on, the lobby and the first round together.
    if (real_s - progress_s_ > o_.round_timeout_s)
      return Fail("no progress in " + std::to_string(static_cast<int>(o_.round_timeout_s)) +
                  " s (rounds played: " + std::to_string(s_->rounds) + ")");
    eng::Node* scene = d.RunningScene();
    if (auto* room = FindIn<CGameRoomScene>(scene)) {
      in_room_ = true;
      return AtTable(dynamic_cast<CGameView*>(room->GetGameViewNode()), real_s, virtual_s);
    }
    // in_room_ is never cleared, and this test stands before the lobby's. Otherwise a fall back to
    // the lobby would press quick start again and hide the lost room.
    if (in_room_) return Fail("the room went away (connection lost)");
    if (auto* lobby = FindIn<CLobbyScene>(scene)) {
      // Quick start, again now and then should the first go not reach a room.
      if (virtual_s - asked_s_ > 10.0) {
        asked_s_ = virtual_s;
        lobby->menuQuickStart(nullptr);
      }
      return true;
    }
    if (auto* login = FindIn<LoginScene>(scene)) {
      if (login->loaded() && !login->polling() && virtual_s - asked_s_ > 10.0) {
        if (eng::Node* guest = FindTagged(login, LoginScene::kButtonGuest)) {
          // Set only when the button was found, so a missing one is looked for again on the next
          // frame.
          asked_s_ = virtual_s;
          Tap(guest);
        }
      }
    }
    return true;
  }

 private:
  bool AtTable(CGameView* view, double real_s, double virtual_s) {
    // Just waits; if the table never loads, the timeout in Step ends the run.
    if (view == nullptr || !view->LoadingFinished()) return true;
    const TableState& table = view->Table();
    // ended_ is the table's count as last handled, so a round is tallied once however many frames
    // its result window stays up.
    if (table.RoundsEnded() > ended_) {
      // The round is over once its result window shows (the wall's check is in by then).
      eng::Node* result = view->GetChildByTag(kTagResult);
      if (result == nullptr || !result->IsVisible()) return true;
      ended_ = table.RoundsEnded();
      const std::uint16_t me = view->GetMeChairID();
      // A chair number of 4 or more has no score to look up and counts as 0.
      const std::int64_t score = me < 4 ? table.LastScores()[me] : 0;
      s_->round_scores.push_back(score);
      s_->score += score;
      s_->wins += score > 0;
      // An outcome that is neither kVerified nor kFailed adds to neither count.
      s_->walls_verified += table.wall_check().outcome() == WallCheck::Outcome::kVerified;
      if (table.wall_check().outcome() == WallCheck::Outcome::kFailed) {
        ++s_->walls_failed;
        return Fail("the wall check failed: " + table.wall_check().reason());
      }
      ++s_->rounds;
      progress_s_ = real_s;
      ENG_LOGI("autoplay: round %d ended, score %" PRId64, s_->rounds, score);
      // Called before the stop test below, so the last round is reported too.
      if (o_.round_ended) o_.round_ended(*view, s_->rounds);
      // Stopping with the error still empty is what marks success.
      if (s_->rounds >= o_.rounds) return false;
    }
    if (view->GetGameStatus() == CGameView::kStatusPlaying) {
      // Trusteeship from the table's menu, asked for again should it end mid-round.
      if (!table.Data().trusteed && virtual_s - trustee_s_ > 1.0) {
        trustee_s_ = virtual_s;
        view->menubtTrusteeship();
      }
      return true;
    }
    // Equal counts mean no round is pending, so start is pressed once a round: after the first
    // press started_ is 1 and ended_ 0, and the button is left alone until that round is tallied.
    if (started_ == ended_ && view->StartButton() != nullptr && view->StartButton()->IsVisible()) {
      if (started_ == 0) s_->rss_table_kb = ResidentKb();
      ++started_;
      view->menubtGameStart();
    }
    return true;
  }

  // Goes through touch dispatch at the middle of the node's box instead of calling the item's
  // handler, so the press takes the path of a real touch.
  void Tap(eng::Node* node) {
    const eng::Rect r = node->WorldBoundingBox();
    touch_at_ = {r.MidX(), r.MidY()};
    eng::Director::Shared().DispatchTouch(eng::TouchPhase::Began, 0, touch_at_);
    touch_down_ = true;
  }
  // Returns false so that a caller can stop the loop with `return Fail(...)`.
  bool Fail(std::string why) {
    s_->error = std::move(why);
    return false;
  }

  // The options and the summary are borrowed from RunAutoplay and must outlive the player.
  const AutoplayOptions& o_;
  AutoplaySummary* s_;
  bool in_room_ = false;
  bool touch_down_ = false;
  eng::Vec2 touch_at_;
  // -100 lets the first press go out at once, as 0 - (-100) is over either wait. asked_s_ serves
  // both login and lobby: a lobby reached 3 virtual seconds after the guest tap waits out the rest
  // of the 10.
  double asked_s_ = -100, trustee_s_ = -100, progress_s_ = 0;
  int started_ = 0, ended_ = 0;
};

}  // namespace

int RunAutoplay(eng::Application& app, const AutoplayOptions& o, AutoplaySummary* summary) {
  AutoplaySummary& s = *summary;
  s = AutoplaySummary{};
  eng::HeadlessBackend backend(o.width, o.height);
  if (!backend.IsValid()) {
    s.error = "no headless surface";
    return 1;
  }
  eng::Director& d = eng::Director::Shared();
  // The director is given a pointer to a local object, so each return from here on first sets it
  // back to null.
  d.SetBackend(&backend);
  if (!app.OnLaunched()) {
    s.error = "the application did not start";
    d.SetBackend(nullptr);
    return 1;
  }
  s.rss_start_kb = ResidentKb();
  Player player(o, &s);
  std::vector<float> frame_ms;
  const auto start = Clock::now();
  const float dt = static_cast<float>(d.AnimationInterval());
  double virtual_s = 0;
  bool more = true;
  while (more && !d.HasEnded()) {
    const auto t0 = Clock::now();
    d.RunFrame(dt);
    const auto t1 = Clock::now();
    // Only RunFrame is timed; the player's step and the sleep stay out of the p99.
    frame_ms.push_back(std::chrono::duration<float, std::milli>(t1 - t0).count());
    virtual_s += dt;
    const double real_s = std::chrono::duration<double>(t1 - start).count();
    more = player.Step(real_s, virtual_s);
    // At speed 25, 50 virtual seconds may take no less than 2 real ones: at 1.5 s real the loop
    // sleeps 0.5 s. A negative value means the run is behind and goes on at once.
    const double ahead = virtual_s / o.speed - real_s;
    if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
  }
  // `more` still set means the director ended the loop before the player was finished.
  if (more && s.error.empty()) s.error = "the application ended";
  s.frames = frame_ms.size();
  if (!frame_ms.empty()) {
    // 200 frames give index 198, 50 frames give 49. nth_element puts the value that sorting would
    // place there, and the frame order is lost.
    const std::size_t at = std::min(frame_ms.size() - 1, frame_ms.size() * 99 / 100);
    std::nth_element(frame_ms.begin(), frame_ms.begin() + static_cast<std::ptrdiff_t>(at),
                     frame_ms.end());
    s.frame_p99_ms = frame_ms[at];
  }
  s.rss_end_kb = ResidentKb();
  // Done before the Reset below, and after a failed run too, whose own error is then kept.
  if (!o.screenshot.empty() && !backend.SavePng(o.screenshot) && s.error.empty())
    s.error = "the screenshot could not be saved";
  d.Reset();
  d.SetBackend(nullptr);
  return s.error.empty() && s.rounds >= o.rounds ? 0 : 1;
}

std::string FormatAutoplaySummary(const AutoplaySummary& s) {
  char line[256];
  std::string out;
  std::snprintf(line, sizeof line, "autoplay: rounds %d, wins %d, score %" PRId64 "\n", s.rounds,
                s.wins, s.score);
  out += line;
  if (!s.round_scores.empty()) {
    out += "autoplay: round scores";
    for (std::int64_t v : s.round_scores) {
      std::snprintf(line, sizeof line, " %" PRId64, v);
      out += line;
    }
    out += "\n";
  }
  std::snprintf(line, sizeof line, "autoplay: walls verified %d, failed %d\n", s.walls_verified,
                s.walls_failed);
  out += line;
  std::snprintf(line, sizeof line, "autoplay: frames %zu, frame time p99 %.3f ms\n", s.frames,
                s.frame_p99_ms);
  out += line;
  std::snprintf(line, sizeof line,
                "autoplay: memory %ld kB at start, %ld kB at the table, %ld kB at end\n",
                s.rss_start_kb, s.rss_table_kb, s.rss_end_kb);
  out += line;
  // Appended directly instead of through `line`, since the error text has no bound on its length.
  out += s.error.empty() ? "autoplay: ok\n" : "autoplay: error: " + s.error + "\n";
  return out;
}
