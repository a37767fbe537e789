#pragma once
// The SDL2 window: mouse as the single touch (id 0), Escape as the back key,
// keyboard and IME text for the focused text box, window resizing, minimise as
// background. Runs the frame loop at the director's animation interval.
#include <functional>
#include <string>

#include "engine/backend/Backend.h"

struct SDL_Window;
union SDL_Event;

namespace eng {

class Application;

struct WindowOptions {
  std::string title = "mahjong";
  int width = 960, height = 640;
  bool resizable = true;
  // Called once after the first frame was presented (automation, smoke tests).
  std::function<void()> on_first_frame;
};

class WindowBackend : public Backend {
 public:
  WindowBackend() = default;
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Opens the window; false (logged) without a display.
  bool Open(const WindowOptions& options);
  // Launches `app` and runs until the director ends or the window is closed.
  // Returns the process exit code.
  int Run(Application& app);
  void RequestQuit() { quit_ = true; }

  SDL_Window* Window() const { return window_; }
  SDL_Renderer* Renderer() override { return renderer_; }
  Size PixelSize() const override;
  bool DrawsEveryFrame() const override { return true; }
  void Present() override;
  void StartTextInput(Rect area) override;
  void StopTextInput() override;

 private:
  void Handle(const SDL_Event& e, Application& app);
  Vec2 ToPoints(int x, int y) const;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  WindowOptions options_;
  bool quit_ = false;
  bool mouse_down_ = false;
  bool minimised_ = false;
  bool first_frame_done_ = false;
};

}  // namespace eng
