/*
 * Keeps a set of the textures alive and stamps them from one counter, so that a reload shows up as
 * a new serial.
 */
#include "engine/render/Texture.h"

#include "engine/services/Log.h"

namespace eng {
namespace {
std::set<Texture*>& LiveSet() {
  // Never destroyed: textures held by static objects may go after it at exit.
  static auto* live = new std::set<Texture*>();
  return *live;
}
uint64_t g_next_serial = 1;
}  // namespace

const std::set<Texture*>& Texture::Live() {
  return LiveSet();
}

Texture* Texture::FromImage(std::unique_ptr<TextureImage> image) {
  if (!image) return nullptr;
  auto* tex = MakeAutoreleased<Texture>();
  tex->w_ = image->Width();
  tex->h_ = image->Height();
  tex->image_ = std::move(image);
  return tex;
}

// Has no pixels until Load, and unlike FromImage's result it is not autoreleased.
Texture* Texture::ForPicture(std::string path) {
  auto* t = new Texture();
  t->path_ = std::move(path);
  return t;
}

Texture::Texture() : serial_(g_next_serial++) {
  LiveSet().insert(this);
}

Texture::~Texture() {
  LiveSet().erase(this);
}

bool Texture::Load(Renderer* r) {
  // Dropped before reading: a failed load leaves no image and a new serial, but the old width and
  // height.
  image_.reset();
  serial_ = g_next_serial++;
  if (!r) return false;
  image_ = r->LoadPicture(path_);
  if (!image_) return false;
  w_ = image_->Width();
  h_ = image_->Height();
  return true;
}

}  // namespace eng
