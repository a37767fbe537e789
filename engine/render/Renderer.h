#pragma once
// Draws textured and filled quads through an SDL renderer. Callers give local
// rectangles and a local-to-window transform in points (y up); the renderer maps
// them to pixels (y down), using plain copies when the transform allows it.
#include <cstdint>
#include <vector>

#include "engine/base/Types.h"

struct SDL_Renderer;

namespace eng {

class Texture;

class Renderer {
 public:
  Renderer() = default;
  void SetTarget(SDL_Renderer* r, Size pixel_size, float pixels_per_point);
  SDL_Renderer* Sdl() const { return sdl_; }
  float PixelsPerPoint() const { return k_; }
  Size PixelSize() const { return pixels_; }

  void Begin(Color4 clear);
  // Draws `src` (texture pixels, origin top left) onto the local rectangle
  // (0,0)-(size) mapped by `to_world`.
  void DrawTexture(const Texture& tex, const Rect& src, const Affine& to_world, Size size,
                   Color3 tint, uint8_t alpha, bool flip_x = false, bool flip_y = false);
  void FillRect(const Affine& to_world, Size size, Color4 color);
  // Scissor rectangle in frame pixels (the window size the screens see), origin bottom left; nested ones intersect.
  void PushClip(const Rect& window_pixels);
  void PopClip();
  uint64_t DrawCalls() const { return draw_calls_; }

 private:
  void ApplyClip();
  SDL_Renderer* sdl_ = nullptr;
  Size pixels_;
  float k_ = 1;
  std::vector<Rect> clips_;
  uint64_t draw_calls_ = 0;
};

}  // namespace eng
