#pragma once
// What the director needs from a backend: the engine's renderer and the window's
// size. The SDL window and headless backends are in backend/sdl/.
#include "engine/base/Types.h"
#include "engine/input/TextInput.h"

namespace eng {

class Renderer;

class Backend : public TextInputHost {
 public:
  ~Backend() override = default;
  // Null when the backend could not make one.
  virtual Renderer* GetRenderer() = 0;
  // A window presents every frame; the headless backend only draws on request.
  virtual bool DrawsEveryFrame() const = 0;
  virtual void Present() {}
};

}  // namespace eng
