#pragma once
// ReplayScene: the replay viewer. A room without a server: it seats the round's four
// players, makes the same table view (CGameView) as a live table and hands it the recorded
// server messages one step at a time. It sends nothing and decides nothing: the view runs
// in replay mode (no clock runs out) and a bar above it swallows every touch but its own.
//
//   eng::Director::Shared().PushScene(ReplayScene::scene(round));
//
// When the round's seeds were revealed (and fit its wall), every hand is shown face up, as
// the rebuilt wall tells it (ReplayFaceUp); otherwise the player's own view.
//
// Back is a rebuild: the table is reset and every step before the previous one is applied
// again, silently. Playing applies one step every kSecondsPerStep / speed seconds.
// Its keys are the replay rows of the one key table (Classes/ui/KeyBindings.h); Escape
// (the back key) leaves.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/room/RoomSession.h"
#include "Classes/table/ReplayFaceUp.h"
#include "Classes/table/ReplayRound.h"
#include "engine/core/Layer.h"
#include "engine/input/Focus.h"

class CGameView;
class ReplayControlBar;

class ReplayScene : public eng::Layer, public CRoomSession, public eng::KeyListener {
 public:
  ENG_CREATABLE;
  static constexpr float kSecondsPerStep = 1.0f;

  // A scene holding a new viewer; null when the round cannot be shown.
  static eng::Scene* scene(ReplayRound round);
  static ReplayScene* create(ReplayRound round);

  // ---- controls (keys, the bar, tests) --------------------------------------------------
  void TogglePlay();
  void StepForward();
  void StepBack();
  void SpeedUp();    // x1 -> x2 -> x4
  void SpeedDown();  // x4 -> x2 -> x1
  // Pops this scene, or ends the program when it is the only one (mahjong --replay).
  void Leave();

  // ---- state (tests) ---------------------------------------------------------------------
  // Steps applied so far, 0..StepCount().
  std::size_t Position() const { return position_; }
  std::size_t StepCount() const { return starts_.size(); }
  bool Playing() const { return playing_; }
  int Speed() const { return speed_; }
  // The view, once it has loaded (null before).
  CGameView* View() const;
  const ReplayRound& Round() const { return round_; }
  // Whether every hand is shown face up (the round's seeds were revealed and fit it).
  bool FaceUp() const { return face_up_.Valid(); }
  ReplayControlBar* Bar() const { return bar_; }

  bool OnKeyPressed(const eng::KeyPress& key) override;

 protected:
  ReplayScene() = default;
  ~ReplayScene() override;
  bool init(ReplayRound round);

  // What a room needs from the engine: a replay has no server, so no loop or heartbeat.
  void ShowMessage(const std::string& utf8_text) override;
  void PopRoomScene() override {}
  void ScheduleLoop(bool) override {}
  void ScheduleHeartbeat(float) override {}
  void UnscheduleHeartbeat() override {}
  CGameFrame* CreateGameView() override { return nullptr; }
  void DestroyGameView(CGameFrame*) override {}

 private:
  void Tick(float dt);
  void WaitForView(float dt);
  void Apply(std::size_t step);
  void Rebuild(std::size_t position);
  void Feed(const ReplayRound::Message& m);
  // Shows every hand as it stood after message `last`, when the seeds tell it.
  void ShowFaceUp(std::size_t last);
  void Refresh();

  ReplayRound round_;
  ReplayFaceUp face_up_;
  std::vector<std::size_t> starts_;
  CGameView* view_ = nullptr;
  bool view_ready_ = false;
  bool shown_for_real_ = false;  // the recorded shown hands were fed
  ReplayControlBar* bar_ = nullptr;
  std::size_t position_ = 0;
  bool playing_ = false;
  int speed_ = 1;
  float wait_ = 0;
};

