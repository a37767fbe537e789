#pragma once
// Text. Label draws UTF-8 text in a font family at a size, optionally in a box
// with alignment and wrapping; CharAtlas draws digits cut from a picture strip.
#include <string>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/render/Font.h"
#include "engine/render/Texture.h"

namespace eng {

// Anchor (0.5, 0.5). Without a box the content size is the text's size; with a
// box (width > 0) lines wrap at its width, and with a height the content size is
// the box and the text is aligned inside it.
class Label : public Node {
 public:
  ENG_CREATABLE;
  static Label* Create(std::string_view text, std::string_view family, float size, Size box = {},
                       HAlign h = HAlign::Center, VAlign v = VAlign::Top);
  void SetString(std::string_view text);
  const std::string& String() const { return text_; }
  void SetFontSize(float size);
  float FontSize() const { return size_; }
  void SetFontFamily(std::string_view family);
  const std::string& FontFamily() const { return family_; }
  void SetBox(Size box);
  Size Box() const { return box_; }
  void SetHorizontalAlignment(HAlign h);
  void SetVerticalAlignment(VAlign v);
  // False when no font could be found (the label then draws nothing).
  bool HasFont();
  // The rendered text (white, tinted when drawn); null for empty text.
  Texture* GetTexture() const { return texture_.get(); }

  void Draw(Renderer& r, const Affine& to_world, uint8_t opacity) override;

 protected:
  Label();
  void Rebuild();
  std::string text_, family_;
  float size_ = 20;
  Size box_;
  HAlign h_ = HAlign::Center;
  VAlign v_ = VAlign::Top;
  Ref<Texture> texture_;
  uint64_t generation_ = 0;
  bool dirty_ = true;
};

// Characters cut from a picture of equal cells, left to right then top to bottom,
// the first cell being `first`. Anchor (0, 0). Characters without a cell are left
// blank (they still take their width).
class CharAtlas : public Node {
 public:
  ENG_CREATABLE;
  static CharAtlas* Create(std::string_view text, std::string_view picture, int cell_width,
                           int cell_height, char first);
  void SetString(std::string_view text);
  const std::string& String() const { return text_; }
  void Draw(Renderer& r, const Affine& to_world, uint8_t opacity) override;

 protected:
  CharAtlas() = default;
  std::string text_;
  Ref<Texture> texture_;
  int cw_ = 1, ch_ = 1;
  unsigned char first_ = '0';
};

}  // namespace eng
