/*
 * Opens fonts on demand and keeps them by family and size. A request passes the cache, the list of
 * failed families and the renderer check before a path is looked for: font file names try the
 * assets first, and whatever is still without a path is resolved as a family. Pointers handed out
 * stay valid until Clear.
 */
#include "engine/core/Fonts.h"

#include <map>
#include <memory>
#include <string>

#include "engine/core/Assets.h"
#include "engine/core/TextureCache.h"
#include "engine/services/FontResolver.h"
#include "engine/services/Log.h"

namespace eng {
namespace {
struct Cache {
  std::map<std::pair<std::string, int>, std::unique_ptr<Font>> fonts;
  // Keyed by family alone: a failure at one size also stops sizes not yet opened, until Clear.
  std::map<std::string, bool, std::less<>> failed;
};
Cache& GetCache() {
  // Never destroyed: the text system may be gone at exit; Clear closes the fonts.
  static Cache* c = new Cache();
  return *c;
}

bool EndsWith(std::string_view s, std::string_view suf) {
  return s.size() >= suf.size() && s.compare(s.size() - suf.size(), suf.size(), suf) == 0;
}
}  // namespace

const Font* Fonts::Get(std::string_view family, int size) {
  // Sizes come from layouts (and through them from data): keep them sane.
  size = size <= 0 ? 12 : (size > 512 ? 512 : size);
  Cache& c = GetCache();
  std::string fam(family.empty() ? "simhei" : family);
  // Uses the clamped size, so requests for 600 and 512 share one font.
  auto key = std::make_pair(fam, size);
  if (auto it = c.fonts.find(key); it != c.fonts.end()) return it->second.get();
  if (c.failed.count(fam)) return nullptr;
  Renderer* r = TextureCache::Shared().GetRenderer();
  // Not recorded as a failure, so the request can succeed once a renderer is set.
  if (!r) {
    ENG_LOGE("font %s: no renderer yet", fam.c_str());
    return nullptr;
  }
  std::string path;
  int index = 0;
  if (EndsWith(fam, ".ttf") || EndsWith(fam, ".ttc") || EndsWith(fam, ".otf")) {
    path = Assets::Resolve(fam);
  }
  if (path.empty()) {
    if (auto face = ResolveFontFamily(fam)) {
      path = face->path;
      index = face->index;
    }
  }
  std::unique_ptr<Font> f = path.empty() ? nullptr : r->OpenFont(path, size, index);
  if (!f) {
    ENG_LOGE("no font for family %s (%s)", fam.c_str(), path.empty() ? "not found" : path.c_str());
    c.failed.emplace(fam, true);
    return nullptr;
  }
  return c.fonts.emplace(key, std::move(f)).first->second.get();
}

void Fonts::Clear() {
  Cache& c = GetCache();
  c.fonts.clear();
  c.failed.clear();
}

}  // namespace eng
