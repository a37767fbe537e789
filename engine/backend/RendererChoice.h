#pragma once
// Which SDL renderer a window draws with. GL pays only where the GPU draws it: GL on a
// software rasteriser costs more CPU per present than SDL's own software renderer, and
// creating its context alone takes a noticeable part of a start. So the choice is made
// before any GL context exists where the display can tell, and checked by GL's own name
// where it cannot.
#include <string>
#include <string_view>

namespace eng {

// What the display answers, before any GL context, about drawing GL on a GPU.
enum class DirectRendering {
  kUnknown,  // no quick answer (not X11, or libX11 not loadable)
  kOffered,  // the X server offers DRI3, DRI2 or a vendor's GL
  kAbsent,   // it offers none of them: its GL can only be a software rasteriser
};

struct RendererFacts {
  // SDL_RENDER_DRIVER (or the hint set otherwise): empty when nobody asked for one.
  std::string_view hint;
  // The value of LIBGL_ALWAYS_SOFTWARE; empty when unset.
  std::string_view libgl_always_software;
  DirectRendering direct = DirectRendering::kUnknown;
  // The extension that made `direct` kOffered (for the log line).
  std::string_view direct_by;
  // GL_RENDERER of a GL renderer already created; empty before one exists.
  std::string_view gl_renderer;
};

enum class RendererKind {
  kHinted,    // SDL picks the one the hint names
  kSoftware,  // SDL's software renderer
  kGl,        // an accelerated one (GL); with no gl_renderer yet: create it, then ask again
};

struct RendererChoice {
  RendererKind kind;
  // Why, for the log: "SDL_RENDER_DRIVER=software", "the X server offers DRI3", ...
  std::string why;
};

RendererChoice ChooseRenderer(const RendererFacts& facts);

// Whether a GL_RENDERER string names a software rasteriser (llvmpipe, softpipe, ...).
bool IsSoftwareGl(std::string_view gl_renderer);

}  // namespace eng
