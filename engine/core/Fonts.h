#pragma once
// Fonts by family and size, opened through the current renderer.
#include <string_view>

#include "engine/render/Text.h"

namespace eng {

class Fonts {
 public:
  // A font file (a name ending in .ttf/.ttc/.otf, looked up in the asset directory or
  // absolute) or a family resolved through fontconfig to a face with Chinese glyphs
  // ("simhei"). Cached; null (logged once) when nothing fits or there is no renderer.
  static const Font* Get(std::string_view family, int size);
  // Closes every font (before the renderer's text system goes).
  static void Clear();
};

}  // namespace eng
