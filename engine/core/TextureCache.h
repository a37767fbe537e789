#pragma once
// Pictures by asset name, loaded once through the current renderer.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/render/Texture.h"

namespace eng {

class TextureCache {
 public:
  static TextureCache& Shared();
  // The picture `name` (resolved in the asset directory), loaded once. Null (logged)
  // when missing or unreadable.
  Texture* Get(std::string_view name);
  // The renderer textures are made for. Changing it reloads every picture and marks
  // every text texture lost.
  void SetRenderer(Renderer* r);
  Renderer* GetRenderer() const { return renderer_; }
  // Reloads pictures after the renderer's device was reset; text textures are
  // marked lost.
  void ReloadAll();
  // Frees every texture's pixels; call before the renderer is destroyed.
  void DropAll();
  // Drops pictures no sprite uses.
  void RemoveUnused();
  void Clear();
  std::size_t Count() const { return by_path_.size(); }
  // Grows whenever text textures were lost.
  uint64_t Generation() const { return generation_; }

 private:
  std::map<std::string, Texture*, std::less<>> by_path_;  // retained
  // The picture each name was found as, in the asset directory `names_dir_`: screens make
  // sprites by the hundred, and looking each name up on disk again was most of their cost.
  std::map<std::string, Texture*, std::less<>> by_name_;
  std::string names_dir_;
  Renderer* renderer_ = nullptr;
  uint64_t generation_ = 1;
};

}  // namespace eng
