#pragma once
// Pictures. A sprite retains its texture. Anchor (0.5, 0.5).
#include <string_view>

#include "engine/core/Node.h"
#include "engine/render/Texture.h"

namespace eng {

class Sprite : public Node {
 public:
  ENG_CREATABLE;
  // The whole picture `name` from the asset directory; null (logged) when missing.
  static Sprite* Create(std::string_view name);
  // A rectangle of the picture, in picture pixels with the origin at the top left.
  static Sprite* Create(std::string_view name, const Rect& rect);
  static Sprite* CreateWithTexture(Texture* texture);
  static Sprite* CreateWithTexture(Texture* texture, const Rect& rect);

  Texture* GetTexture() const { return texture_.get(); }
  // Keeps the current rectangle when `keep_rect`, else takes the whole picture.
  void SetTexture(Texture* texture, bool keep_rect = false);
  // Also sets the content size to the rectangle's size.
  void SetTextureRect(const Rect& rect);
  const Rect& TextureRect() const { return rect_; }
  void SetFlipX(bool v) { flip_x_ = v; }
  void SetFlipY(bool v) { flip_y_ = v; }
  bool IsFlipX() const { return flip_x_; }
  bool IsFlipY() const { return flip_y_; }

  void Draw(Renderer& r, const Affine& to_world, uint8_t opacity) override;
  bool CoversWindow(const Renderer& r, const Affine& to_world, uint8_t opacity) const override;

 protected:
  Sprite();
  bool Init(Texture* texture, const Rect* rect);
  Ref<Texture> texture_;
  Rect rect_;
  bool flip_x_ = false, flip_y_ = false;
};

// Sprites that share one picture, drawn together. Children must be sprites of the
// same texture (others are refused, logged).
class SpriteBatch : public Node {
 public:
  ENG_CREATABLE;
  static SpriteBatch* Create(std::string_view name);
  static SpriteBatch* CreateWithTexture(Texture* texture);
  Texture* GetTexture() const { return texture_.get(); }
  void AddChild(Node* child, int z = 0, int tag = kNoTag) override;

 protected:
  SpriteBatch() = default;
  Ref<Texture> texture_;
};

// A picture cut in nine: the corners keep their size, the edges and the centre
// stretch to the content size. `center` is the stretchable middle, in picture
// pixels (origin top left); an empty rectangle means the middle third.
class NineSlice : public Node {
 public:
  ENG_CREATABLE;
  static NineSlice* Create(std::string_view name, const Rect& center = {});
  static NineSlice* CreateWithTexture(Texture* texture, const Rect& center = {});
  // The drawn size (same as SetContentSize).
  void SetPreferredSize(Size s) { SetContentSize(s); }
  Size PreferredSize() const { return ContentSize(); }
  const Rect& CenterRect() const { return center_; }
  void Draw(Renderer& r, const Affine& to_world, uint8_t opacity) override;

 protected:
  NineSlice();
  Ref<Texture> texture_;
  Rect center_;
};

}  // namespace eng
