/*
 * Splits UTF-8 into code points and builds the length, prefix and line-wrapping functions on that
 * split. Malformed bytes are kept rather than rejected, so the pieces joined give back the input.
 */
#include "engine/render/Text.h"

namespace eng {
namespace {
// Code point length of the UTF-8 sequence starting with `c` (1 for stray bytes).
std::size_t SeqLen(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 6) return 2;
  if ((c >> 4) == 14) return 3;
  if ((c >> 3) == 30) return 4;
  return 1;
}

// `n` must be the length CodePoints gave. E4 B8 AD yields 4, 0x38 and 0x2D, which join to 0x4E2D.
uint32_t Decode(std::string_view s, std::size_t i, std::size_t n) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]) & 0x3F; };
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (n == 1) return c;
  if (n == 2) return ((c & 0x1F) << 6) | b(1);
  if (n == 3) return ((c & 0x0F) << 12) | (b(1) << 6) | b(2);
  return ((c & 0x07) << 18) | (b(1) << 12) | (b(2) << 6) | b(3);
}

// The views point into `s`, which must outlive them.
std::vector<std::string_view> CodePoints(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = SeqLen(static_cast<unsigned char>(s[i]));
    // A sequence cut off by the end of the text keeps just the bytes left.
    if (i + n > s.size()) n = s.size() - i;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::size_t Utf8Length(std::string_view s) {
  return CodePoints(s).size();
}

std::string Utf8Prefix(std::string_view s, std::size_t count) {
  std::string out;
  for (auto cp : CodePoints(s)) {
    if (count-- == 0) break;
    out.append(cp);
  }
  return out;
}

std::string Utf8DropLast(std::string_view s) {
  auto cps = CodePoints(s);
  if (cps.empty()) return {};
  return std::string(s.substr(0, s.size() - cps.back().size()));
}

std::vector<std::string> WrapText(const Font* font, std::string_view text, float width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t break_at = std::string::npos;  // bytes of `line` kept at the last break
  for (std::string_view cp : CodePoints(text)) {
    if (cp == "\n") {
      lines.push_back(line);
      line.clear();
      break_at = std::string::npos;
      continue;
    }
    std::string next = line + std::string(cp);
    // An empty line takes any code point, so a glyph wider than `width` still gets placed.
    if (width > 0 && font && !line.empty() && font->Width(next) > width) {
      if (cp == " ") {  // a space at the break disappears
        lines.push_back(line);
        line.clear();
        break_at = std::string::npos;
        continue;
      }
      // If "hello world" overflows at "r", break_at is 6: "hello" is pushed without its space and
      // "wor" starts the next line.
      if (break_at != std::string::npos && break_at > 0) {
        std::string rest = line.substr(break_at);
        lines.push_back(line.substr(0, break_at));
        while (!lines.back().empty() && lines.back().back() == ' ') lines.back().pop_back();
        line = rest + std::string(cp);
      } else {
        lines.push_back(line);
        line = std::string(cp);
      }
      break_at = std::string::npos;
      // The carried-over rest holds no break, so only a wide character just added can set one.
      uint32_t u = Decode(cp, 0, cp.size());
      if (u >= 0x2E80) break_at = line.size();
      continue;
    }
    line = std::move(next);
    uint32_t u = Decode(cp, 0, cp.size());
    if (cp == " " || u >= 0x2E80) break_at = line.size();
  }
  // Pushed even when empty: empty text gives one line, and a final newline adds an empty one.
  lines.push_back(line);
  return lines;
}

}  // namespace eng
