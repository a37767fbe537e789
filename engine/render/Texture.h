#pragma once
// Textures: pictures loaded from the asset directory (shared through the cache)
// and textures made from surfaces (text). A texture is an Object; sprites retain
// the texture they draw.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/base/Object.h"

struct SDL_Texture;
struct SDL_Surface;
struct SDL_Renderer;

namespace eng {

class Texture : public Object {
 public:
  ENG_CREATABLE;
  // A copy of the surface (the surface stays the caller's). Null without a renderer.
  static Texture* FromSurface(SDL_Surface* surface);
  ~Texture() override;

  SDL_Texture* Sdl() const { return tex_; }
  int Width() const { return w_; }
  int Height() const { return h_; }
  // The picture's file, empty for surface textures.
  const std::string& Path() const { return path_; }
  // A surface texture whose renderer went away (its owner must make it again).
  bool IsLost() const { return tex_ == nullptr; }

 private:
  friend class TextureCache;
  Texture();
  bool Load(SDL_Renderer* r);
  SDL_Texture* tex_ = nullptr;
  int w_ = 0, h_ = 0;
  std::string path_;
};

class TextureCache {
 public:
  static TextureCache& Shared();
  // The picture `name` (resolved in the asset directory), loaded once. Null (logged)
  // when missing or unreadable.
  Texture* Get(std::string_view name);
  // The renderer textures are made for. Changing it reloads every picture and marks
  // every surface texture lost.
  void SetRenderer(SDL_Renderer* r);
  SDL_Renderer* GetRenderer() const { return renderer_; }
  // Reloads pictures after the renderer's device was reset; surface textures are
  // marked lost.
  void ReloadAll();
  // Frees every SDL texture; call before the renderer is destroyed.
  void DropAll();
  // Drops pictures no sprite uses.
  void RemoveUnused();
  void Clear();
  std::size_t Count() const { return by_path_.size(); }
  // Grows whenever surface textures were lost.
  uint64_t Generation() const { return generation_; }

 private:
  friend class Texture;
  std::map<std::string, Texture*, std::less<>> by_path_;  // retained
  std::set<Texture*> live_;                               // every texture
  SDL_Renderer* renderer_ = nullptr;
  uint64_t generation_ = 1;
};

}  // namespace eng
