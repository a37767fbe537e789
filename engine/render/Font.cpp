/*
 * Opens font faces on demand, breaks UTF-8 text into lines and renders it as white glyphs on a
 * transparent surface. Fonts::Get supplies a face and keeps ownership of it; RenderText calls
 * WrapText for the lines, then measures, places and copies them. The UTF-8 helpers share
 * CodePoints, which cuts a string into views of its own bytes, so those views are valid only while
 * the string lives.
 */
#include "engine/render/Font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "engine/core/Assets.h"
#include "engine/services/FontResolver.h"
#include "engine/services/Log.h"

namespace eng {
namespace {
// Faces are keyed by family and size, failures by family alone: one failed open stops later tries
// at sizes not yet open, while open sizes are still found.
struct Cache {
  std::map<std::pair<std::string, int>, TTF_Font*> fonts;
  std::map<std::string, bool, std::less<>> failed;
};
Cache& GetCache() {
  static Cache c;
  return c;
}

// Registered once the library is first opened, so it runs before the cache is destroyed:
// every open face (and what the text shaper holds for it) goes, then the library.
void CloseAtExit() {
  Fonts::Clear();
  if (TTF_WasInit()) TTF_Quit();
}

bool EndsWith(std::string_view s, std::string_view suf) {
  return s.size() >= suf.size() && s.compare(s.size() - suf.size(), suf.size(), suf) == 0;
}

// Code point length of the UTF-8 sequence starting with `c` (1 for stray bytes).
std::size_t SeqLen(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 6) return 2;
  if ((c >> 4) == 14) return 3;
  if ((c >> 3) == 30) return 4;
  return 1;
}

// Expects n bytes from i on. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
uint32_t Decode(std::string_view s, std::size_t i, std::size_t n) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]) & 0x3F; };
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (n == 1) return c;
  if (n == 2) return ((c & 0x1F) << 6) | b(1);
  if (n == 3) return ((c & 0x0F) << 12) | (b(1) << 6) | b(2);
  return ((c & 0x07) << 18) | (b(1) << 12) | (b(2) << 6) | b(3);
}

std::vector<std::string_view> CodePoints(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = SeqLen(static_cast<unsigned char>(s[i]));
    // A sequence cut off by the end of the string becomes one shorter piece, so no byte is lost.
    if (i + n > s.size()) n = s.size() - i;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

float TextWidth(TTF_Font* f, const std::string& s) {
  int w = 0, h = 0;
  if (s.empty() || TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
  return static_cast<float>(w);
}
}  // namespace

TTF_Font* Fonts::Get(std::string_view family, int size) {
  // Sizes come from layouts (and through them from data): keep them sane.
  size = size <= 0 ? 12 : (size > 512 ? 512 : size);
  Cache& c = GetCache();
  std::string fam(family.empty() ? "simhei" : family);
  auto key = std::make_pair(fam, size);
  if (auto it = c.fonts.find(key); it != c.fonts.end()) return it->second;
  if (c.failed.count(fam)) return nullptr;
  if (!TTF_WasInit()) {
    // A failure here is not recorded under `failed`, so the next call tries again.
    if (TTF_Init() != 0) {
      ENG_LOGE("TTF_Init failed: %s", TTF_GetError());
      return nullptr;
    }
    static const bool registered = std::atexit(CloseAtExit) == 0;
    (void)registered;
  }
  std::string path;
  int index = 0;
  // A family named like a font file is sought among the assets first and falls back to the
  // resolver.
  if (EndsWith(fam, ".ttf") || EndsWith(fam, ".ttc") || EndsWith(fam, ".otf")) {
    path = Assets::Resolve(fam);
  }
  if (path.empty()) {
    if (auto face = ResolveFontFamily(fam)) {
      path = face->path;
      index = face->index;
    }
  }
  TTF_Font* f = path.empty() ? nullptr : TTF_OpenFontIndex(path.c_str(), size, index);
  if (!f) {
    ENG_LOGE("no font for family %s (%s)", fam.c_str(),
             path.empty() ? "not found" : TTF_GetError());
    c.failed.emplace(fam, true);
    return nullptr;
  }
  c.fonts.emplace(key, f);
  return f;
}

// Pointers handed out by Get are invalid after this; families that failed may be tried again.
void Fonts::Clear() {
  Cache& c = GetCache();
  for (auto& [k, f] : c.fonts) TTF_CloseFont(f);
  c.fonts.clear();
  c.failed.clear();
}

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

// Fills each line greedily and moves what follows the last break to the next one. In "ab cd" with
// room for four equal glyphs, "ab c" fits with break_at 3; 'd' overflows, so "ab " is stored
// without its space and the line becomes "cd".
std::vector<std::string> WrapText(TTF_Font* font, std::string_view text, float width) {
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
    // An empty line takes its first code point even if that is wider than the box; otherwise a
    // blank line would be pushed before it.
    if (width > 0 && font && !line.empty() && TextWidth(font, next) > width) {
      if (cp == " ") {  // a space at the break disappears
        lines.push_back(line);
        line.clear();
        break_at = std::string::npos;
        continue;
      }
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
      uint32_t u = Decode(cp, 0, cp.size());
      if (u >= 0x2E80) break_at = line.size();
      continue;
    }
    line = std::move(next);
    // Besides a space, a code point from 0x2E80 up allows a break right after it, so such text
    // wraps without spaces.
    uint32_t u = Decode(cp, 0, cp.size());
    if (cp == " " || u >= 0x2E80) break_at = line.size();
  }
  // Pushed even when empty, so there is at least one line, and "a\n" gives two.
  lines.push_back(line);
  return lines;
}

SDL_Surface* RenderText(TTF_Font* font, std::string_view text, Size box, HAlign h, VAlign v) {
  if (!font || text.empty()) return nullptr;
  std::vector<std::string> lines = WrapText(font, text, box.width);
  const int skip = TTF_FontLineSkip(font);
  const int height = TTF_FontHeight(font);
  int text_w = 0;
  std::vector<SDL_Surface*> rendered;
  for (auto& l : lines) {
    // Empty lines keep a null entry, so index i still gives each line's row.
    SDL_Surface* s = l.empty()
                         ? nullptr
                         : TTF_RenderUTF8_Blended(font, l.c_str(), SDL_Color{255, 255, 255, 255});
    if (s) text_w = std::max(text_w, s->w);
    rendered.push_back(s);
  }
  // Three lines with skip 24 and height 22 take 2 * 24 + 22 = 70.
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
  // Text taller than the box gets a negative start when centred or at the bottom: 70 in 40 gives
  // -15 or -30, and the blit clips it.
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
  return out;
}

}  // namespace eng
