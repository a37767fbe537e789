/*
 * Puts the process-wide director, settings, audio and asset directory into a private test setup,
 * then plays the part of the window by handing in touches, keys and frames. The constructor
 * installs this harness's backend and the destructor takes it out again. Key, text and tap helpers
 * send their event through the director and then call Step, so a running loop has handled it when
 * they return. The bare TouchDown, TouchMove, TouchUp and TouchCancel step nothing.
 */
#include "engine/testing/Harness.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/core/Assets.h"
#include "engine/core/Fonts.h"
#include "engine/core/Layer.h"
#include "engine/core/TextureCache.h"
#include "engine/director/Application.h"
#include "engine/services/Settings.h"
#include "engine/ui/TextBox.h"

namespace eng::testing {
namespace {
// mkdtemp rewrites the X's in place, so the template needs a writable buffer with its own
// terminator. Returns an empty string when no directory could be made.
std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/mjtest-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return {};
  return buf.data();
}
}  // namespace

// Members are built in declaration order, options_ first, so the backend's size comes from the
// stored options and not from the moved-from parameter.
Harness::Harness(HarnessOptions options)
    : options_(std::move(options)),
      temp_dir_(MakeTempDir()),
      backend_(options_.width, options_.height) {
  Director& d = Director::Shared();
  d.Reset();
  d.SetBackend(&backend_);
  old_asset_dir_ = Assets::Directory();
  if (!options_.asset_dir.empty()) Assets::SetDirectory(options_.asset_dir);
  // Tests run in parallel: each gets a settings file of its own.
  Settings::Shared().Open(temp_dir_ + "/settings.json");
  Audio::Shared().SetPathResolver([](std::string_view name) { return Assets::Resolve(name); });
  Audio::Shared().Open();
  Audio::Shared().ClearHistory();
}

Harness::~Harness() {
  Director& d = Director::Shared();
  d.Reset();
  // backend_ is destroyed right after this body, so the director must not keep a pointer to it.
  d.SetBackend(nullptr);
  TextureCache::Shared().Clear();
  Fonts::Clear();
  Audio::Shared().End();
  Audio::Shared().ClearHistory();
  Assets::SetDirectory(old_asset_dir_);
  if (!temp_dir_.empty() && !std::getenv("MJ_KEEP_TEMP")) {
    std::error_code ec;
    std::filesystem::remove_all(temp_dir_, ec);
  }
}

void Harness::Run(Scene* scene) {
  Director::Shared().RunWithScene(scene);
  Step();
}

bool Harness::Launch(Application& app) {
  if (!app.OnLaunched()) return false;
  Step();
  return true;
}

void Harness::SendToBackground(Application& app) {
  app.OnBackground();
  Step();
}

void Harness::BringToForeground(Application& app) {
  app.OnForeground();
  Step();
}

void Harness::Step(int frames) {
  Director& d = Director::Shared();
  for (int i = 0; i < frames; ++i) {
    // Checked again before each frame, since a frame may itself stop or end the loop.
    if (!d.IsAnimating() || d.HasEnded()) {
      // Nothing runs while the loop is stopped; the release pool still drains.
      ReleasePool::Drain();
      continue;
    }
    d.RunFrame(static_cast<float>(d.AnimationInterval()));
  }
}

void Harness::Advance(double seconds) {
  double interval = Director::Shared().AnimationInterval();
  // Rounds up to whole frames: at an interval of 0.1, 0.25 seconds gives 3. The small subtraction
  // keeps a quotient such as 5.0000000001 at 5.
  Step(static_cast<int>(std::ceil(seconds / interval - 1e-6)));
}

void Harness::TouchDown(Vec2 at, int id) {
  Director::Shared().DispatchTouch(TouchPhase::Began, id, at);
}
void Harness::TouchMove(Vec2 at, int id) {
  Director::Shared().DispatchTouch(TouchPhase::Moved, id, at);
}
void Harness::TouchUp(Vec2 at, int id) {
  Director::Shared().DispatchTouch(TouchPhase::Ended, id, at);
}
void Harness::TouchCancel(int id) {
  Director::Shared().DispatchTouch(TouchPhase::Cancelled, id, {});
}

void Harness::Tap(Vec2 at) {
  TouchDown(at);
  Step();
  TouchUp(at);
  Step();
}

// The last step has t = 1, so the finger lifts where it last moved: x 0 to 80 in 8 steps visits
// 10, 20 and so on up to 80. Raising steps to 1 avoids dividing by zero.
void Harness::Drag(Vec2 from, Vec2 to, int steps) {
  if (steps < 1) steps = 1;
  TouchDown(from);
  Step();
  for (int i = 1; i <= steps; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(steps);
    TouchMove(from + (to - from) * t);
    Step();
  }
  TouchUp(to);
  Step();
}

// Each axis scales by itself: in a 1920x1280 window with a 960x640 design, (480, 300) becomes
// (960, 600).
Vec2 Harness::Design(Vec2 p) const {
  Size win = Director::Shared().WinSize();
  return {p.x * win.width / options_.design.width, p.y * win.height / options_.design.height};
}

void Harness::TapNode(const Node* node) {
  if (!node) return;
  Rect r = node->WorldBoundingBox();
  Tap({r.MidX(), r.MidY()});
}

bool Harness::PressBack() {
  bool taken = Director::Shared().DispatchBackKey();
  Step();
  return taken;
}

bool Harness::PressKey(int code, bool shift) {
  bool taken = Director::Shared().DispatchKey({code, shift, false});
  Step();
  return taken;
}

Node* Harness::Focused() const {
  Director& d = Director::Shared();
  return d.Focus().Current(d.RunningScene(), d.BackKeys());
}

bool Harness::TabTo(const Node* node) {
  if (node == nullptr) return false;
  Director& d = Director::Shared();
  const std::size_t n =
      FocusManager::Controls(FocusManager::Scope(d.RunningScene(), d.BackKeys())).size();
  // A node already focused gets no Tab. With 3 controls this makes at most 4 presses, and the
  // return after the loop checks the last one.
  for (std::size_t i = 0; i <= n; ++i) {
    if (Focused() == node) return true;
    PressTab();
  }
  return Focused() == node;
}

void Harness::Type(std::string_view utf8) {
  Director::Shared().GetTextInput().Insert(utf8);
  Step();
}
void Harness::PressReturn() {
  Director::Shared().GetTextInput().Return();
  Step();
}
void Harness::PressBackspace() {
  Director::Shared().GetTextInput().Backspace();
  Step();
}
void Harness::Compose(std::string_view utf8) {
  Director::Shared().GetTextInput().Compose(utf8);
  Step();
}

bool Harness::TypeInto(TextBox* box, std::string_view utf8) {
  if (!box) return false;
  TapNode(box);
  if (!box->IsEditing()) return false;
  Type(utf8);
  return true;
}

const std::vector<MessageBoxRecord>& Harness::MessageBoxes() const {
  return Director::Shared().MessageBoxes().History();
}

const MessageBoxRecord* Harness::CurrentMessageBox() const {
  return Director::Shared().MessageBoxes().Current();
}

bool Harness::DismissMessageBox() {
  SystemMessageBox& b = Director::Shared().MessageBoxes();
  if (!b.IsShowing()) return false;
  Rect r = b.OkButtonRect();
  Tap({r.MidX(), r.MidY()});
  return true;
}

Node* Harness::Find(std::string_view path) const {
  // An empty path gives the scene itself. For "10/3/2" the first round takes "10" and leaves
  // "3/2"; a trailing slash is ignored, but an empty part before a slash or one that is not wholly
  // a number gives null.
  Node* n = Director::Shared().RunningScene();
  while (n && !path.empty()) {
    std::size_t slash = path.find('/');
    std::string part(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    char* end = nullptr;
    long tag = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end) return nullptr;
    n = n->GetChildByTag(static_cast<int>(tag));
  }
  return n;
}

namespace {
Node* FindNamed(Node* n, std::string_view name) {
  if (!n) return nullptr;
  // The node is tested before its children, so of several with one name the first in that order
  // wins.
  if (n->Name() == name) return n;
  for (Node* c : n->Children())
    if (Node* f = FindNamed(c, name)) return f;
  return nullptr;
}
}  // namespace

Node* Harness::FindByName(std::string_view name) const {
  return FindNamed(Director::Shared().RunningScene(), name);
}

}  // namespace eng::testing
