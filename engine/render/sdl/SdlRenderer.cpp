#include "engine/render/sdl/SdlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/render/Texture.h"
#include "engine/services/Log.h"

namespace eng {
namespace {
constexpr float kEps = 1e-4f;

SDL_FRect Snap(float x, float y, float w, float h) {
  float x0 = std::round(x), y0 = std::round(y), x1 = std::round(x + w), y1 = std::round(y + h);
  return {x0, y0, x1 - x0, y1 - y0};
}

class SdlImage : public TextureImage {
 public:
  SdlImage(SDL_Texture* t, int w, int h, bool opaque = false)
      : tex_(t), w_(w), h_(h), opaque_(opaque) {
    // What the backend chose for scaled pictures when the texture was made (the window:
    // linear).
    SDL_GetTextureScaleMode(t, &scaled_mode_);
    scale_mode_ = scaled_mode_;
  }
  ~SdlImage() override { SDL_DestroyTexture(tex_); }
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  SDL_Texture* Sdl() const { return tex_; }
  // Every pixel fully opaque: drawn at full alpha it needs no blending.
  bool Opaque() const { return opaque_; }
  // Sampling of the next draw: nearest when drawn unscaled, else the backend's filter. SDL
  // is told only when it changes.
  void UseScaleMode(bool unscaled) const {
    const SDL_ScaleMode mode = unscaled ? SDL_ScaleModeNearest : scaled_mode_;
    if (mode == scale_mode_) return;
    SDL_SetTextureScaleMode(tex_, mode);
    scale_mode_ = mode;
  }

 private:
  SDL_Texture* tex_;
  int w_, h_;
  bool opaque_;
  SDL_ScaleMode scaled_mode_ = SDL_ScaleModeLinear;
  mutable SDL_ScaleMode scale_mode_ = SDL_ScaleModeLinear;
};

// True when the renderer draws logical pixels 1:1 onto the window (no fitting scale).
bool DrawsOneToOne(SDL_Renderer* r) {
  float sx = 1, sy = 1;
  SDL_RenderGetScale(r, &sx, &sy);
  return sx == 1.0f && sy == 1.0f;
}

// True when no pixel of the picture can be see-through: no alpha channel, colour key
// or palette, or an alpha channel that is 255 everywhere.
bool AllOpaque(SDL_Surface* s) {
  if (SDL_HasColorKey(s)) return false;
  const SDL_PixelFormat* f = s->format;
  if (f->palette == nullptr && f->Amask == 0) return true;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!c) return false;
  bool opaque = true;
  if (SDL_LockSurface(c) == 0) {
    for (int y = 0; y < c->h && opaque; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(c->pixels) +
                                                        static_cast<std::size_t>(y) * c->pitch);
      for (int x = 0; x < c->w; ++x)
        if ((row[x] >> 24) != 0xFF) {
          opaque = false;
          break;
        }
    }
    SDL_UnlockSurface(c);
  } else {
    opaque = false;
  }
  SDL_FreeSurface(c);
  return opaque;
}

class SdlFont : public Font {
 public:
  explicit SdlFont(TTF_Font* f) : font_(f) {}
  ~SdlFont() override { TTF_CloseFont(font_); }
  int Height() const override { return TTF_FontHeight(font_); }
  int LineSkip() const override { return TTF_FontLineSkip(font_); }
  float Width(std::string_view utf8) const override {
    int w = 0, h = 0;
    std::string s(utf8);
    if (s.empty() || TTF_SizeUTF8(font_, s.c_str(), &w, &h) != 0) return 0;
    return static_cast<float>(w);
  }
  bool HasGlyph(uint32_t cp) const override { return TTF_GlyphIsProvided32(font_, cp) != 0; }
  TTF_Font* Ttf() const { return font_; }

 private:
  TTF_Font* font_;
};

// A texture of the surface (the surface stays the caller's). Null without a renderer.
std::unique_ptr<TextureImage> FromSurface(SDL_Renderer* r, SDL_Surface* surface) {
  if (!r || !surface) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, surface);
  if (!t) {
    ENG_LOGE("texture from surface failed: %s", SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return std::make_unique<SdlImage>(t, surface->w, surface->h);
}
}  // namespace

SDL_Texture* SdlTextureOf(const Texture& tex) {
  const auto* img = dynamic_cast<const SdlImage*>(tex.Image());
  return img ? img->Sdl() : nullptr;
}

bool SdlTextureIsOpaque(const Texture& tex) {
  const auto* img = dynamic_cast<const SdlImage*>(tex.Image());
  return img && img->Opaque();
}

TTF_Font* SdlFontOf(const Font& font) {
  const auto* f = dynamic_cast<const SdlFont*>(&font);
  return f ? f->Ttf() : nullptr;
}

bool SdlRenderer::IsOpaque(const Texture& tex) const {
  return SdlTextureIsOpaque(tex);
}

std::unique_ptr<TextureImage> SdlRenderer::LoadPicture(const std::string& path) {
  SDL_Surface* s = IMG_Load(path.c_str());
  if (!s) {
    ENG_LOGE("cannot read picture %s: %s", path.c_str(), IMG_GetError());
    return nullptr;
  }
  std::unique_ptr<TextureImage> img;
  if (sdl_) {
    if (SDL_Texture* t = SDL_CreateTextureFromSurface(sdl_, s)) {
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      img = std::make_unique<SdlImage>(t, s->w, s->h, AllOpaque(s));
    } else {
      ENG_LOGE("cannot make texture of %s: %s", path.c_str(), SDL_GetError());
    }
  }
  SDL_FreeSurface(s);
  return img;
}

std::unique_ptr<Font> SdlRenderer::OpenFont(const std::string& path, int size, int index) {
  if (!TTF_WasInit()) {
    ENG_LOGE("font %s: the text system is not started", path.c_str());
    return nullptr;
  }
  TTF_Font* f = TTF_OpenFontIndex(path.c_str(), size, index);
  if (!f) {
    ENG_LOGE("cannot open font %s: %s", path.c_str(), TTF_GetError());
    return nullptr;
  }
  return std::make_unique<SdlFont>(f);
}

std::unique_ptr<TextureImage> SdlRenderer::RenderText(const Font& f, std::string_view text,
                                                      Size box, HAlign h, VAlign v) {
  TTF_Font* font = SdlFontOf(f);
  if (!font || text.empty()) return nullptr;
  std::vector<std::string> lines = WrapText(&f, text, box.width);
  const int skip = TTF_FontLineSkip(font);
  const int height = TTF_FontHeight(font);
  int text_w = 0;
  std::vector<SDL_Surface*> rendered;
  for (auto& l : lines) {
    SDL_Surface* s = l.empty()
                         ? nullptr
                         : TTF_RenderUTF8_Blended(font, l.c_str(), SDL_Color{255, 255, 255, 255});
    if (s) text_w = std::max(text_w, s->w);
    rendered.push_back(s);
  }
  int text_h = static_cast<int>(lines.size() - 1) * skip + height;
  int W = box.width > 0 ? static_cast<int>(std::ceil(box.width)) : text_w;
  int H = box.height > 0 ? static_cast<int>(std::ceil(box.height)) : text_h;
  if (W <= 0 || H <= 0) W = H = 1;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) {
    for (auto* s : rendered) SDL_FreeSurface(s);
    return nullptr;
  }
  SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
  int y0 = 0;
  if (v == VAlign::Center)
    y0 = (H - text_h) / 2;
  else if (v == VAlign::Bottom)
    y0 = H - text_h;
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    SDL_Surface* s = rendered[i];
    if (!s) continue;
    int x = 0;
    if (h == HAlign::Center)
      x = (W - s->w) / 2;
    else if (h == HAlign::Right)
      x = W - s->w;
    SDL_Rect dst{x, y0 + static_cast<int>(i) * skip, s->w, s->h};
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(s, nullptr, out, &dst);
    SDL_FreeSurface(s);
  }
  std::unique_ptr<TextureImage> img = FromSurface(sdl_, out);
  SDL_FreeSurface(out);
  return img;
}

void SdlRenderer::SetTarget(SDL_Renderer* r, Size pixel_size, float pixels_per_point) {
  sdl_ = r;
  pixels_ = pixel_size;
  k_ = pixels_per_point;
}

void SdlRenderer::Begin(Color4 clear) {
  clips_.clear();
  if (!sdl_) return;
  SDL_RenderSetClipRect(sdl_, nullptr);
  SDL_SetRenderDrawColor(sdl_, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(sdl_);
}

void SdlRenderer::DrawTexture(const Texture& tex, const Rect& src, const Affine& to_world,
                              Size size, Color3 tint, uint8_t alpha, bool flip_x, bool flip_y) {
  const auto* img = dynamic_cast<const SdlImage*>(tex.Image());
  SDL_Texture* t = img ? img->Sdl() : nullptr;
  if (!sdl_ || !t || alpha == 0 || size.width <= 0 || size.height <= 0) return;
  if (!clips_.empty() && clips_.back().size.width <= 0) return;
  // Points (y up) to pixels (y down).
  const float H = pixels_.height;
  Affine m = Affine{k_, 0, 0, -k_, 0, H} * to_world;
  // The picture's x axis and its downward y axis, in pixels.
  float xa = m.a * size.width, xb = m.b * size.width;
  float ya = -m.c * size.height, yb = -m.d * size.height;
  Vec2 top_left = m.Apply({0, size.height});
  SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(t, alpha);
  SDL_Rect s{static_cast<int>(std::lround(src.MinX())), static_cast<int>(std::lround(src.MinY())),
             static_cast<int>(std::lround(src.size.width)),
             static_cast<int>(std::lround(src.size.height))};
  ++draw_calls_;
  if (std::fabs(xb) < kEps && std::fabs(ya) < kEps) {
    // Axis-aligned: a copy, mirrored where an axis points backwards.
    bool fx = (xa < 0) != flip_x, fy = (yb < 0) != flip_y;
    // An opaque picture at full alpha covers its rectangle exactly: a plain copy, far
    // cheaper than blending in the software renderer. Rotated copies keep blending for
    // their see-through corners.
    SDL_SetTextureBlendMode(
        t, img->Opaque() && alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // Whole-pixel edges, so pieces that meet (nine-slices, atlases) leave no seam.
    SDL_FRect d = Snap(std::fmin(top_left.x, top_left.x + xa),
                       std::fmin(top_left.y, top_left.y + yb), std::fabs(xa), std::fabs(yb));
    // Unscaled on whole pixels, every pixel samples one texel at its centre: nearest gives
    // the same pixels as linear, for less work. Anything scaled is filtered.
    const bool unscaled = d.w == static_cast<float>(s.w) && d.h == static_cast<float>(s.h);
    img->UseScaleMode(unscaled && DrawsOneToOne(sdl_));
    if (!fx && !fy) {
      SDL_RenderCopyF(sdl_, t, &s, &d);
    } else {
      int f = (fx ? SDL_FLIP_HORIZONTAL : 0) | (fy ? SDL_FLIP_VERTICAL : 0);
      SDL_RenderCopyExF(sdl_, t, &s, &d, 0, nullptr, static_cast<SDL_RendererFlip>(f));
    }
    return;
  }
  float sx = std::sqrt(xa * xa + xb * xb), sy = std::sqrt(ya * ya + yb * yb);
  if (std::fabs(xa * ya + xb * yb) < kEps * sx * sy + kEps) {
    // Rotated (and maybe mirrored) rectangle: a rotated copy about its centre.
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    img->UseScaleMode(false);
    float angle = std::atan2(xb, xa) * 180.0f / 3.14159265358979f;
    // Unmirrored, the y axis is the x axis turned by +90 degrees in pixel space.
    bool mirrored = (xa * yb - xb * ya) < 0;
    bool fx = flip_x, fy = flip_y != mirrored;
    Vec2 c = m.Apply({size.width * 0.5f, size.height * 0.5f});
    SDL_FRect d{c.x - sx * 0.5f, c.y - sy * 0.5f, sx, sy};
    int f = (fx ? SDL_FLIP_HORIZONTAL : 0) | (fy ? SDL_FLIP_VERTICAL : 0);
    SDL_RenderCopyExF(sdl_, t, &s, &d, angle, nullptr, static_cast<SDL_RendererFlip>(f));
    return;
  }
  // Sheared (a rotated child of a non-uniformly scaled parent): two triangles.
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  img->UseScaleMode(false);
  SDL_SetTextureColorMod(t, 255, 255, 255);
  SDL_SetTextureAlphaMod(t, 255);
  float u0 = src.MinX() / tex.Width(), u1 = src.MaxX() / tex.Width();
  float v0 = src.MinY() / tex.Height(), v1 = src.MaxY() / tex.Height();
  if (flip_x) std::swap(u0, u1);
  if (flip_y) std::swap(v0, v1);
  SDL_Color col{tint.r, tint.g, tint.b, alpha};
  Vec2 p0 = m.Apply({0, size.height}), p1 = m.Apply({size.width, size.height});
  Vec2 p2 = m.Apply({size.width, 0}), p3 = m.Apply({0, 0});
  SDL_Vertex v[4] = {{{p0.x, p0.y}, col, {u0, v0}},
                     {{p1.x, p1.y}, col, {u1, v0}},
                     {{p2.x, p2.y}, col, {u1, v1}},
                     {{p3.x, p3.y}, col, {u0, v1}}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(sdl_, t, v, 4, idx, 6);
}

void SdlRenderer::FillRect(const Affine& to_world, Size size, Color4 color) {
  if (!sdl_ || color.a == 0 || size.width <= 0 || size.height <= 0) return;
  if (!clips_.empty() && clips_.back().size.width <= 0) return;
  const float H = pixels_.height;
  Affine m = Affine{k_, 0, 0, -k_, 0, H} * to_world;
  ++draw_calls_;
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(sdl_, color.r, color.g, color.b, color.a);
  if (std::fabs(m.b) < kEps && std::fabs(m.c) < kEps) {
    Vec2 a = m.Apply({0, 0}), b = m.Apply({size.width, size.height});
    SDL_FRect d =
        Snap(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    SDL_RenderFillRectF(sdl_, &d);
    return;
  }
  SDL_Color col{color.r, color.g, color.b, color.a};
  Vec2 p0 = m.Apply({0, size.height}), p1 = m.Apply({size.width, size.height});
  Vec2 p2 = m.Apply({size.width, 0}), p3 = m.Apply({0, 0});
  SDL_Vertex v[4] = {{{p0.x, p0.y}, col, {0, 0}},
                     {{p1.x, p1.y}, col, {0, 0}},
                     {{p2.x, p2.y}, col, {0, 0}},
                     {{p3.x, p3.y}, col, {0, 0}}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(sdl_, nullptr, v, 4, idx, 6);
}

void SdlRenderer::PushClip(const Rect& r) {
  // Rounded, never widened: no pixel of a clipped subtree may show outside.
  float x0 = std::round(r.MinX()), y0 = std::round(r.MinY());
  float x1 = std::round(r.MaxX()), y1 = std::round(r.MaxY());
  Rect c(x0, y0, std::fmax(0.0f, x1 - x0), std::fmax(0.0f, y1 - y0));
  if (!clips_.empty()) c = clips_.back().Intersection(c);
  if (c.size.width <= 0 || c.size.height <= 0) c = Rect(0, 0, 0, 0);
  clips_.push_back(c);
  ApplyClip();
}

void SdlRenderer::PopClip() {
  if (!clips_.empty()) clips_.pop_back();
  ApplyClip();
}

void SdlRenderer::ApplyClip() {
  if (!sdl_) return;
  if (clips_.empty()) {
    SDL_RenderSetClipRect(sdl_, nullptr);
    return;
  }
  const Rect& c = clips_.back();
  // An empty SDL clip would mean "no clip"; the draw calls skip empty clips instead.
  if (c.size.width <= 0) return;
  SDL_Rect s{static_cast<int>(c.MinX()), static_cast<int>(pixels_.height - c.MaxY()),
             static_cast<int>(c.size.width), static_cast<int>(c.size.height)};
  SDL_RenderSetClipRect(sdl_, &s);
}

}  // namespace eng
