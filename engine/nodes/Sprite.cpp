/*
 * Draws pictures from retained textures: whole, in part or stretched. The Create functions look a
 * name up in the texture cache and pass the result to CreateWithTexture, which returns null for a
 * null texture. Source rectangles are in picture pixels with y down, while node space has y up.
 * Setting a sprite's source rectangle also sets its content size; NineSlice keeps the two apart
 * and stretches to the content size.
 */
#include "engine/nodes/Sprite.h"

#include <algorithm>
#include <cmath>

#include "engine/core/TextureCache.h"
#include "engine/render/Renderer.h"
#include "engine/services/Log.h"

namespace eng {

Sprite::Sprite() {
  SetAnchorPoint({0.5f, 0.5f});
  SetCascadeOpacity(true);
}

bool Sprite::Init(Texture* texture, const Rect* rect) {
  if (!texture) return false;
  texture_ = texture;
  SetTextureRect(rect ? *rect
                      : Rect(0, 0, static_cast<float>(texture->Width()),
                             static_cast<float>(texture->Height())));
  return true;
}

Sprite* Sprite::Create(std::string_view name) {
  return CreateWithTexture(TextureCache::Shared().Get(name));
}

Sprite* Sprite::Create(std::string_view name, const Rect& rect) {
  return CreateWithTexture(TextureCache::Shared().Get(name), rect);
}

Sprite* Sprite::CreateWithTexture(Texture* texture) {
  if (!texture) return nullptr;
  auto* s = MakeAutoreleased<Sprite>();
  s->Init(texture, nullptr);
  return s;
}

Sprite* Sprite::CreateWithTexture(Texture* texture, const Rect& rect) {
  if (!texture) return nullptr;
  auto* s = MakeAutoreleased<Sprite>();
  s->Init(texture, &rect);
  return s;
}

// A null texture leaves the rectangle and content size as they were, and Draw then draws nothing.
void Sprite::SetTexture(Texture* texture, bool keep_rect) {
  texture_ = texture;
  if (texture && !keep_rect)
    SetTextureRect(
        Rect(0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())));
}

void Sprite::SetTextureRect(const Rect& rect) {
  rect_ = rect;
  SetContentSize(rect.size);
}

void Sprite::Draw(Renderer& r, const Affine& to_world, uint8_t opacity) {
  if (!texture_) return;
  r.DrawTexture(*texture_, rect_, to_world, ContentSize(), Color(), opacity, flip_x_, flip_y_);
}

// Doubtful cases count as not covering: a quarter turn is refused even if its box would fill the
// window.
bool Sprite::CoversWindow(const Renderer& r, const Affine& m, uint8_t opacity) const {
  if (!texture_ || opacity != 255 || !r.IsOpaque(*texture_)) return false;
  if (m.b != 0 || m.c != 0) return false;  // turned or sheared
  Size s = ContentSize();
  if (s.width <= 0 || s.height <= 0) return false;
  Rect box = m.ApplyToRect(Rect(0, 0, s.width, s.height));
  const float k = r.PixelsPerPoint();
  const Size px = r.PixelSize();
  // With k 2 and a window of 1600 by 1200 pixels, a box from (0, 0) to (800, 600) covers it; one
  // 799 wide reaches 1598 and does not.
  return box.MinX() * k <= 0 && box.MinY() * k <= 0 && box.MaxX() * k >= px.width &&
         box.MaxY() * k >= px.height;
}

SpriteBatch* SpriteBatch::Create(std::string_view name) {
  return CreateWithTexture(TextureCache::Shared().Get(name));
}

SpriteBatch* SpriteBatch::CreateWithTexture(Texture* texture) {
  if (!texture) return nullptr;
  auto* b = MakeAutoreleased<SpriteBatch>();
  b->texture_ = texture;
  return b;
}

void SpriteBatch::AddChild(Node* child, int z, int tag) {
  auto* s = dynamic_cast<Sprite*>(child);
  // A null child fails the cast and is refused too. Textures are compared by pointer, so an equal
  // picture in another texture does not match.
  if (!s || s->GetTexture() != texture_.get()) {
    ENG_LOGE("SpriteBatch: a child must be a sprite of the batch's picture");
    return;
  }
  Node::AddChild(child, z, tag);
}

NineSlice::NineSlice() {
  SetAnchorPoint({0.5f, 0.5f});
}

NineSlice* NineSlice::Create(std::string_view name, const Rect& center) {
  return CreateWithTexture(TextureCache::Shared().Get(name), center);
}

NineSlice* NineSlice::CreateWithTexture(Texture* texture, const Rect& center) {
  if (!texture) return nullptr;
  auto* n = MakeAutoreleased<NineSlice>();
  n->texture_ = texture;
  float w = static_cast<float>(texture->Width()), h = static_cast<float>(texture->Height());
  // Whole picture pixels: a fractional cut would blur or seam the edges.
  Rect c =
      center.size.width > 0 && center.size.height > 0 ? center : Rect(w / 3, h / 3, w / 3, h / 3);
  // Rounds the edges, not the size: the middle third of a picture 32 wide runs from 10.67 to
  // 21.33, giving 11 to 21 and a width of 10.
  float x0 = std::round(c.MinX()), y0 = std::round(c.MinY());
  n->center_ = Rect(x0, y0, std::round(c.MaxX()) - x0, std::round(c.MaxY()) - y0);
  n->SetContentSize({w, h});
  return n;
}

void NineSlice::Draw(Renderer& r, const Affine& to_world, uint8_t opacity) {
  if (!texture_) return;
  const float tw = static_cast<float>(texture_->Width()),
              th = static_cast<float>(texture_->Height());
  // Source columns and rows (picture pixels, y down).
  const float sx[4] = {0, center_.MinX(), center_.MaxX(), tw};
  const float sy[4] = {0, center_.MinY(), center_.MaxY(), th};
  Size size = ContentSize();
  // Corners keep their size unless the node is smaller than both together.
  float left = sx[1], right = tw - sx[2], top = sy[1], bottom = th - sy[2];
  // Corners of 12 and 12 on a node 18 wide scale by 18 / 24 = 0.75 to 9 each, which leaves the
  // middle column no width.
  float kx = left + right > size.width && left + right > 0 ? size.width / (left + right) : 1.0f;
  float ky = top + bottom > size.height && top + bottom > 0 ? size.height / (top + bottom) : 1.0f;
  const float dx[4] = {0, left * kx, size.width - right * kx, size.width};
  // Local y is up: the picture's top row is at the node's top.
  const float dy[4] = {size.height, size.height - top * ky, bottom * ky, 0};
  // With height 100, top 10 and bottom 20, dy is 100, 90, 20, 0; it falls as the row grows, so a
  // row's lower edge is dy[row + 1].
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      Rect src(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
      float w = dx[col + 1] - dx[col], h = dy[row] - dy[row + 1];
      // Drops empty pieces, such as an edge column when the centre reaches the picture's side.
      if (src.size.width <= 0 || src.size.height <= 0 || w <= 0 || h <= 0) continue;
      Affine piece = to_world * Affine::Translate(dx[col], dy[row + 1]);
      r.DrawTexture(*texture_, src, piece, {w, h}, Color(), opacity);
    }
  }
}

}  // namespace eng
