#pragma once
// Scenes and layers: full-window nodes placed by their bottom-left corner that
// scale and rotate about their centre (anchor 0.5, 0.5). Their size defaults to
// the window size at creation.
#include "engine/core/Node.h"

namespace eng {

class Layer : public Node {
 public:
  ENG_CREATABLE;
  static Layer* Create();

 protected:
  Layer();
};

// The root of a screen; pushed, popped and run by the Director.
class Scene : public Layer {
 public:
  ENG_CREATABLE;
  static Scene* Create();

 protected:
  Scene() = default;
};

// A layer filled with one colour; its alpha is the node's opacity.
class LayerColor : public Layer {
 public:
  ENG_CREATABLE;
  // Window-sized when width/height are 0.
  static LayerColor* Create(Color4 color, float width = 0, float height = 0);
  void Draw(Renderer& r, const Affine& to_world, uint8_t opacity) override;

 protected:
  LayerColor() = default;
};

}  // namespace eng
