#pragma once
// Fonts by family and size, and text rasterised into surfaces.
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Types.h"

typedef struct _TTF_Font TTF_Font;
struct SDL_Surface;

namespace eng {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

class Fonts {
 public:
  // A font file (a name ending in .ttf/.ttc/.otf, looked up in the asset directory or
  // absolute) or a family resolved through fontconfig to a face with Chinese glyphs
  // ("simhei"). Cached; null (logged once) when nothing fits.
  // The fonts are closed, and the library with them, when the process exits.
  static TTF_Font* Get(std::string_view family, int size);
  // Closes every cached font; pointers from Get are invalid afterwards.
  static void Clear();
};

// Breaks `text` into lines no wider than `width` pixels (0: only at '\n'), at
// spaces or between CJK characters, or inside a word that is wider than the line.
std::vector<std::string> WrapText(TTF_Font* font, std::string_view text, float width);

// White text, to be tinted when drawn. With a box (width/height > 0) the surface has
// the box's size and the text is aligned in it (cut at the box); without, the text's
// own size. Null for empty text or without a font.
SDL_Surface* RenderText(TTF_Font* font, std::string_view text, Size box, HAlign h, VAlign v);

// Length in code points, and the first `count` code points.
std::size_t Utf8Length(std::string_view s);
std::string Utf8Prefix(std::string_view s, std::size_t count);
// s without its last code point.
std::string Utf8DropLast(std::string_view s);

}  // namespace eng
