#pragma once
// The engine's renderer: draws textured and filled quads and makes the textures
// (pictures and text) it draws. Callers give local rectangles and a local-to-window
// transform in points (y up); the renderer maps them to pixels. The SDL renderer
// is in render/sdl/, a recording one for tests in testing/.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/Types.h"
#include "engine/render/Text.h"

namespace eng {

class Texture;

// A renderer's own copy of a texture's pixels.
class TextureImage {
 public:
  virtual ~TextureImage() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual float PixelsPerPoint() const = 0;
  virtual Size PixelSize() const = 0;

  virtual void Begin(Color4 clear) = 0;
  // Draws `src` (texture pixels, origin top left) onto the local rectangle
  // (0,0)-(size) mapped by `to_world`.
  virtual void DrawTexture(const Texture& tex, const Rect& src, const Affine& to_world, Size size,
                           Color3 tint, uint8_t alpha, bool flip_x, bool flip_y) = 0;
  void DrawTexture(const Texture& tex, const Rect& src, const Affine& to_world, Size size,
                   Color3 tint, uint8_t alpha) {
    DrawTexture(tex, src, to_world, size, tint, alpha, false, false);
  }
  virtual void FillRect(const Affine& to_world, Size size, Color4 color) = 0;
  // Scissor rectangle in frame pixels (the window size the screens see), origin
  // bottom left; nested ones intersect.
  virtual void PushClip(const Rect& frame_pixels) = 0;
  virtual void PopClip() = 0;
  virtual uint64_t DrawCalls() const = 0;
  // True when the texture has no see-through pixel (so drawn whole at full alpha it
  // hides what lies below). A renderer that cannot tell says false.
  virtual bool IsOpaque(const Texture&) const { return false; }

  // The picture file at `path`; null (logged) when it cannot be read.
  virtual std::unique_ptr<TextureImage> LoadPicture(const std::string& path) = 0;
  // A face of a font file at a pixel size; null (logged) when it cannot be opened.
  virtual std::unique_ptr<Font> OpenFont(const std::string& path, int size, int index) = 0;
  // White text, to be tinted when drawn. With a box (width/height > 0) the image has
  // the box's size and the text is aligned in it (cut at the box); without, the
  // text's own size. Null for empty text.
  virtual std::unique_ptr<TextureImage> RenderText(const Font& font, std::string_view text,
                                                   Size box, HAlign h, VAlign v) = 0;
};

}  // namespace eng
