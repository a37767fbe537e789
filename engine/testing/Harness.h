#pragma once
// Drives the real frame loop headlessly for tests: virtual time frame by frame,
// touches and drags at window or design points, the back key, typing into the
// focused text box, the system message boxes and sounds seen, nodes by tag path,
// screenshots. One harness at a time (the director is process-wide).
//
//   eng::testing::Harness h;                 // 960x640, own temp dir and settings file
//   h.Run(MyScene::Create());                // runs it and steps one frame
//   h.TapDesign({480, 300});                 // a design point of the 960x640 frame
//   h.Advance(0.5);                          // half a second of frames
//   EXPECT_EQ(h.MessageBoxes().back().text, "...");
#include <string>
#include <string_view>
#include <vector>

#include "engine/backend/sdl/HeadlessBackend.h"
#include "engine/director/Director.h"
#include "engine/services/Audio.h"
#include "engine/ui/SystemMessageBox.h"

namespace eng {
class Application;
class Node;
class Scene;
class TextBox;
}  // namespace eng

namespace eng::testing {

struct HarnessOptions {
  int width = 960, height = 640;
  // Empty: keep the current asset directory.
  std::string asset_dir{};
  // The frame the *Design helpers use.
  Size design{960, 640};
};

class Harness {
 public:
  explicit Harness(HarnessOptions options = {});
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  HeadlessBackend& Backend() { return backend_; }
  Director& GetDirector() { return Director::Shared(); }
  // A directory of this harness's own, removed with it (kept if MJ_KEEP_TEMP is set).
  const std::string& TempDir() const { return temp_dir_; }

  // ---- time ---------------------------------------------------------------------
  void Run(Scene* scene);
  // Calls OnLaunched and steps one frame; false if the launch failed.
  bool Launch(Application& app);
  // Frames of one animation interval each (none while the loop is stopped).
  void Step(int frames = 1);
  // Enough frames to cover `seconds`.
  void Advance(double seconds);
  double Now() const { return Director::Shared().TotalTime(); }
  // What the window does on minimise and restore, then one frame.
  void SendToBackground(Application& app);
  void BringToForeground(Application& app);
  // A new window size (a new renderer: textures are made again).
  void Resize(int width, int height) { backend_.Resize(width, height); }

  // ---- input (window points, y up) ----------------------------------------------
  void TouchDown(Vec2 at, int id = 0);
  void TouchMove(Vec2 at, int id = 0);
  void TouchUp(Vec2 at, int id = 0);
  void TouchCancel(int id = 0);
  // Down and up at one place, with a frame in between.
  void Tap(Vec2 at);
  // Down, `steps` moves on the straight line, up; a frame after each.
  void Drag(Vec2 from, Vec2 to, int steps = 8);
  Vec2 Design(Vec2 design_point) const;
  void TapDesign(Vec2 p) { Tap(Design(p)); }
  void DragDesign(Vec2 from, Vec2 to, int steps = 8) { Drag(Design(from), Design(to), steps); }
  // Taps the centre of the node's rectangle on screen.
  void TapNode(const Node* node);
  bool PressBack();
  // A key press as the window gives it (see Director::DispatchKey), then one frame; true
  // when someone took it. Letters and digits by their lower-case character.
  bool PressKey(int code, bool shift = false);
  bool PressTab(bool shift = false) { return PressKey(kKeyTab, shift); }
  bool PressEnter() { return PressKey(kKeyReturn); }
  // Tab until `node` has the focus (at most one round of the controls); false if it never
  // does.
  bool TabTo(const Node* node);
  Node* Focused() const;
  // Text for the focused text box (see TypeInto).
  void Type(std::string_view utf8);
  void PressReturn();
  void PressBackspace();
  void Compose(std::string_view utf8);
  // Taps the box to focus it, then types. False if it did not take the focus.
  bool TypeInto(TextBox* box, std::string_view utf8);

  // ---- what happened --------------------------------------------------------------
  const std::vector<MessageBoxRecord>& MessageBoxes() const;
  const MessageBoxRecord* CurrentMessageBox() const;
  // Taps the OK button of the box on screen; false if none is shown.
  bool DismissMessageBox();
  const std::vector<Audio::Event>& Sounds() const { return Audio::Shared().History(); }

  // "10/3/2": child tag 10 of the running scene, its child 3, its child 2.
  Node* Find(std::string_view tag_path) const;
  template <class T>
  T* FindAs(std::string_view tag_path) const {
    return dynamic_cast<T*>(Find(tag_path));
  }
  // Depth first from the running scene.
  Node* FindByName(std::string_view name) const;

  // Draws the frame now; false without a renderer.
  bool Capture() { return backend_.Capture() != nullptr; }
  // Of the last capture; (x, y) in window pixels from the top left.
  Color4 Pixel(int x, int y) const { return backend_.PixelAt(x, y); }
  bool Screenshot(const std::string& path) { return backend_.SavePng(path); }

 private:
  HarnessOptions options_;
  std::string temp_dir_;
  std::string old_asset_dir_;
  HeadlessBackend backend_;
};

}  // namespace eng::testing
