#include "engine/director/Director.h"

#include "engine/core/Layer.h"
#include "engine/core/TextureCache.h"
#include "engine/director/Backend.h"
#include "engine/render/Renderer.h"
#include "engine/services/Log.h"
#include "engine/ui/SystemMessageBox.h"

namespace eng {

Director& Director::Shared() {
  static Director* d = new Director();  // lives for the process; nodes call it in destructors
  return *d;
}

namespace {
// The director is the nodes' host from the start of the program.
const bool g_host_installed = [] {
  SetHostProvider([]() -> NodeHost& { return Director::Shared(); });
  return true;
}();
}  // namespace

Director::Director() : boxes_(std::make_unique<SystemMessageBox>()) {}
Director::~Director() = default;

SystemMessageBox& Director::MessageBoxes() {
  return *boxes_;
}

void ShowMessageBox(std::string_view text, std::string_view title) {
  ENG_LOGI("message box [%.*s] %.*s", static_cast<int>(title.size()), title.data(),
           static_cast<int>(text.size()), text.data());
  Director::Shared().MessageBoxes().Show(text, title);
}

// ---- scene stack -------------------------------------------------------------
void Director::Request_(Op op, Scene* s) {
  if (ended_) return;
  pending_.push_back({op, Ref<Scene>(s)});
}

void Director::RunWithScene(Scene* scene) {
  if (!scene) return;
  Request_(Op::Run, scene);
}
void Director::PushScene(Scene* scene) {
  if (!scene) return;
  Request_(Op::Push, scene);
}
void Director::PopScene() {
  Request_(Op::Pop, nullptr);
}
void Director::ReplaceScene(Scene* scene) {
  if (!scene) return;
  Request_(Op::Replace, scene);
}
void Director::End() {
  Request_(Op::End, nullptr);
}

Scene* Director::RunningScene() const {
  return stack_.empty() ? nullptr : stack_.back();
}

void Director::EnterTop() {
  if (Scene* s = RunningScene(); s && !s->IsRunning()) s->OnEnter();
}

void Director::ExitTop() {
  if (Scene* s = RunningScene(); s && s->IsRunning()) s->OnExit();
}

void Director::Place(Scene* s) {
  s->Retain();
  stack_.push_back(s);
  EnterTop();
}

void Director::DropTop() {
  if (stack_.empty()) return;
  Scene* old = stack_.back();
  ExitTop();
  old->Cleanup();
  stack_.pop_back();
  old->Release();
}

void Director::ApplyPendingSceneChanges() {
  if (applying_) return;
  applying_ = true;
  // Enter and exit code may ask for more changes; they are carried out in order.
  for (int guard = 0; !pending_.empty() && guard < 1000; ++guard) {
    Request r = std::move(pending_.front());
    pending_.erase(pending_.begin());
    if (ended_) break;
    switch (r.op) {
      case Op::Run:
        if (!stack_.empty()) DropTop();
        Place(r.scene.get());
        break;
      case Op::Push:
        ExitTop();
        Place(r.scene.get());
        break;
      case Op::Replace:
        DropTop();
        Place(r.scene.get());
        break;
      case Op::Pop:
        if (stack_.empty()) break;
        DropTop();
        if (stack_.empty())
          ended_ = true;
        else
          EnterTop();
        break;
      case Op::End:
        while (!stack_.empty()) DropTop();
        ended_ = true;
        break;
    }
  }
  if (ended_) {
    pending_.clear();
    touches_.CancelAll();
  }
  applying_ = false;
}

// ---- frame loop --------------------------------------------------------------
void Director::SetAnimationInterval(double seconds) {
  if (seconds > 0) interval_ = seconds;
}

void Director::RunLater(std::function<void()> fn) {
  if (fn) tasks_.push_back(std::move(fn));
}

void Director::RunTasks() {
  std::vector<std::function<void()>> batch;
  batch.swap(tasks_);
  for (auto& fn : batch) fn();
}

void Director::RunFrame(float dt) {
  if (ended_) return;
  RunTasks();  // posted by input callbacks since the last frame
  ApplyPendingSceneChanges();
  actions_.Update(dt);
  scheduler_.Update(dt);
  RunTasks();
  ApplyPendingSceneChanges();
  if (backend_ && backend_->DrawsEveryFrame()) {
    Render();
    backend_->Present();
  }
  ReleasePool::Drain();
  ++frames_;
  total_time_ += dt;
}

Renderer* Director::GetRenderer() const {
  return backend_ ? backend_->GetRenderer() : nullptr;
}

void Director::Render() {
  Renderer* r = GetRenderer();
  if (!r) return;
  r->Begin({0, 0, 0, 255});
  if (Scene* s = RunningScene()) s->VisitTree(*r);
  boxes_->Draw(*r);
}

// ---- window --------------------------------------------------------------------
void Director::SetBackend(Backend* backend) {
  backend_ = backend;
  text_input_.SetBackend(backend);
  TextureCache::Shared().SetRenderer(backend ? backend->GetRenderer() : nullptr);
}

Size Director::WinSizeInPixels() const {
  return backend_ ? backend_->PixelSize() : Size(960, 640);
}

Size Director::WinSize() const {
  Size px = WinSizeInPixels();
  float k = backend_ ? backend_->PixelsPerPoint() : 1.0f;
  return {px.width / k, px.height / k};
}

void Director::OnWindowResized() {
  // The backend keeps its renderer's target; layouts already built stay as they are.
}

void Director::OnRendererReset() {
  ENG_LOGI("renderer reset: reloading textures");
  TextureCache::Shared().ReloadAll();
}

// ---- input -----------------------------------------------------------------------
void Director::DispatchTouch(TouchPhase phase, int id, Vec2 at) {
  if (phase == TouchPhase::Began) {
    // A finger that never reported its end: its claimers hear it was cancelled.
    if (live_touches_.count(id))
      DispatchTouch(TouchPhase::Cancelled, id, live_touches_[id].Location());
    live_touches_[id] = Touch(id, at);
    Touch* t = &live_touches_[id];
    if (boxes_->IsShowing()) {
      box_touches_[id] = true;
      boxes_->TouchBegan(t);
      return;
    }
    box_touches_.erase(id);
    touches_.Began(t);
    return;
  }
  auto it = live_touches_.find(id);
  if (it == live_touches_.end()) return;
  Touch* t = &it->second;
  if (t->Location() != at) t->MoveTo(at);
  bool to_box = box_touches_.count(id) != 0;
  switch (phase) {
    case TouchPhase::Moved:
      if (!to_box) touches_.Moved(t);
      return;
    case TouchPhase::Ended:
      if (to_box)
        boxes_->TouchEnded(t);
      else
        touches_.Ended(t);
      break;
    case TouchPhase::Cancelled:
      if (!to_box) touches_.Cancelled(t);
      break;
    case TouchPhase::Began:
      break;
  }
  box_touches_.erase(id);
  live_touches_.erase(id);
}

bool Director::DispatchBackKey() {
  if (boxes_->IsShowing()) {
    boxes_->Dismiss();
    return true;
  }
  return back_keys_.Dispatch();
}

void Director::Reset() {
  pending_.clear();
  tasks_.clear();
  while (!stack_.empty()) DropTop();
  if (TextInputClient* c = text_input_.Focus()) text_input_.Detach(c);
  actions_.Clear();
  scheduler_.Clear();
  touches_.Clear();
  back_keys_.Clear();
  boxes_->Clear();
  boxes_->ClearHistory();
  live_touches_.clear();
  box_touches_.clear();
  for (int i = 0; i < 8 && ReleasePool::Pending() > 0; ++i) ReleasePool::Drain();
  ended_ = false;
  animating_ = true;
  interval_ = 1.0 / 60.0;
  frames_ = 0;
  total_time_ = 0;
}

}  // namespace eng
