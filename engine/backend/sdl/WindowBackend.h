#pragma once
// The SDL2 window: mouse as the single touch (id 0), Escape as the back key,
// keyboard and IME text for the focused text box, window resizing, minimise as
// background. Runs the frame loop at the director's animation interval.
//
// Screens lay out once for the size the window opened with (the frame), so the
// frame size is what the director sees for good; a resized window draws the
// frame scaled to fit, centred between black bars, and maps the mouse back.
#include <functional>
#include <string>

#include "engine/backend/FrameFit.h"
#include "engine/backend/sdl/SdlSession.h"
#include "engine/director/Backend.h"
#include "engine/render/sdl/SdlRenderer.h"

struct SDL_Window;
union SDL_Event;

namespace eng {

class Application;

// Makes `r` draw frame pixels through `fit` (viewport and scale; the scissor
// rectangle then is in frame pixels too).
void ApplyFrameFit(SDL_Renderer* r, const FrameFit& fit);

struct WindowOptions {
  // The program's name for the window's title bar.
  std::string title;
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
  Renderer* GetRenderer() override { return sdl_ ? &renderer_ : nullptr; }
  SDL_Renderer* Sdl() const { return sdl_; }
  // The frame: the drawable size when the window opened, whatever it is now.
  Size PixelSize() const override { return fit_.frame; }
  const FrameFit& Fit() const { return fit_; }
  bool DrawsEveryFrame() const override { return true; }
  void Present() override;
  void StartTextInput(Rect area) override;
  void StopTextInput() override;

 private:
  void Handle(const SDL_Event& e, Application& app);
  Vec2 ToPoints(int x, int y) const;
  void Refit();
  // Window coordinates (what SDL's mouse and text-input rectangle use) per
  // drawable pixel: below 1 on a high-density display.
  Vec2 WindowPerDrawable() const;
  SdlSession session_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  SdlRenderer renderer_;
  WindowOptions options_;
  bool quit_ = false;
  bool mouse_down_ = false;
  bool minimised_ = false;
  bool first_frame_done_ = false;
  FrameFit fit_;
};

}  // namespace eng
