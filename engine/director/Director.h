#pragma once
// The director: the scene stack, the frame loop and the dispatchers. One per
// process, main thread only.
//
// Scene changes (run, push, pop, replace, end) are requests carried out at a fixed
// point of the frame (before and after the timers), never inside the caller, so a
// scene may pop itself from inside any of its callbacks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/ActionManager.h"
#include "engine/core/NodeHost.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Touch.h"
#include "engine/input/Focus.h"
#include "engine/input/Keys.h"
#include "engine/input/TextInput.h"
#include "engine/input/TouchDispatcher.h"

namespace eng {

class Backend;
class Renderer;
class Scene;
class SystemMessageBox;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class Director : public NodeHost {
 public:
  static Director& Shared();

  // ---- scene stack -------------------------------------------------------------
  // The first scene (or, when one runs already, the same as Replace).
  void RunWithScene(Scene* scene);
  // The covered scene gets exit, the new one enter.
  void PushScene(Scene* scene);
  // The popped scene gets exit and is released; the one below gets enter. Popping
  // the last scene ends the director.
  void PopScene();
  void ReplaceScene(Scene* scene);
  // Exits and releases every scene; the frame loop then stops for good.
  void End();
  bool HasEnded() const { return ended_; }
  // The scene on top (after the requests carried out so far).
  Scene* RunningScene() const;
  std::size_t SceneCount() const { return stack_.size(); }
  // Carries out the pending scene requests now (the frame loop does it by itself).
  void ApplyPendingSceneChanges();

  // ---- frame loop ------------------------------------------------------------------
  // Seconds between frames (default 1/60).
  void SetAnimationInterval(double seconds);
  double AnimationInterval() const { return interval_; }
  // Stop/start the frame loop (background/foreground). While stopped no frame runs.
  void StopAnimation() { animating_ = false; }
  void StartAnimation() { animating_ = true; }
  bool IsAnimating() const { return animating_; }
  void SetDisplayStats(bool on) { display_stats_ = on; }
  bool DisplaysStats() const { return display_stats_; }
  // One frame: scene requests, timers and actions, scene requests, then drawing when
  // the backend draws every frame, then the release pool. dt in seconds.
  void RunFrame(float dt);
  // Draws the running scene and the system message box into the backend's renderer.
  void Render();
  // Runs `fn` at the next fixed point of the frame loop (after the current
  // callback has returned): for work that must not happen inside a dispatch, such
  // as freeing the object whose callback is running. Tasks posted by a task wait
  // for the next point.
  void RunLater(std::function<void()> fn);
  uint64_t FrameCount() const { return frames_; }
  double TotalTime() const { return total_time_; }
  // Real seconds the longest frame took since the last reset: a frame's own work (timers,
  // the sockets they poll, drawing) must never stall the window.
  double LongestFrameSeconds() const { return longest_frame_; }
  void ResetLongestFrame() { longest_frame_ = 0; }

  // ---- window --------------------------------------------------------------------------
  void SetBackend(Backend* backend);
  Backend* GetBackend() const { return backend_; }
  // The backend's renderer (null without a backend).
  Renderer* GetRenderer() const;
  // In points (equal to pixels on the desktop).
  Size WinSize() const override;
  Size WinSizeInPixels() const;
  // The backend reports a new drawable size; already built layouts stay as they are.
  void OnWindowResized();
  // The next frame draws and presents even when nothing in it changed (the window was
  // exposed or its pixels lost).
  void RequestRedraw() { redraw_ = true; }
  // Frames a window backend drew and presented (frames looking like the last are not).
  uint64_t FramesPresented() const { return presented_; }
  // The renderer lost its textures (device reset): reload them.
  void OnRendererReset();

  // ---- input ---------------------------------------------------------------------------
  // From the backends and the harness; `at` in window points.
  void DispatchTouch(TouchPhase phase, int id, Vec2 at);
  // true when someone took it.
  bool DispatchBackKey();
  // A key press (see input/Focus.h): the message box takes every key (Enter, Space and
  // Escape close it); Escape is the back key; while a text input has the focus it gets
  // Backspace and Enter and the rest of the typing comes as text; else the focus and the
  // key listeners of the topmost shown popup. Starts the keyboard-in-use mode that the
  // next touch ends.
  bool DispatchKey(const KeyPress& key);
  FocusManager& Focus() { return focus_; }
  Scheduler& GetScheduler() { return scheduler_; }
  ActionManager& GetActionManager() { return actions_; }
  TouchDispatcher& Touches() { return touches_; }
  BackKeyDispatcher& BackKeys() { return back_keys_; }
  TextInput& GetTextInput() { return text_input_; }
  SystemMessageBox& MessageBoxes();

  // ---- what nodes need (NodeHost) ------------------------------------------------
  Scheduler& Timers() override { return scheduler_; }
  void AddAction(Action* action, Node* target, bool paused) override {
    actions_.Add(action, target, paused);
  }
  void RemoveAction(Action* action) override { actions_.Remove(action); }
  void RemoveActions(Node* target) override { actions_.RemoveAll(target); }
  void RemoveActionByTag(int tag, Node* target) override { actions_.RemoveByTag(tag, target); }
  Action* ActionByTag(int tag, const Node* target) override {
    return actions_.GetByTag(tag, target);
  }
  std::size_t ActionCount(const Node* target) override { return actions_.Count(target); }
  void PauseActions(Node* target) override { actions_.Pause(target); }
  void ResumeActions(Node* target) override { actions_.Resume(target); }
  void AddTouchHandler(Node* node, int priority, bool swallow) override {
    touches_.Add(node, priority, swallow);
  }
  void RemoveTouchHandler(Node* node) override { touches_.Remove(node); }
  void AddBackKeyHandler(Node* node) override { back_keys_.Add(node); }
  void RemoveBackKeyHandler(Node* node) override { back_keys_.Remove(node); }
  TextInput& Text() override { return text_input_; }

  // Runs the deferred tasks, then drops every scene, timer, action, handler and message
  // box (tests, shutdown).
  void Reset();

 private:
  Director();
  ~Director() override;
  enum class Op { Run, Push, Pop, Replace, End };
  struct Request {
    Op op;
    Ref<Scene> scene;
  };
  void Request_(Op op, Scene* s);
  void EnterTop();
  void Place(Scene* s);
  void DropTop();
  void ExitTop();

  std::vector<Scene*> stack_;  // retained
  std::vector<Request> pending_;
  std::vector<std::function<void()>> tasks_;
  void RunTasks();
  bool applying_ = false;
  bool ended_ = false;
  // Whether this frame differs from the last one presented.
  bool FrameChanged();
  bool redraw_ = true;
  uint64_t last_frame_ = 0, presented_ = 0;
  double interval_ = 1.0 / 60.0;
  bool animating_ = true;
  bool display_stats_ = false;
  uint64_t frames_ = 0;
  double longest_frame_ = 0;
  double total_time_ = 0;
  Backend* backend_ = nullptr;
  Scheduler scheduler_;
  ActionManager actions_;
  TouchDispatcher touches_;
  BackKeyDispatcher back_keys_;
  const void* key_owner_ = nullptr;
  std::function<bool(int)> key_handler_;
  TextInput text_input_;
  FocusManager focus_;
  std::map<int, Touch> live_touches_;
  std::map<int, bool> box_touches_;  // touch ids begun while a system box was up
  std::unique_ptr<SystemMessageBox> boxes_;
};

// The system message box (see SystemMessageBox.h): queued, drawn above every scene.
void ShowMessageBox(std::string_view text, std::string_view title);

}  // namespace eng
