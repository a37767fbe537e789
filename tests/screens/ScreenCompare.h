#pragma once
// Compares the frame the harness draws with a committed reference picture, pixel for pixel.
// With MJ_UPDATE_SCREENS=1 the frame becomes the reference instead (scripts/update-screens).
// On a difference the frame and a diff picture (differing pixels red, the rest dimmed) go to
// MJ_SCREENS_OUT, and the first differing pixel is named.
//
// The texts are drawn by SDL_ttf with the system's CJK font, so the references hold for the
// project's CI image (Debian 12 fonts); another font build changes the glyphs' pixels.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/testing/Harness.h"

namespace screens {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// A copy in RGBA byte order; s stays the caller's.
inline SurfacePtr Rgba(SDL_Surface* s) {
  return SurfacePtr(s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0) : nullptr,
                    SDL_FreeSurface);
}
inline const std::uint8_t* At(const SDL_Surface* s, int x, int y) {
  return static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
}

inline ::testing::AssertionResult MatchesReference(eng::testing::Harness& h,
                                                   const std::string& name) {
  SurfacePtr actual = Rgba(h.Backend().Capture());
  if (!actual) return ::testing::AssertionFailure() << "no frame captured";
  const std::string file =
      name + "-" + std::to_string(actual->w) + "x" + std::to_string(actual->h) + ".png";
  const std::string reference = std::string(MJ_SOURCE_DIR "/tests/screens/reference/") + file;
  const char* update = std::getenv("MJ_UPDATE_SCREENS");
  if (update != nullptr && std::strcmp(update, "1") == 0) {
    if (IMG_SavePNG(actual.get(), reference.c_str()) != 0)
      return ::testing::AssertionFailure() << "cannot write " << reference;
    return ::testing::AssertionSuccess();
  }
  const SurfacePtr loaded(IMG_Load(reference.c_str()), SDL_FreeSurface);
  SurfacePtr expected = Rgba(loaded.get());
  if (!expected)
    return ::testing::AssertionFailure()
           << "no reference " << reference << " (scripts/update-screens makes it)";
  const std::string out = MJ_SCREENS_OUT;
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  const std::string actual_path = out + "/" + name + "-actual-" + file.substr(name.size() + 1);
  if (expected->w != actual->w || expected->h != actual->h) {
    IMG_SavePNG(actual.get(), actual_path.c_str());
    return ::testing::AssertionFailure() << file << ": reference is " << expected->w << "x"
                                         << expected->h << "; frame saved to " << actual_path;
  }
  SurfacePtr diff(
      SDL_CreateRGBSurfaceWithFormat(0, actual->w, actual->h, 32, SDL_PIXELFORMAT_RGBA32),
      SDL_FreeSurface);
  long differing = 0;
  int fx = -1, fy = -1;
  for (int y = 0; y < actual->h; ++y) {
    for (int x = 0; x < actual->w; ++x) {
      const std::uint8_t* a = At(actual.get(), x, y);
      const std::uint8_t* e = At(expected.get(), x, y);
      auto* d = static_cast<std::uint8_t*>(diff->pixels) + y * diff->pitch + x * 4;
      if (std::memcmp(a, e, 4) == 0) {
        d[0] = d[1] = d[2] = static_cast<std::uint8_t>((a[0] + a[1] + a[2]) / 12);
      } else {
        d[0] = 255;
        d[1] = d[2] = 0;
        if (differing++ == 0) fx = x, fy = y;
      }
      d[3] = 255;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  const std::string diff_path = out + "/" + name + "-diff-" + file.substr(name.size() + 1);
  IMG_SavePNG(actual.get(), actual_path.c_str());
  IMG_SavePNG(diff.get(), diff_path.c_str());
  const std::uint8_t* a = At(actual.get(), fx, fy);
  const std::uint8_t* e = At(expected.get(), fx, fy);
  return ::testing::AssertionFailure()
         << file << ": " << differing << " pixels differ, the first at (" << fx << ", " << fy
         << ") from the top left: rgba " << +a[0] << "," << +a[1] << "," << +a[2] << "," << +a[3]
         << " instead of " << +e[0] << "," << +e[1] << "," << +e[2] << "," << +e[3] << "; frame "
         << actual_path << ", diff " << diff_path;
}

}  // namespace screens
