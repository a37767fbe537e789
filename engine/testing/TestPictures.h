#pragma once
// Pictures made on the fly for tests (in their own temporary directories).
#include <functional>
#include <string>

#include "engine/base/Types.h"

namespace eng::testing {

// A w x h PNG of one colour. false when it could not be written.
bool WritePng(const std::string& path, int w, int h, Color4 fill);
// Colour per pixel; (x, y) from the top left.
bool WritePng(const std::string& path, int w, int h,
              const std::function<Color4(int x, int y)>& pixel);
// `count` cells of cw x ch in one row, cell i filled with colour `cell(i)`.
bool WriteStripPng(const std::string& path, int cw, int ch, int count,
                   const std::function<Color4(int i)>& cell);

}  // namespace eng::testing
