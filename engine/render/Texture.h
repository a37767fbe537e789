#pragma once
// Textures: pictures (loaded by path, see core/TextureCache.h for names) and text,
// made by the renderer. A texture is an Object; sprites retain the texture they draw.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "engine/base/Object.h"
#include "engine/render/Renderer.h"

namespace eng {

class Texture : public Object {
 public:
  ENG_CREATABLE;
  // Takes the renderer's image (text). Null for a null image.
  static Texture* FromImage(std::unique_ptr<TextureImage> image);
  // A picture file, loaded by Load.
  static Texture* ForPicture(std::string path);
  ~Texture() override;

  // The renderer's pixels, null while lost.
  const TextureImage* Image() const { return image_.get(); }
  int Width() const { return w_; }
  int Height() const { return h_; }
  // The picture's file, empty for text textures.
  const std::string& Path() const { return path_; }
  // A text texture whose renderer went away (its owner must make it again).
  bool IsLost() const { return image_ == nullptr; }

  // (Re)loads the picture through `r`; false (logged) when it cannot be read.
  bool Load(Renderer* r);
  // Frees the renderer's pixels (before that renderer goes).
  void Drop() { image_.reset(); }
  // Changes whenever the pixels may have (a new texture or a reload): what a frame
  // compares to tell whether it looks the same as the last one.
  uint64_t Serial() const { return serial_; }
  // Every texture alive now.
  static const std::set<Texture*>& Live();

 private:
  Texture();
  std::unique_ptr<TextureImage> image_;
  int w_ = 0, h_ = 0;
  std::string path_;
  uint64_t serial_;
};

}  // namespace eng
