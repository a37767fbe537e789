/*
 * Turns a family name into a font file and face index, using one fontconfig configuration that is
 * loaded on demand. A named family is tried first through its best match, then a search by
 * language takes over. Both routes accept a face only if it contains the probe glyph. Results are
 * cached under a mutex that also covers the fontconfig calls.
 */
#include "engine/services/FontResolver.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>

#include "engine/services/Log.h"

namespace eng {
namespace {

constexpr FcChar32 kProbeGlyph = 0x4E2D;  // 中

// Reads the path and face index out of a pattern, or gives nullopt if the glyph or file is
// missing. The caller keeps ownership of the pattern.
std::optional<FontFace> FaceOf(FcPattern* font) {
  if (!font) return std::nullopt;
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !charset ||
      !FcCharSetHasChar(charset, kProbeGlyph)) {
    return std::nullopt;
  }
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
  int index = 0;
  // A pattern without an index is taken as the first face of its file.
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  // The path is copied into the result because the string belongs to the pattern, which callers
  // destroy next.
  return FontFace{reinterpret_cast<const char*>(file), index};
}

// Best match for the pattern, or the first face of the sorted list that has the glyph.
std::optional<FontFace> Match(FcConfig* config, FcPattern* pattern) {
  // Fontconfig expects the configured substitutions and then the defaults to be applied before
  // matching.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  std::optional<FontFace> face;
  if (FcPattern* best = FcFontMatch(config, pattern, &result)) {
    face = FaceOf(best);
    FcPatternDestroy(best);
  }
  if (face) return face;
  if (FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
    // The list runs from closest to farthest match, so stopping at the first accepted face keeps
    // the best one. Each prepared pattern is a new object and is destroyed in the loop.
    for (int i = 0; i < set->nfont && !face; ++i) {
      if (FcPattern* full = FcFontRenderPrepare(config, pattern, set->fonts[i])) {
        face = FaceOf(full);
        FcPatternDestroy(full);
      }
    }
    FcFontSetDestroy(set);
  }
  return face;
}

std::optional<FontFace> Resolve(FcConfig* config, const std::string& family) {
  std::optional<FontFace> face;
  if (!family.empty()) {
    // Only the best match counts here: any family "matches" some Latin fallback.
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    if (FcPattern* best = FcFontMatch(config, p, &result)) {
      face = FaceOf(best);
      FcPatternDestroy(best);
    }
    FcPatternDestroy(p);
  }
  if (face) return face;
  // Reached for an empty family, or when the best match for the family was rejected.
  FcPattern* zh = FcPatternCreate();
  FcPatternAddString(zh, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  face = Match(config, zh);
  FcPatternDestroy(zh);
  return face;
}

}  // namespace

std::optional<FontFace> ResolveFontFamily(std::string_view family) {
  static std::mutex mutex;
  static std::map<std::string, std::optional<FontFace>, std::less<>> cache;
  // Our own configuration, released at exit so leak checkers see a clean process.
  static struct Config {
    FcConfig* fc = nullptr;
    ~Config() {
      if (fc) {
        FcConfigDestroy(fc);
        FcFini();
      }
    }
  } config;

  std::lock_guard<std::mutex> lock(mutex);
  // A cached nullopt is returned too, so a failed search is neither repeated nor logged again.
  if (const auto it = cache.find(family); it != cache.end()) return it->second;
  if (!config.fc) {
    config.fc = FcInitLoadConfigAndFonts();
    // This failure is not cached: fc stays null and the next uncached lookup tries to load again.
    if (!config.fc) {
      ENG_LOGE("font: fontconfig could not load its configuration");
      return std::nullopt;
    }
  }
  const std::string name(family);
  std::optional<FontFace> face = Resolve(config.fc, name);
  if (face) {
    ENG_LOGD("font: %s -> %s (face %d)", name.c_str(), face->path.c_str(), face->index);
  } else {
    ENG_LOGE("font: no installed font with Chinese glyphs for %s", name.c_str());
  }
  cache.emplace(name, face);
  return face;
}

}  // namespace eng
