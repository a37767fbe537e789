#pragma once
// Text. Label draws UTF-8 text in a font family at a size, optionally in a box
// with alignment and wrapping; CharAtlas draws digits cut from a picture strip.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/render/Text.h"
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

// Characters cut from a picture of equal cells, left to right then top to bottom.
// Anchor (0, 0). Characters without a cell are left blank (they still take their width).
class CharAtlas : public Node {
 public:
  ENG_CREATABLE;
  // Consecutive characters: cell 0 is `first`, cell 1 the character after it, ...
  static CharAtlas* Create(std::string_view text, std::string_view picture, int cell_width,
                           int cell_height, char first);
  // `cells` names the character of each cell in order, e.g. "0123456789-".
  static CharAtlas* Create(std::string_view text, std::string_view picture, int cell_width,
                           int cell_height, std::string_view cells);
  void SetString(std::string_view text);
  const std::string& String() const { return text_; }
  // The cell drawn for `c`, or -1 when the picture has none for it.
  int CellOf(char c) const;
  void Draw(Renderer& r, const Affine& to_world, uint8_t opacity) override;

 protected:
  CharAtlas() = default;
  static CharAtlas* Make(std::string_view picture, int cell_width, int cell_height);
  std::string text_;
  Ref<Texture> texture_;
  int cw_ = 1, ch_ = 1;
  std::array<int16_t, 256> cell_of_{};  // by character byte; -1: no cell
};

}  // namespace eng
