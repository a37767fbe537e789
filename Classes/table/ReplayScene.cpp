/*
 * Plays a recorded round by passing its server messages to a table view through the room's own
 * message handler. init seats the four players, builds the view and the bar, then waits; nothing
 * can be stepped until WaitForView finds the view loaded and active. From then on Tick, the keys
 * and the bar all move position_, the number of steps applied so far. Going forward applies one
 * step, while going back resets the table and applies the earlier steps again. After each step
 * ShowFaceUp may add a shown-hands message of its own, until the recording brings a real one.
 */
#include "Classes/table/ReplayScene.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "Classes/table/CGameView.h"
#include "Classes/table/ReplayControlBar.h"
#include "Classes/ui/KeyBindings.h"
#include "engine/director/Director.h"
#include "engine/services/Log.h"

namespace {

constexpr std::uint32_t kFirstUserId = 0x7E000000;  // ids no server hands out to our table
constexpr float kViewScale = 0.92f;

}  // namespace

eng::Scene* ReplayScene::scene(ReplayRound round) {
  ReplayScene* layer = create(std::move(round));
  if (layer == nullptr) return nullptr;
  eng::Scene* s = eng::Scene::Create();
  s->AddChild(layer);
  return s;
}

ReplayScene* ReplayScene::create(ReplayRound round) {
  auto* r = eng::MakeAutoreleased<ReplayScene>();
  return r->init(std::move(round)) ? r : nullptr;
}

ReplayScene::~ReplayScene() = default;

bool ReplayScene::init(ReplayRound round) {
  if (round.own_chair < 0 || round.own_chair > 3 || round.messages.empty()) return false;
  round_ = std::move(round);
  starts_ = round_.StepStarts();
  // The result is not checked here because a round without fitting seeds still plays; Refresh asks
  // Valid() later to choose the note on the bar.
  face_up_.Build(round_);
  // The four players, seated at one table; the player is the recorded chair.
  for (std::uint16_t c = 0; c < 4; ++c) {
    tagUserData u;
    u.user_id = kFirstUserId + c;
    u.game_id = u.user_id;
    u.table_id = 0;
    u.chair_id = c;
    u.user_status = STATUS_PLAYING;
    std::string name = round_.names[c];
    // An unnamed chair is numbered from one: chair 2 becomes "玩家3".
    if (name.empty()) name = std::string("玩家") + static_cast<char>('1' + c);
    const std::string gb = u2a(name.c_str());
    std::strncpy(u.nickname, gb.c_str(), sizeof u.nickname - 1);
    tagUserData* entered = user_list.ActiveUserItem(u);
    // CRoomSession must know its own user before the view is made and attached below, so the
    // recorded chair takes that part.
    if (c == round_.own_chair) own_user = entered;
  }
  if (own_user == nullptr) return false;
  CGameView* view = CGameView::create();
  if (view == nullptr) return false;
  view->SetReplayMode([this] { Leave(); },
                      [this](const eng::KeyPress& key) { return OnKeyPressed(key); });
  view->AttachRoom(this);
  game_view = view;
  view_ = view;
  // The table a little smaller, standing on the bottom edge: the bar gets the top strip.
  const eng::Size win = eng::Director::Shared().WinSize();
  view->SetScale(view->ScaleX() * kViewScale, view->ScaleY() * kViewScale);
  // Scaling about the centre lifts the bottom edge by half the lost height, and this moves it back
  // down. In a window 640 high the view drops by 25.6, which leaves 51.2 free at the top.
  view->SetPosition(view->Position().x, view->Position().y - (1 - kViewScale) * win.height / 2);
  view->SetClipToBounds(true);  // what hangs above the table's frame stays hidden
  if (auto* back = eng::LayerColor::Create({16, 52, 36, 255})) AddChild(back, -1);
  AddChild(view, 10, ROOM_TAG_GAME_VIEW);
  bar_ = ReplayControlBar::create([this](ReplayControlBar::Button b) {
    switch (b) {
      case ReplayControlBar::kBack:
        StepBack();
        break;
      case ReplayControlBar::kPlay:
        TogglePlay();
        break;
      case ReplayControlBar::kForward:
        StepForward();
        break;
      case ReplayControlBar::kSpeed:
        // One button: x1, x2, x4 and round again.
        if (speed_ == 4) {
          speed_ = 1;
          Refresh();
        } else {
          SpeedUp();
        }
        break;
      case ReplayControlBar::kLeave:
        Leave();
        break;
      default:
        break;
    }
  });
  if (bar_ == nullptr) return false;
  AddChild(bar_, 20);
  // The view is not ready at once, so its state is polled until playback can begin.
  Schedule("replay-wait", [this](float dt) { WaitForView(dt); });
  Refresh();
  return true;
}

// Returns true only for a key that did something here; a false result leaves the key to whoever
// else handles it.
bool ReplayScene::OnKeyPressed(const eng::KeyPress& key) {
  const std::optional<KeyAction> action = ActionOf(KeyScreen::kReplay, key);
  if (!action) return false;
  switch (*action) {
    case KeyAction::kReplayPlayPause:
      TogglePlay();
      return true;
    case KeyAction::kReplayStepBack:
      StepBack();
      return true;
    case KeyAction::kReplayStepForward:
      StepForward();
      return true;
    case KeyAction::kReplayFaster:
      SpeedUp();
      return true;
    case KeyAction::kReplaySlower:
      SpeedDown();
      return true;
    default:
      return false;  // Escape is the back key
  }
}

void ReplayScene::ShowMessage(const std::string& utf8_text) {
  eng::ShowMessageBox(utf8_text, "提示");
}

CGameView* ReplayScene::View() const {
  return view_ready_ ? view_ : nullptr;
}

// Runs until the view is ready, then replaces itself with the playing tick. Playback starts by
// itself, and wait_ at zero gives the empty table a full interval before the first step.
void ReplayScene::WaitForView(float) {
  if (view_ == nullptr || !view_->LoadingFinished() || !view_->IsActive()) return;
  Unschedule("replay-wait");
  view_ready_ = true;
  playing_ = true;
  wait_ = 0;
  Schedule("replay-tick", [this](float dt) { Tick(dt); });
  Refresh();
}

// Time is counted multiplied by the speed, so at x4 a step falls due after a quarter of a second.
// The remainder is dropped and at most one step is applied per call, so a long frame does not
// cause a burst of steps.
void ReplayScene::Tick(float dt) {
  if (!playing_ || !view_ready_) return;
  wait_ += dt * static_cast<float>(speed_);
  if (wait_ < kSecondsPerStep) return;
  wait_ = 0;
  StepForward();
  // Stopping at the end lets the next TogglePlay see a paused, finished replay and start over.
  if (position_ >= starts_.size()) {
    playing_ = false;
    Refresh();
  }
}

void ReplayScene::TogglePlay() {
  if (!view_ready_) return;
  if (!playing_ && position_ >= starts_.size()) Rebuild(0);  // from the start again
  playing_ = !playing_;
  wait_ = 0;
  Refresh();
}

void ReplayScene::StepForward() {
  if (!view_ready_ || position_ >= starts_.size()) return;
  // position_ is both the count of applied steps and the index of the next one, so the old value
  // is the step to apply.
  Apply(position_++);
  Refresh();
}

// Messages cannot be undone, so the table is rebuilt one step shorter: at position 5, steps 0 to 3
// are applied again and the position becomes 4. Playback pauses, or it would run forward again at
// once.
void ReplayScene::StepBack() {
  if (!view_ready_ || position_ == 0) return;
  playing_ = false;
  Rebuild(position_ - 1);
  Refresh();
}

void ReplayScene::SpeedUp() {
  if (speed_ < 4) speed_ *= 2;
  Refresh();
}

void ReplayScene::SpeedDown() {
  if (speed_ > 1) speed_ /= 2;
  Refresh();
}

void ReplayScene::Leave() {
  eng::Director& d = eng::Director::Shared();
  playing_ = false;
  // Does nothing unless this scene is the one running, so a second call after leaving cannot pop
  // another scene.
  if (Parent() == nullptr || d.RunningScene() != Parent()) return;
  if (d.SceneCount() > 1) {
    d.PopScene();
  } else {
    d.End();
  }
}

// Feeds the messages from this step's start up to the next start, or to the end of the round for
// the last step. With starts 0, 3, 7 and nine messages, step 1 feeds 3 to 6 and step 2 feeds 7 and
// 8.
void ReplayScene::Apply(std::size_t step) {
  if (step >= starts_.size()) return;
  const std::size_t end = step + 1 < starts_.size() ? starts_[step + 1] : round_.messages.size();
  for (std::size_t i = starts_[step]; i < end; ++i) {
    // Only recorded messages pass this check. The one ShowFaceUp makes goes straight to Feed, so
    // it does not switch the face-up view off.
    if (round_.messages[i].main == 100 && round_.messages[i].sub == SUB_S_MING_MAH)
      shown_for_real_ = true;
    Feed(round_.messages[i]);
  }
  // Once the round shows its hands itself, they stand as recorded.
  if (!shown_for_real_) ShowFaceUp(end - 1);
}

// Builds a shown-hands message from the rebuilt hands and feeds it like a recorded one. It must
// run after the step's messages, since it compares those hands with what the table now holds.
void ReplayScene::ShowFaceUp(std::size_t last) {
  if (view_ == nullptr) return;
  ReplayFaceUp::Hands hands;
  if (!face_up_.HandsAfter(last, &hands)) return;
  const TableData& d = view_->Table().Data();
  const std::int16_t me = static_cast<std::int16_t>(round_.own_chair);
  // Nothing to add where the table shows these hands already (the round's own shown hands).
  bool all_shown = true;
  for (int c = 0; c < 4 && all_shown; ++c) {
    if (c == me) continue;
    const std::size_t n = std::min<std::size_t>(d.hand_counts[c], kMaxHandTiles);
    // HandsAfter gives sorted hands while the table keeps its own order, so a sorted copy is
    // compared.
    std::vector<std::uint8_t> there(d.hands[c], d.hands[c] + n);
    std::sort(there.begin(), there.end());
    all_shown = there == hands[c];
  }
  if (all_shown) return;
  // Layout: one byte per tile, chair c starting at c * kMaxHandTiles, and the four hand counts at
  // 216 to 219. A disagreement on any chair returns before Feed, so the table never gets a partly
  // filled message.
  std::vector<std::uint8_t> shown(CMD_S_MingMah::kSize, 0);
  for (int c = 0; c < 4; ++c) {
    // Only a hand that agrees with what the table shows.
    if (hands[c].size() != d.hand_counts[c] || hands[c].size() > kMaxHandTiles) return;
    for (std::size_t i = 0; i < kMaxHandTiles; ++i) {
      const std::uint8_t t = i < hands[c].size() ? hands[c][i] : kTileNone;
      // The player's own tiles are copied as the table holds them, which keeps their order there.
      shown[c * kMaxHandTiles + i] = c == me ? d.hands[c][i] : t;
    }
    shown[216 + c] = d.hand_counts[c];
  }
  Feed({0, 100, SUB_S_MING_MAH, std::move(shown)});
}

// Starts from an empty table and applies the first `position` steps, so the work grows with the
// position. It leaves playing_ alone and does not refresh the bar; callers do both.
void ReplayScene::Rebuild(std::size_t position) {
  if (view_ == nullptr) return;
  // Quietly: the voices of every step before would all play at once.
  const bool effects = view_->GetState().effects_on;
  view_->SetEffectsOn(false);
  view_->ResetTable();
  // Cleared so that going back to before the recorded showing brings the rebuilt hands back.
  shown_for_real_ = false;
  SetGameStatus(CGameView::kStatusFree);
  for (std::size_t s = 0; s < position && s < starts_.size(); ++s) Apply(s);
  position_ = std::min(position, starts_.size());
  // Puts back the saved value rather than true, so effects that were off stay off.
  view_->SetEffectsOn(effects);
}

void ReplayScene::Feed(const ReplayRound::Message& m) {
  // Frame messages open the base-score choice and such: nothing a replay shows.
  if (m.main != 100) return;
  CMD_Command command;
  command.main_cmd = m.main;
  command.sub_cmd = m.sub;
  // A message without a body is passed as a null pointer with size 0.
  OnEventSocketGameFrame(command, m.bytes.empty() ? nullptr : m.bytes.data(),
                         static_cast<std::uint16_t>(m.bytes.size()));
}

void ReplayScene::Refresh() {
  if (bar_ == nullptr) return;
  // Empty without seeds, "明牌" (hands face up) when they fit the wall, "种子不符" (seeds do not match)
  // otherwise.
  const char* note = !round_.reveal ? "" : face_up_.Valid() ? "明牌" : "种子不符";
  bar_->Show(position_, starts_.size(), playing_, speed_, note);
}
