/*
 * Maps local rectangles, given in points with y up, to pixels with y down and hands them to SDL as
 * copies, fills or triangles. Both draw calls build one matrix from the target's scale and height,
 * then take the cheapest SDL call its shape allows. SetTarget has to come first, then Begin for a
 * frame. Clips form a stack whose top is already cut to its parents, and the draw calls read that
 * top themselves.
 */
#include "engine/render/Renderer.h"

#include <SDL.h>

#include <cmath>

#include "engine/render/Texture.h"

namespace eng {
namespace {
constexpr float kEps = 1e-4f;

// Rounds the edges, not the size: x 10.4 with width 5.2 spans 10 to 16, and a neighbour starting
// at 15.6 also starts at 16. A rounded width of 5 would leave a gap.
SDL_FRect Snap(float x, float y, float w, float h) {
  float x0 = std::round(x), y0 = std::round(y), x1 = std::round(x + w), y1 = std::round(y + h);
  return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

// With a null `r` the draw calls do nothing, but clips are still stacked.
void Renderer::SetTarget(SDL_Renderer* r, Size pixel_size, float pixels_per_point) {
  sdl_ = r;
  pixels_ = pixel_size;
  k_ = pixels_per_point;
}

void Renderer::Begin(Color4 clear) {
  // Clips left over from an unbalanced last frame must not cut this one.
  clips_.clear();
  if (!sdl_) return;
  SDL_RenderSetClipRect(sdl_, nullptr);
  SDL_SetRenderDrawColor(sdl_, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(sdl_);
}

void Renderer::DrawTexture(const Texture& tex, const Rect& src, const Affine& to_world, Size size,
                           Color3 tint, uint8_t alpha, bool flip_x, bool flip_y) {
  if (!sdl_ || !tex.Sdl() || alpha == 0 || size.width <= 0 || size.height <= 0) return;
  // ApplyClip leaves the previous SDL clip in force for an empty one, so this test is what hides
  // the drawing. Width alone is enough because PushClip zeroes both sides.
  if (!clips_.empty() && clips_.back().size.width <= 0) return;
  // Points (y up) to pixels (y down).
  const float H = pixels_.height;
  // `to_world` applies first. At scale 2 and height 600, y = 100 lands at 600 - 200 = 400.
  Affine m = Affine{k_, 0, 0, -k_, 0, H} * to_world;
  // The picture's x axis and its downward y axis, in pixels.
  float xa = m.a * size.width, xb = m.b * size.width;
  float ya = -m.c * size.height, yb = -m.d * size.height;
  Vec2 top_left = m.Apply({0, size.height});
  SDL_Texture* t = tex.Sdl();
  SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(t, alpha);
  SDL_Rect s{static_cast<int>(std::lround(src.MinX())), static_cast<int>(std::lround(src.MinY())),
             static_cast<int>(std::lround(src.size.width)),
             static_cast<int>(std::lround(src.size.height))};
  ++draw_calls_;
  // A half turn also passes: both axes point backwards, and two flips equal the rotation. A
  // quarter turn goes on to the rotated case.
  if (std::fabs(xb) < kEps && std::fabs(ya) < kEps) {
    // Axis-aligned: a copy, mirrored where an axis points backwards.
    bool fx = (xa < 0) != flip_x, fy = (yb < 0) != flip_y;
    // Whole-pixel edges, so pieces that meet (nine-slices, atlases) leave no seam.
    SDL_FRect d = Snap(std::fmin(top_left.x, top_left.x + xa),
                       std::fmin(top_left.y, top_left.y + yb), std::fabs(xa), std::fabs(yb));
    if (!fx && !fy) {
      SDL_RenderCopyF(sdl_, t, &s, &d);
    } else {
      int f = (fx ? SDL_FLIP_HORIZONTAL : 0) | (fy ? SDL_FLIP_VERTICAL : 0);
      SDL_RenderCopyExF(sdl_, t, &s, &d, 0, nullptr, static_cast<SDL_RendererFlip>(f));
    }
    return;
  }
  // Edge lengths in pixels. The dot product below is near zero when the edges are perpendicular,
  // with a tolerance that grows with their lengths.
  float sx = std::sqrt(xa * xa + xb * xb), sy = std::sqrt(ya * ya + yb * yb);
  if (std::fabs(xa * ya + xb * yb) < kEps * sx * sy + kEps) {
    // Rotated (and maybe mirrored) rectangle: a rotated copy about its centre.
    float angle = std::atan2(xb, xa) * 180.0f / 3.14159265358979f;
    // Unmirrored, the y axis is the x axis turned by +90 degrees in pixel space.
    bool mirrored = (xa * yb - xb * ya) < 0;
    // One flip covers a mirror in either axis: for a mirrored x the angle already holds the half
    // turn, and the vertical flip completes it.
    bool fx = flip_x, fy = flip_y != mirrored;
    Vec2 c = m.Apply({size.width * 0.5f, size.height * 0.5f});
    // The unrotated rectangle; SDL turns it about its middle, since the centre passed is null.
    SDL_FRect d{c.x - sx * 0.5f, c.y - sy * 0.5f, sx, sy};
    int f = (fx ? SDL_FLIP_HORIZONTAL : 0) | (fy ? SDL_FLIP_VERTICAL : 0);
    SDL_RenderCopyExF(sdl_, t, &s, &d, angle, nullptr, static_cast<SDL_RendererFlip>(f));
    return;
  }
  // Sheared (a rotated child of a non-uniformly scaled parent): two triangles.
  SDL_SetTextureColorMod(t, 255, 255, 255);
  SDL_SetTextureAlphaMod(t, 255);
  // SDL wants texture coordinates from 0 to 1: pixel 64 of 256 becomes 0.25.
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

void Renderer::FillRect(const Affine& to_world, Size size, Color4 color) {
  if (!sdl_ || color.a == 0 || size.width <= 0 || size.height <= 0) return;
  if (!clips_.empty() && clips_.back().size.width <= 0) return;
  const float H = pixels_.height;
  Affine m = Affine{k_, 0, 0, -k_, 0, H} * to_world;
  ++draw_calls_;
  // Also governs the untextured triangles below, which have no texture blend mode to use.
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(sdl_, color.r, color.g, color.b, color.a);
  if (std::fabs(m.b) < kEps && std::fabs(m.c) < kEps) {
    // Opposite corners suffice; the y flip or a mirror can swap their order, hence the minimum and
    // absolute values.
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

void Renderer::PushClip(const Rect& r) {
  // Rounded, never widened: no pixel of a clipped subtree may show outside.
  float x0 = std::round(r.MinX()), y0 = std::round(r.MinY());
  float x1 = std::round(r.MaxX()), y1 = std::round(r.MaxY());
  Rect c(x0, y0, std::fmax(0.0f, x1 - x0), std::fmax(0.0f, y1 - y0));
  if (!clips_.empty()) c = clips_.back().Intersection(c);
  if (c.size.width <= 0 || c.size.height <= 0) c = Rect(0, 0, 0, 0);
  // Empty clips are pushed too, so that each PopClip matches its PushClip.
  clips_.push_back(c);
  ApplyClip();
}

void Renderer::PopClip() {
  if (!clips_.empty()) clips_.pop_back();
  ApplyClip();
}

void Renderer::ApplyClip() {
  if (!sdl_) return;
  if (clips_.empty()) {
    SDL_RenderSetClipRect(sdl_, nullptr);
    return;
  }
  const Rect& c = clips_.back();
  // An empty SDL clip would mean "no clip"; the draw calls skip empty clips instead.
  if (c.size.width <= 0) return;
  // SDL measures from the top: in a height of 600, a clip from y 100 to 300 starts at 300 and is
  // 200 high.
  SDL_Rect s{static_cast<int>(c.MinX()), static_cast<int>(pixels_.height - c.MaxY()),
             static_cast<int>(c.size.width), static_cast<int>(c.size.height)};
  SDL_RenderSetClipRect(sdl_, &s);
}

}  // namespace eng
