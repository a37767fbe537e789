/*
 * Draws text in two ways, both from a texture. Label renders its whole string into one: the
 * setters store a value and call Rebuild, and Draw reuses the result until the texture cache's
 * generation changes or the texture is lost. CharAtlas renders no text itself; a table maps each
 * byte to a cell of a picture, and Draw places one cell per byte, side by side.
 */
#include "engine/nodes/Label.h"

#include <cmath>

#include "engine/core/Fonts.h"
#include "engine/core/TextureCache.h"
#include "engine/render/Renderer.h"

namespace eng {

Label::Label() {
  SetAnchorPoint({0.5f, 0.5f});
  SetCascadeOpacity(true);
}

Label* Label::Create(std::string_view text, std::string_view family, float size, Size box, HAlign h,
                     VAlign v) {
  auto* l = MakeAutoreleased<Label>();
  l->text_ = std::string(text);
  l->family_ = std::string(family);
  l->size_ = size;
  l->box_ = box;
  l->h_ = h;
  l->v_ = v;
  l->Rebuild();
  return l;
}

void Label::SetString(std::string_view text) {
  // Only this setter skips an unchanged value; the others render again.
  if (text == text_) return;
  text_ = std::string(text);
  Rebuild();
}

void Label::SetFontSize(float size) {
  size_ = size;
  Rebuild();
}

void Label::SetFontFamily(std::string_view family) {
  family_ = std::string(family);
  Rebuild();
}

void Label::SetBox(Size box) {
  box_ = box;
  Rebuild();
}

void Label::SetHorizontalAlignment(HAlign h) {
  h_ = h;
  Rebuild();
}

void Label::SetVerticalAlignment(VAlign v) {
  v_ = v;
  Rebuild();
}

bool Label::HasFont() {
  return Fonts::Get(family_, static_cast<int>(std::lround(size_))) != nullptr;
}

void Label::Rebuild() {
  const Font* font = Fonts::Get(family_, static_cast<int>(std::lround(size_)));
  texture_.reset();
  // Recorded even when no texture results, so Draw does not rebuild on every call for empty text
  // or a missing font.
  generation_ = TextureCache::Shared().Generation();
  // A height without a width is not passed to the renderer; it counts only below, for the size of
  // a label with no texture.
  Size box = box_.width > 0 ? box_ : Size();
  Renderer* r = TextureCache::Shared().GetRenderer();
  if (font && r) texture_ = Texture::FromImage(r->RenderText(*font, text_, box, h_, v_));
  if (texture_) {
    SetContentSize({static_cast<float>(texture_->Width()), static_cast<float>(texture_->Height())});
  } else {
    // Empty text still takes its box (or one line's height), so layouts stay put.
    float h = font ? static_cast<float>(font->Height()) : 0;
    SetContentSize({box_.width, box_.height > 0 ? box_.height : h});
  }
}

void Label::Draw(Renderer& r, const Affine& to_world, uint8_t opacity) {
  if (generation_ != TextureCache::Shared().Generation() || (texture_ && texture_->IsLost()))
    Rebuild();
  if (!texture_) return;
  Rect src(0, 0, static_cast<float>(texture_->Width()), static_cast<float>(texture_->Height()));
  r.DrawTexture(*texture_, src, to_world, ContentSize(), Color(), opacity);
}

CharAtlas* CharAtlas::Make(std::string_view picture, int cell_width, int cell_height) {
  Texture* t = TextureCache::Shared().Get(picture);
  if (!t || cell_width <= 0 || cell_height <= 0) return nullptr;
  auto* a = MakeAutoreleased<CharAtlas>();
  a->texture_ = t;
  a->cw_ = cell_width;
  a->ch_ = cell_height;
  // The table starts as zeros, which would send every byte to cell 0.
  a->cell_of_.fill(-1);
  return a;
}

CharAtlas* CharAtlas::Create(std::string_view text, std::string_view picture, int cell_width,
                             int cell_height, char first) {
  CharAtlas* a = Make(picture, cell_width, cell_height);
  if (!a) return nullptr;
  // With `first` '0' (48), '5' (53) gets cell 5; bytes below `first` keep -1.
  for (int c = static_cast<unsigned char>(first); c < 256; ++c)
    a->cell_of_[c] = static_cast<int16_t>(c - static_cast<unsigned char>(first));
  a->SetString(text);
  return a;
}

CharAtlas* CharAtlas::Create(std::string_view text, std::string_view picture, int cell_width,
                             int cell_height, std::string_view cells) {
  CharAtlas* a = Make(picture, cell_width, cell_height);
  if (!a) return nullptr;
  // A byte listed twice ends up with its later cell.
  for (std::size_t i = 0; i < cells.size() && i < 256; ++i)
    a->cell_of_[static_cast<unsigned char>(cells[i])] = static_cast<int16_t>(i);
  a->SetString(text);
  return a;
}

int CharAtlas::CellOf(char c) const {
  const int index = cell_of_[static_cast<unsigned char>(c)];
  if (!texture_ || index < 0) return -1;
  // Counts whole cells: a 100 by 32 picture with 16 by 16 cells has 6 * 2 = 12, so index 12 gives
  // -1.
  const int cells = (texture_->Width() / cw_) * (texture_->Height() / ch_);
  return index < cells ? index : -1;
}

void CharAtlas::SetString(std::string_view text) {
  // The width counts bytes, so a two-byte UTF-8 character takes the width of two cells.
  text_ = std::string(text);
  SetContentSize(
      {static_cast<float>(text_.size()) * static_cast<float>(cw_), static_cast<float>(ch_)});
}

void CharAtlas::Draw(Renderer& r, const Affine& to_world, uint8_t opacity) {
  if (!texture_) return;
  const int cols = texture_->Width() / cw_;
  const int rows = texture_->Height() / ch_;
  if (cols <= 0 || rows <= 0) return;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    const int index = CellOf(text_[i]);
    if (index < 0) continue;
    // With 10 columns, index 12 is column 2, row 1; a cell of 16 by 24 then starts at (32, 24).
    Rect src(static_cast<float>((index % cols) * cw_), static_cast<float>((index / cols) * ch_),
             static_cast<float>(cw_), static_cast<float>(ch_));
    Affine cell = to_world * Affine::Translate(static_cast<float>(i) * static_cast<float>(cw_), 0);
    r.DrawTexture(*texture_, src, cell, {static_cast<float>(cw_), static_cast<float>(ch_)}, Color(),
                  opacity);
  }
}

}  // namespace eng
