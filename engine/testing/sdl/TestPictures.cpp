/*
 * Paints an RGBA surface in memory through a callback asked pixel by pixel and saves it as a PNG;
 * the one-colour and strip forms just supply such a callback.
 */
#include "engine/testing/TestPictures.h"

#include <SDL.h>
#include <SDL_image.h>

namespace eng::testing {

bool WritePng(const std::string& path, int w, int h, const std::function<Color4(int, int)>& pixel) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  for (int y = 0; y < h; ++y) {
    // Rows are pitch bytes apart, which may be more than w * 4.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) {
      Color4 c = pixel(x, y);
      row[x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
    }
  }
  bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

bool WritePng(const std::string& path, int w, int h, Color4 fill) {
  return WritePng(path, w, h, [fill](int, int) { return fill; });
}

bool WriteStripPng(const std::string& path, int cw, int ch, int count,
                   const std::function<Color4(int)>& cell) {
  // With cells 16 wide, x = 35 falls in cell 2.
  return WritePng(path, cw * count, ch, [&](int x, int) { return cell(x / cw); });
}

}  // namespace eng::testing
