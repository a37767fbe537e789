/*
 * Makes a window's SDL renderer in stages. The facts known beforehand give a first choice; if that
 * brings up a GL renderer, its GL_RENDERER string is added to the same facts and the choice is
 * made again, which can replace it with the software one. If nothing exists after that,
 * accelerated and then software are tried, and the log line compares what was made with the last
 * choice.
 */
#include "engine/backend/sdl/WindowRenderer.h"

#include <SDL.h>

#include <string>

#include "engine/backend/RendererChoice.h"
#include "engine/backend/sdl/DisplayProbe.h"
#include "engine/services/Log.h"

namespace eng {

namespace {

// GL_RENDERER of the context a GL renderer has just made current; empty for other renderers.
std::string GlRendererName(SDL_Renderer* r) {
  SDL_RendererInfo info;
  // glGetString works only with a current context, hence the last check.
  if (SDL_GetRendererInfo(r, &info) != 0 || info.name == nullptr ||
      (SDL_strcmp(info.name, "opengl") != 0 && SDL_strcmp(info.name, "opengles2") != 0) ||
      SDL_GL_GetCurrentContext() == nullptr)
    return {};
  using GetString = const unsigned char* (*)(unsigned int);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get != nullptr ? get(kGlRenderer) : nullptr;
  return name != nullptr ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

}  // namespace

SDL_Renderer* CreateWindowRenderer(SDL_Window* window) {
  const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const char* soft = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
  RendererFacts facts;
  facts.hint = hint != nullptr ? hint : "";
  facts.libgl_always_software = soft != nullptr ? soft : "";
  std::string by;
  // A driver named by the hint skips the probe, so facts.direct keeps its default.
  if (facts.hint.empty()) facts.direct = ProbeDirectRendering(window, &by);
  facts.direct_by = by;
  RendererChoice choice = ChooseRenderer(facts);

  SDL_Renderer* r = nullptr;
  if (choice.kind == RendererKind::kSoftware) {
    r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  } else {
    // A hint names its driver whatever the flags say.
    r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (r != nullptr && choice.kind == RendererKind::kGl) {
      const std::string gl = GlRendererName(r);
      facts.gl_renderer = gl;
      // An empty name tells nothing new, so the first choice stands.
      if (!gl.empty()) choice = ChooseRenderer(facts);
      if (choice.kind == RendererKind::kSoftware) {
        // SDL allows one renderer per window, so the GL one has to go before the software one is
        // created.
        SDL_DestroyRenderer(r);
        r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
      }
    }
  }
  // Whatever was chosen, a window draws with what can be made.
  if (r == nullptr) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (r == nullptr) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (r == nullptr) return nullptr;
  // Zeroed, so a failed query leaves flags at 0, which counts as not software.
  SDL_RendererInfo info{};
  const char* name = SDL_GetRendererInfo(r, &info) == 0 && info.name != nullptr ? info.name : "?";
  const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  if ((choice.kind == RendererKind::kSoftware && !software) ||
      (choice.kind == RendererKind::kGl && software))
    ENG_LOGI("renderer: %s, as the one wanted could not be made (%s)", name, choice.why.c_str());
  else
    ENG_LOGI("renderer: %s, as %s", name, choice.why.c_str());
  return r;
}

}  // namespace eng
