#pragma once
// Fonts as the renderer opens them, and the text layout every renderer shares.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Types.h"

namespace eng {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// A font face at one size (made by Renderer::OpenFont).
class Font {
 public:
  virtual ~Font() = default;
  // Pixels of one line, and from one baseline to the next.
  virtual int Height() const = 0;
  virtual int LineSkip() const = 0;
  // Width in pixels of one line of UTF-8 text.
  virtual float Width(std::string_view utf8) const = 0;
  virtual bool HasGlyph(uint32_t code_point) const = 0;
};

// Breaks `text` into lines no wider than `width` pixels (0: only at '\n'), at
// spaces or between CJK characters, or inside a word that is wider than the line.
std::vector<std::string> WrapText(const Font* font, std::string_view text, float width);

// Length in code points, and the first `count` code points.
std::size_t Utf8Length(std::string_view s);
std::string Utf8Prefix(std::string_view s, std::size_t count);
// s without its last code point.
std::string Utf8DropLast(std::string_view s);

}  // namespace eng
