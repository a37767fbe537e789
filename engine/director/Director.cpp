/*
 * Runs the frame loop and owns the scene stack. Scene changes are queued as requests, which
 * RunFrame carries out before and after it updates actions and timers. A frame is then drawn only
 * if a dry run of its draw calls gives another fingerprint than the last one, or a redraw was
 * asked for. Input goes to a showing message box first, otherwise to the touch handlers, the
 * back-key handlers, the focused text field or the focus ring. Once ended, the director ignores
 * frames and scene requests until Reset.
 */
#include "engine/director/Director.h"

#include <algorithm>
#include <chrono>

#include "engine/core/Layer.h"
#include "engine/core/TextureCache.h"
#include "engine/director/Backend.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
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
  // Only the function is stored during static initialisation; the director itself is made on first
  // use.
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
  // The Ref keeps the scene alive until the request is carried out, even if the caller lets go of
  // it.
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
  // The stack's own reference, given back in DropTop; the one in the request ends with the
  // request.
  s->Retain();
  stack_.push_back(s);
  EnterTop();
}

void Director::DropTop() {
  if (stack_.empty()) return;
  Scene* old = stack_.back();
  // The scene is still on the stack while it exits and cleans up, so RunningScene() returns it to
  // that code. Release comes last because it may destroy the scene.
  ExitTop();
  old->Cleanup();
  stack_.pop_back();
  old->Release();
}

void Director::ApplyPendingSceneChanges() {
  // A nested call from enter or exit code returns here; the outer loop picks up whatever that code
  // queued. The loop handles at most 1000 requests per call, so scenes that keep replacing each
  // other cannot hang the frame.
  if (applying_) return;
  applying_ = true;
  // Enter and exit code may ask for more changes; they are carried out in order.
  for (int guard = 0; !pending_.empty() && guard < 1000; ++guard) {
    // Taken out of the queue before it is acted on, since enter and exit code may append to
    // pending_ and move its elements.
    Request r = std::move(pending_.front());
    pending_.erase(pending_.begin());
    if (ended_) break;
    switch (r.op) {
      case Op::Run:
        if (!stack_.empty()) DropTop();
        Place(r.scene.get());
        break;
      case Op::Push:
        // The covered scene stays on the stack without Cleanup, so its timers and actions are only
        // paused and resume when a Pop uncovers it.
        ExitTop();
        Place(r.scene.get());
        break;
      case Op::Replace:
        DropTop();
        Place(r.scene.get());
        break;
      case Op::Pop:
        if (stack_.empty()) break;
        // With scenes A and B on the stack, one Pop drops B and enters A again; a second drops A
        // and ends the director.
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
  // A control of a scene that left the screen loses the focus (and is no longer held).
  focus_.Focused(RunningScene());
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
  // Tasks posted by a running task land in the emptied list and wait for the next RunTasks, so a
  // task that posts itself again does not loop here.
  batch.swap(tasks_);
  for (auto& fn : batch) fn();
}

void Director::RunFrame(float dt) {
  if (ended_) return;
  const auto start = std::chrono::steady_clock::now();
  RunTasks();  // posted by input callbacks since the last frame
  ApplyPendingSceneChanges();
  actions_.Update(dt);
  scheduler_.Update(dt);
  // A second pass, so that what actions and timers have just posted or requested shows in this
  // frame's picture.
  RunTasks();
  ApplyPendingSceneChanges();
  // FrameChanged comes last in the condition because it records the new fingerprint and clears
  // redraw_; a true result has to be followed by drawing.
  if (backend_ && backend_->DrawsEveryFrame() && FrameChanged()) {
    Render();
    backend_->Present();
    ++presented_;
  }
  ReleasePool::Drain();
  ++frames_;
  total_time_ += dt;
  longest_frame_ = std::max(
      longest_frame_,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

Renderer* Director::GetRenderer() const {
  return backend_ ? backend_->GetRenderer() : nullptr;
}

namespace {
// Draws nothing: folds every call of a frame into one number. Two frames with the same
// number draw the same pixels (textures are told apart by their serial).
class FrameFingerprint : public Renderer {
 public:
  explicit FrameFingerprint(Renderer& real) : real_(real) {}
  uint64_t Value() const { return h_; }
  // Measurements come from the real renderer, so nodes compute the same transforms here as in the
  // real drawing.
  float PixelsPerPoint() const override { return real_.PixelsPerPoint(); }
  Size PixelSize() const override { return real_.PixelSize(); }
  void Begin(Color4 clear) override { Add(&clear, sizeof clear); }
  using Renderer::DrawTexture;
  void DrawTexture(const Texture& tex, const Rect& src, const Affine& to_world, Size size,
                   Color3 tint, uint8_t alpha, bool flip_x, bool flip_y) override {
    const uint64_t serial = tex.Serial();
    const void* image = tex.Image();
    // The tag keeps different kinds of call apart. The flips share one byte: flip_y alone gives 0
    // | (1 << 1) = 2, both give 3.
    const uint8_t tag = 1, flips = static_cast<uint8_t>(flip_x | (flip_y << 1));
    Add(&tag, 1);
    Add(&serial, sizeof serial);
    Add(&image, sizeof image);
    Add(&src, sizeof src);
    Add(&to_world, sizeof to_world);
    Add(&size, sizeof size);
    Add(&tint, sizeof tint);
    Add(&alpha, 1);
    Add(&flips, 1);
  }
  void FillRect(const Affine& to_world, Size size, Color4 color) override {
    const uint8_t tag = 2;
    Add(&tag, 1);
    Add(&to_world, sizeof to_world);
    Add(&size, sizeof size);
    Add(&color, sizeof color);
  }
  void PushClip(const Rect& frame_pixels) override {
    const uint8_t tag = 3;
    Add(&tag, 1);
    Add(&frame_pixels, sizeof frame_pixels);
  }
  void PopClip() override {
    const uint8_t tag = 4;
    Add(&tag, 1);
  }
  uint64_t DrawCalls() const override { return 0; }
  bool IsOpaque(const Texture& tex) const override { return real_.IsOpaque(tex); }
  // Pictures, fonts and text requested during the dry run are made by the real renderer, so the
  // objects are usable when the frame is drawn.
  std::unique_ptr<TextureImage> LoadPicture(const std::string& path) override {
    return real_.LoadPicture(path);
  }
  std::unique_ptr<Font> OpenFont(const std::string& path, int size, int index) override {
    return real_.OpenFont(path, size, index);
  }
  std::unique_ptr<TextureImage> RenderText(const Font& font, std::string_view text, Size box,
                                           HAlign h, VAlign v) override {
    return real_.RenderText(font, text, box, h, v);
  }

 private:
  // Hashes raw bytes in order, so the same calls in another order give another number. Values that
  // compare equal but differ in bytes, such as 0.0 and -0.0, count as a change and merely cost a
  // redraw.
  void Add(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 1099511628211ull;  // FNV-1a
  }
  Renderer& real_;
  uint64_t h_ = 14695981039346656037ull;
};
}  // namespace

bool Director::FrameChanged() {
  Renderer* r = GetRenderer();
  if (!r) return true;
  FrameFingerprint f(*r);
  f.Begin({0, 0, 0, 255});
  // Visit walks the whole tree, unlike VisitTree in Render, so a change beneath a covering picture
  // also leads to a redraw. What is drawn here must otherwise match Render, or a visible change
  // could go unnoticed.
  if (Scene* s = RunningScene()) s->Visit(f, Affine{}, 255);
  focus_.DrawRing(f, RunningScene(), back_keys_);
  boxes_->Draw(f);
  const bool changed = redraw_ || f.Value() != last_frame_;
  last_frame_ = f.Value();
  redraw_ = false;
  return changed;
}

void Director::Render() {
  Renderer* r = GetRenderer();
  if (!r) return;
  r->Begin({0, 0, 0, 255});
  if (Scene* s = RunningScene()) s->VisitTree(*r);
  focus_.DrawRing(*r, RunningScene(), back_keys_);
  boxes_->Draw(*r);
}

// ---- window --------------------------------------------------------------------
void Director::SetBackend(Backend* backend) {
  backend_ = backend;
  text_input_.SetBackend(backend);
  // A null backend leaves the cache without a renderer and frees the textures' pixels, so detach
  // while the old renderer still exists.
  TextureCache::Shared().SetRenderer(backend ? backend->GetRenderer() : nullptr);
}

Size Director::WinSizeInPixels() const {
  return backend_ ? backend_->PixelSize() : Size(960, 640);
}

Size Director::WinSize() const {
  Size px = WinSizeInPixels();
  float k = backend_ ? backend_->PixelsPerPoint() : 1.0f;
  // For example, 1920 x 1280 pixels at 2 pixels per point make 960 x 640 points.
  return {px.width / k, px.height / k};
}

void Director::OnWindowResized() {
  // The backend keeps its renderer's target; layouts already built stay as they are.
  RequestRedraw();
}

void Director::OnRendererReset() {
  ENG_LOGI("renderer reset: reloading textures");
  TextureCache::Shared().ReloadAll();
  RequestRedraw();
}

// ---- input -----------------------------------------------------------------------
void Director::DispatchTouch(TouchPhase phase, int id, Vec2 at) {
  if (phase == TouchPhase::Began) {
    SetKeyboardInUse(false);
    // A finger that never reported its end: its claimers hear it was cancelled.
    if (live_touches_.count(id))
      DispatchTouch(TouchPhase::Cancelled, id, live_touches_[id].Location());
    live_touches_[id] = Touch(id, at);
    Touch* t = &live_touches_[id];
    if (boxes_->IsShowing()) {
      // Whoever got the beginning of a touch gets the rest: if the box closes meanwhile, the end
      // of this touch still does not reach the nodes below.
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
  // An end at the last known spot must not wipe the movement: after a move from x = 10 to x = 14,
  // Delta() stays 4 instead of becoming 0.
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
  // Erased only after the handlers have run, because t points into this entry.
  live_touches_.erase(id);
}

bool Director::DispatchBackKey() {
  if (boxes_->IsShowing()) {
    boxes_->Dismiss();
    return true;
  }
  return back_keys_.Dispatch();
}

bool Director::DispatchKey(const KeyPress& key) {
  SetKeyboardInUse(true);
  if (boxes_->IsShowing()) {
    // While a box shows, other keys are swallowed too, so nothing behind it reacts.
    if (key.code == kKeyReturn || key.code == kKeySpace || key.code == kKeyEscape)
      boxes_->Dismiss();
    return true;
  }
  // Checked before the text focus, so Escape acts as the back key even while a field is being
  // edited.
  if (key.code == kKeyEscape) return DispatchBackKey();
  if (text_input_.Focus() != nullptr) {
    switch (key.code) {
      case kKeyBackspace:
        text_input_.Backspace();
        return true;
      case kKeyReturn:
        text_input_.Return();
        return true;
      case kKeyTab:
        // Tab leaves the switch and reaches the focus code below, so the keyboard can move on from
        // a text field.
        break;
      default:
        return false;  // typing arrives as text
    }
  }
  return focus_.Dispatch(key, RunningScene(), back_keys_);
}

void Director::Reset() {
  pending_.clear();
  redraw_ = true;
  // Deferred work (deletions above all) is done, not dropped: nothing it owns may leak.
  while (!tasks_.empty()) RunTasks();
  while (!stack_.empty()) DropTop();
  if (TextInputClient* c = text_input_.Focus()) text_input_.Detach(c);
  // Emptied only after the scenes are gone, because their exit code still unregisters handlers and
  // stops timers and actions through these objects.
  actions_.Clear();
  scheduler_.Clear();
  touches_.Clear();
  back_keys_.Clear();
  focus_.Clear();
  SetKeyboardInUse(false);
  boxes_->Clear();
  boxes_->ClearHistory();
  live_touches_.clear();
  box_touches_.clear();
  // Objects freed here may defer deletions of their own: those are done too.
  for (int i = 0; i < 8 && (ReleasePool::Pending() > 0 || !tasks_.empty()); ++i) {
    // Draining may post tasks and tasks may fill the pool again, hence the rounds; the limit of 8
    // stops two that keep feeding each other.
    ReleasePool::Drain();
    RunTasks();
  }
  // From here on frames run and scene requests are accepted again, even after an End.
  ended_ = false;
  animating_ = true;
  interval_ = 1.0 / 60.0;
  frames_ = 0;
  total_time_ = 0;
}

}  // namespace eng
