#pragma once
// The headless backend: an off-screen surface with SDL's software renderer; no
// display needed. The frame loop runs on a virtual clock (see testing/Harness.h
// and RunHeadless); a frame is drawn only when a screenshot or pixel is asked for.
#include <functional>
#include <string>

#include "engine/backend/sdl/SdlSession.h"
#include "engine/director/Backend.h"
#include "engine/render/sdl/SdlRenderer.h"

struct SDL_Surface;

namespace eng {

class Application;

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(int width = 960, int height = 640);
  ~HeadlessBackend() override;
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  bool IsValid() const { return sdl_ != nullptr; }
  Renderer* GetRenderer() override { return sdl_ ? &renderer_ : nullptr; }
  SDL_Renderer* Sdl() const { return sdl_; }
  Size PixelSize() const override;
  bool DrawsEveryFrame() const override { return false; }
  void StartTextInput(Rect) override { text_input_ = true; }
  void StopTextInput() override { text_input_ = false; }
  bool TextInputActive() const { return text_input_; }

  // A new surface and renderer of that size (textures are made again, as after a
  // device reset).
  void Resize(int width, int height);
  // Draws the current frame and returns it (owned by the backend, valid until the
  // next call).
  SDL_Surface* Capture();
  bool SavePng(const std::string& path);
  // The pixel at (x, y) in window pixels from the top left, of the last Capture().
  Color4 PixelAt(int x, int y) const;

 private:
  void Make(int w, int h);
  void Destroy();
  SdlSession session_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  SdlRenderer renderer_;
  bool text_input_ = false;
};

struct HeadlessRunOptions {
  int width = 960, height = 640;
  int frames = 60;
  std::string screenshot;  // saved after the last frame when set
};
// Launches `app` headless and runs `frames` frames on the virtual clock.
int RunHeadless(Application& app, const HeadlessRunOptions& options);

}  // namespace eng
