#pragma once
// The key that works a control, drawn on it only while the keyboard is in use (see
// input/Focus.h): white text on a dark cap. Anchor (0.5, 0.5), like a label.
#include <string_view>

#include "engine/nodes/Label.h"

namespace eng {

class KeyHint : public Label {
 public:
  ENG_CREATABLE;
  static KeyHint* Create(std::string_view text, float size = 20);
  // Draws nothing while the keyboard is not in use.
  void Draw(Renderer& r, const Affine& to_world, uint8_t opacity) override;

 protected:
  KeyHint() = default;
};

}  // namespace eng
