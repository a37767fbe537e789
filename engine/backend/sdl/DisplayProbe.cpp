/*
 * Finds out whether the X server offers direct rendering by asking for three extensions in turn
 * and stopping at the first one present.
 */
#include "engine/backend/sdl/DisplayProbe.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace eng {

DirectRendering ProbeDirectRendering(SDL_Window* window, std::string* by) {
  by->clear();
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the caller's version filled in first, or it fails.
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr)
    return DirectRendering::kUnknown;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (x11 == nullptr) return DirectRendering::kUnknown;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
  DirectRendering answer = DirectRendering::kUnknown;
  if (query != nullptr) {
    // Only from here on does finding nothing mean kAbsent; every earlier failure stays kUnknown.
    answer = DirectRendering::kAbsent;
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
      int opcode = 0, event = 0, error = 0;
      if (query(info.info.x11.display, name, &opcode, &event, &error)) {
        *by = name;
        answer = DirectRendering::kOffered;
        break;
      }
    }
  }
  // Gives back only the reference taken by dlopen above.
  dlclose(x11);
  return answer;
#else
  (void)window;
  return DirectRendering::kUnknown;
#endif
}

}  // namespace eng
