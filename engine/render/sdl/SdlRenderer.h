#pragma once
// The renderer over an SDL renderer (window or software surface), with pictures
// through SDL_image and text through SDL_ttf.
#include <vector>

#include "engine/render/Renderer.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace eng {

class SdlRenderer : public Renderer {
 public:
  SdlRenderer() = default;
  SdlRenderer(SDL_Renderer* r, Size pixel_size, float pixels_per_point) {
    SetTarget(r, pixel_size, pixels_per_point);
  }
  void SetTarget(SDL_Renderer* r, Size pixel_size, float pixels_per_point);
  SDL_Renderer* Sdl() const { return sdl_; }
  float PixelsPerPoint() const override { return k_; }
  Size PixelSize() const override { return pixels_; }

  void Begin(Color4 clear) override;
  using Renderer::DrawTexture;
  void DrawTexture(const Texture& tex, const Rect& src, const Affine& to_world, Size size,
                   Color3 tint, uint8_t alpha, bool flip_x, bool flip_y) override;
  void FillRect(const Affine& to_world, Size size, Color4 color) override;
  void PushClip(const Rect& frame_pixels) override;
  void PopClip() override;
  uint64_t DrawCalls() const override { return draw_calls_; }
  bool IsOpaque(const Texture& tex) const override;

  std::unique_ptr<TextureImage> LoadPicture(const std::string& path) override;
  std::unique_ptr<Font> OpenFont(const std::string& path, int size, int index) override;
  std::unique_ptr<TextureImage> RenderText(const Font& font, std::string_view text, Size box,
                                           HAlign h, VAlign v) override;

 private:
  void ApplyClip();
  SDL_Renderer* sdl_ = nullptr;
  Size pixels_;
  float k_ = 1;
  std::vector<Rect> clips_;
  uint64_t draw_calls_ = 0;
};

// The SDL texture of a texture made by an SdlRenderer (null otherwise or when lost).
SDL_Texture* SdlTextureOf(const Texture& tex);
// True for a picture with no see-through pixel (drawn without blending at full alpha).
bool SdlTextureIsOpaque(const Texture& tex);
// The SDL_ttf font of a font opened by an SdlRenderer.
TTF_Font* SdlFontOf(const Font& font);

}  // namespace eng
