#pragma once
// What the director needs from a backend: a renderer and the window's size.
#include "engine/base/Types.h"

struct SDL_Renderer;

namespace eng {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual SDL_Renderer* Renderer() = 0;
  // The drawable size in pixels.
  virtual Size PixelSize() const = 0;
  // Points per pixel are 1 on the desktop; kept apart so a port can differ.
  virtual float PixelsPerPoint() const { return 1.0f; }
  // A window presents every frame; the headless backend only draws on request.
  virtual bool DrawsEveryFrame() const = 0;
  virtual void Present() {}
  virtual void StartTextInput(Rect area_pixels_top_left) {}
  virtual void StopTextInput() {}
};

}  // namespace eng
