/*
 * Builds a label in the simhei family and, while the keyboard is in use, fills a dark rectangle
 * behind its text.
 */
#include "engine/nodes/KeyHint.h"

#include "engine/input/Focus.h"
#include "engine/render/Renderer.h"

namespace eng {
namespace {
constexpr float kPad = 4;
}

KeyHint* KeyHint::Create(std::string_view text, float size) {
  auto* k = MakeAutoreleased<KeyHint>();
  k->text_ = std::string(text);
  k->family_ = "simhei";
  k->size_ = size;
  k->Rebuild();
  return k;
}

void KeyHint::Draw(Renderer& r, const Affine& to_world, uint8_t opacity) {
  if (!KeyboardInUse()) return;
  const Size s = ContentSize();
  // Adds 4 at each side and 2 above and below: 30 by 20 text gets 38 by 24.
  r.FillRect(to_world * Affine::Translate(-kPad, -kPad / 2), {s.width + 2 * kPad, s.height + kPad},
             {20, 20, 20, static_cast<uint8_t>(opacity * 200 / 255)});
  Label::Draw(r, to_world, opacity);
}

}  // namespace eng
