/*
 * Draws into a memory surface so that frames can be captured, saved or examined without a window.
 * Make and Destroy build and tear down the surface and its renderer as a pair, and Resize runs
 * both. Capture is the step that draws; SavePng goes through it, while PixelAt only reads what the
 * surface already holds.
 */
#include "engine/backend/sdl/HeadlessBackend.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/TextureCache.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/services/Log.h"

namespace eng {

HeadlessBackend::HeadlessBackend(int width, int height) {
  Make(width, height);
}

HeadlessBackend::~HeadlessBackend() {
  if (Director::Shared().GetBackend() == this) Director::Shared().SetBackend(nullptr);
  Destroy();
}

void HeadlessBackend::Make(int w, int h) {
  // A size of zero or less becomes 1, so Resize(0, 0) gives a 1 by 1 surface.
  surface_ =
      SDL_CreateRGBSurfaceWithFormat(0, w > 0 ? w : 1, h > 0 ? h : 1, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface_) {
    ENG_LOGE("headless surface: %s", SDL_GetError());
    return;
  }
  sdl_ = SDL_CreateSoftwareRenderer(surface_);
  if (!sdl_)
    ENG_LOGE("software renderer: %s", SDL_GetError());
  else
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  renderer_.SetTarget(sdl_, PixelSize(), 1);
}

void HeadlessBackend::Destroy() {
  // Textures belong to the renderer: drop them before it goes.
  if (TextureCache::Shared().GetRenderer() == &renderer_)
    TextureCache::Shared().SetRenderer(nullptr);
  renderer_.SetTarget(nullptr, {}, 1);
  // The renderer draws into the surface, so it goes first.
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (surface_) SDL_FreeSurface(surface_);
  sdl_ = nullptr;
  surface_ = nullptr;
}

Size HeadlessBackend::PixelSize() const {
  return surface_ ? Size(static_cast<float>(surface_->w), static_cast<float>(surface_->h)) : Size();
}

void HeadlessBackend::Resize(int width, int height) {
  bool current = Director::Shared().GetBackend() == this;
  Destroy();
  Make(width, height);
  if (current) {
    // Set again because the renderer behind this backend is a new one.
    Director::Shared().SetBackend(this);
    Director::Shared().OnWindowResized();
  }
}

SDL_Surface* HeadlessBackend::Capture() {
  if (!sdl_) return nullptr;
  if (Director::Shared().GetBackend() != this) {
    ENG_LOGE("Capture: this backend is not the director's");
    return nullptr;
  }
  Director::Shared().Render();
  // SDL may queue drawing commands; presenting carries them out, so the surface is complete when
  // returned.
  SDL_RenderPresent(sdl_);
  return surface_;
}

bool HeadlessBackend::SavePng(const std::string& path) {
  SDL_Surface* s = Capture();
  if (!s) return false;
  if (IMG_SavePNG(s, path.c_str()) != 0) {
    ENG_LOGE("cannot save %s: %s", path.c_str(), IMG_GetError());
    return false;
  }
  return true;
}

Color4 HeadlessBackend::PixelAt(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {0, 0, 0, 0};
  // Rows are pitch bytes apart, which can be more than width times 4.
  const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
  uint32_t px;
  SDL_memcpy(&px, row + x * 4, 4);
  Color4 c;
  SDL_GetRGBA(px, surface_->format, &c.r, &c.g, &c.b, &c.a);
  return c;
}

int RunHeadless(Application& app, const HeadlessRunOptions& options) {
  HeadlessBackend backend(options.width, options.height);
  if (!backend.IsValid()) return 1;
  Director& d = Director::Shared();
  d.SetBackend(&backend);
  // The early return needs no SetBackend(nullptr), as the destructor of backend unhooks it from
  // the director.
  if (!app.OnLaunched()) return 1;
  // Each frame gets exactly one interval as its time step, however long it really took, so runs
  // are repeatable: 60 frames at 1/60 make one second.
  for (int i = 0; i < options.frames && !d.HasEnded(); ++i)
    d.RunFrame(static_cast<float>(d.AnimationInterval()));
  int rc = 0;
  if (!options.screenshot.empty() && !backend.SavePng(options.screenshot)) rc = 1;
  // Done while the backend still exists and is the director's.
  d.Reset();
  d.SetBackend(nullptr);
  return rc;
}

}  // namespace eng
