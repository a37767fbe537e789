#pragma once
// Asks the display, before any GL context exists, whether its GL can run on a GPU.
#include <string>

#include "engine/backend/RendererChoice.h"

struct SDL_Window;

namespace eng {

// On X11: whether the server offers DRI3, DRI2 or NVIDIA's GLX (`*by` names the one found).
// A few round trips to the server; kUnknown elsewhere. libX11 is opened at run time (SDL has
// it loaded already on X11), so the program gains no link dependency.
DirectRendering ProbeDirectRendering(SDL_Window* window, std::string* by);

}  // namespace eng
