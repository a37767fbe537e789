#pragma once
// Finds the installed font file for a family name through fontconfig.
#include <optional>
#include <string>
#include <string_view>

namespace eng {

struct FontFace {
  std::string path;
  int index = 0;  // face index inside a collection (.ttc), for Renderer::OpenFont
  bool operator==(const FontFace&) const = default;
};

// The installed face for `family`, accepted only if it has Chinese glyphs (U+4E2D);
// otherwise the best face for zh-cn. Cached per family. nullopt if no CJK font is
// installed. Thread-safe.
std::optional<FontFace> ResolveFontFamily(std::string_view family);

}  // namespace eng
