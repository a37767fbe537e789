/*
 * Sets up window-sized nodes and a layer that fills its own box with a colour.
 */
#include "engine/core/Layer.h"

#include "engine/core/NodeHost.h"
#include "engine/render/Renderer.h"

namespace eng {

Layer::Layer() {
  SetIgnoreAnchorForPosition(true);
  SetAnchorPoint({0.5f, 0.5f});
  SetContentSize(Host().WinSize());
}

Layer* Layer::Create() {
  return MakeAutoreleased<Layer>();
}
Scene* Scene::Create() {
  return MakeAutoreleased<Scene>();
}

LayerColor* LayerColor::Create(Color4 color, float width, float height) {
  auto* l = MakeAutoreleased<LayerColor>();
  if (width > 0 || height > 0) l->SetContentSize({width, height});
  l->SetColor({color.r, color.g, color.b});
  l->SetOpacity(color.a);
  return l;
}

// Fills with the opacity passed in, which Node::Visit has already combined with what the parent
// hands down, not with the node's own value.
void LayerColor::Draw(Renderer& r, const Affine& to_world, uint8_t opacity) {
  Color3 c = Color();
  r.FillRect(to_world, ContentSize(), {c.r, c.g, c.b, opacity});
}

}  // namespace eng
