#include "engine/render/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/Assets.h"
#include "engine/services/Log.h"

namespace eng {

Texture* Texture::FromSurface(SDL_Surface* surface) {
  SDL_Renderer* r = TextureCache::Shared().GetRenderer();
  if (!r || !surface) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, surface);
  if (!t) {
    ENG_LOGE("texture from surface failed: %s", SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  auto* tex = MakeAutoreleased<Texture>();
  tex->tex_ = t;
  tex->w_ = surface->w;
  tex->h_ = surface->h;
  return tex;
}

Texture::Texture() {
  TextureCache::Shared().live_.insert(this);
}

Texture::~Texture() {
  TextureCache::Shared().live_.erase(this);
  if (tex_) SDL_DestroyTexture(tex_);
}

bool Texture::Load(SDL_Renderer* r) {
  if (tex_) {
    SDL_DestroyTexture(tex_);
    tex_ = nullptr;
  }
  SDL_Surface* s = IMG_Load(path_.c_str());
  if (!s) {
    ENG_LOGE("cannot read picture %s: %s", path_.c_str(), IMG_GetError());
    return false;
  }
  w_ = s->w;
  h_ = s->h;
  if (r) {
    tex_ = SDL_CreateTextureFromSurface(r, s);
    if (tex_)
      SDL_SetTextureBlendMode(tex_, SDL_BLENDMODE_BLEND);
    else
      ENG_LOGE("cannot make texture of %s: %s", path_.c_str(), SDL_GetError());
  }
  SDL_FreeSurface(s);
  return tex_ != nullptr;
}

TextureCache& TextureCache::Shared() {
  // Never destroyed: textures held by static objects may go after it at exit.
  static TextureCache* cache = new TextureCache();
  return *cache;
}

Texture* TextureCache::Get(std::string_view name) {
  std::string path = Assets::Resolve(name);
  if (path.empty()) {
    ENG_LOGE("picture not found: %.*s (asset directory %s)", static_cast<int>(name.size()),
             name.data(), Assets::Directory().c_str());
    return nullptr;
  }
  auto it = by_path_.find(path);
  if (it != by_path_.end()) return it->second;
  if (!renderer_) {
    ENG_LOGE("picture %s: no renderer yet", path.c_str());
    return nullptr;
  }
  auto* t = new Texture();
  t->path_ = path;
  if (!t->Load(renderer_)) {
    t->Release();
    return nullptr;
  }
  by_path_.emplace(path, t);
  return t;
}

void TextureCache::SetRenderer(SDL_Renderer* r) {
  if (r == renderer_) return;
  DropAll();
  renderer_ = r;
  ReloadAll();
}

void TextureCache::DropAll() {
  for (Texture* t : live_) {
    if (t->tex_) SDL_DestroyTexture(t->tex_);
    t->tex_ = nullptr;
  }
  ++generation_;
}

void TextureCache::ReloadAll() {
  DropAll();
  if (!renderer_) return;
  for (auto& [path, t] : by_path_) t->Load(renderer_);
}

void TextureCache::RemoveUnused() {
  for (auto it = by_path_.begin(); it != by_path_.end();) {
    if (it->second->RefCount() == 1) {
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
  ++generation_;
}

}  // namespace eng
