/*
 * Finds a picture by name first, then by resolved path, and loads it only when both maps miss,
 * which needs a renderer set beforehand. The path map owns one reference to each texture; the name
 * map only points at the same objects. After a change of renderer or a device reset, pictures are
 * loaded again into the same objects.
 */
#include "engine/core/TextureCache.h"

#include "engine/core/Assets.h"
#include "engine/services/Log.h"

namespace eng {

TextureCache& TextureCache::Shared() {
  // Never destroyed: textures held by static objects may go after it at exit.
  static TextureCache* cache = new TextureCache();
  return *cache;
}

Texture* TextureCache::Get(std::string_view name) {
  if (names_dir_ != Assets::Directory()) {
    by_name_.clear();
    names_dir_ = Assets::Directory();
  }
  if (auto known = by_name_.find(name); known != by_name_.end()) return known->second;
  std::string path = Assets::Resolve(name);
  if (path.empty()) {
    ENG_LOGE("picture not found: %.*s (asset directory %s)", static_cast<int>(name.size()),
             name.data(), Assets::Directory().c_str());
    return nullptr;
  }
  auto it = by_path_.find(path);
  // Several names can resolve to one path; the new name then shares the texture already loaded.
  if (it != by_path_.end()) {
    by_name_.emplace(std::string(name), it->second);
    return it->second;
  }
  if (!renderer_) {
    ENG_LOGE("picture %s: no renderer yet", path.c_str());
    return nullptr;
  }
  Texture* t = Texture::ForPicture(path);
  if (!t->Load(renderer_)) {
    t->Release();
    return nullptr;
  }
  by_path_.emplace(path, t);
  by_name_.emplace(std::string(name), t);
  return t;
}

void TextureCache::SetRenderer(Renderer* r) {
  if (r == renderer_) return;
  DropAll();
  renderer_ = r;
  ReloadAll();
}

void TextureCache::DropAll() {
  for (Texture* t : Texture::Live()) t->Drop();
  ++generation_;
}

void TextureCache::ReloadAll() {
  DropAll();
  if (!renderer_) return;
  for (auto& [path, t] : by_path_) t->Load(renderer_);
}

void TextureCache::RemoveUnused() {
  for (auto it = by_path_.begin(); it != by_path_.end();) {
    // A count of 1 is the cache's own reference. The names go first, as they would otherwise point
    // at a released texture.
    if (it->second->RefCount() == 1) {
      std::erase_if(by_name_, [t = it->second](const auto& named) { return named.second == t; });
      it->second->Release();
      it = by_path_.erase(it);
    } else {
      ++it;
    }
  }
}

void TextureCache::Clear() {
  for (auto& [path, t] : by_path_) t->Release();
  by_path_.clear();
  by_name_.clear();
  ++generation_;
}

}  // namespace eng
