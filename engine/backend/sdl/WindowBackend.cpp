/*
 * Connects an SDL window to the director: Open creates the window and renderer, Run waits for
 * events, passes them to Handle and runs a frame when one is due. The frame size is fixed when the
 * window opens; later resizes only change fit_, which scales and centres that frame. Drawing uses
 * the fit through the SDL viewport and scale, and ToPoints applies it backwards to the mouse, so
 * both must come from the same fit_.
 */
#include "engine/backend/sdl/WindowBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/backend/sdl/WindowRenderer.h"
#include "engine/core/TextureCache.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/input/Keys.h"
#include "engine/services/Clipboard.h"
#include "engine/services/Log.h"

namespace eng {

void ApplyFrameFit(SDL_Renderer* r, const FrameFit& fit) {
  if (!r) return;
  // SDL stores the viewport multiplied by the current scale, so set it unscaled.
  SDL_RenderSetScale(r, 1, 1);
  // FitFrame yields whole numbers for a drawable measured in whole pixels, so the casts lose
  // nothing.
  SDL_Rect vp{static_cast<int>(fit.viewport.MinX()), static_cast<int>(fit.viewport.MinY()),
              static_cast<int>(fit.viewport.size.width),
              static_cast<int>(fit.viewport.size.height)};
  SDL_RenderSetViewport(r, &vp);
  SDL_RenderSetScale(r, fit.scale, fit.scale);
}

WindowBackend::~WindowBackend() {
  SetClipboardWriter(nullptr);
  if (Director::Shared().GetBackend() == this) Director::Shared().SetBackend(nullptr);
  // Textures belong to the SDL renderer, so the cache lets go of them before it is destroyed, and
  // the renderer goes before its window.
  if (TextureCache::Shared().GetRenderer() == &renderer_)
    TextureCache::Shared().SetRenderer(nullptr);
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (window_) SDL_DestroyWindow(window_);
}

bool WindowBackend::Open(const WindowOptions& options) {
  options_ = options;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    ENG_LOGE("no display: %s", SDL_GetError());
    return false;
  }
  // Without a display SDL falls back to its invisible drivers; a window nobody can see is
  // a failure unless someone asked for that driver by name (tests do).
  if (const char* driver = SDL_GetCurrentVideoDriver();
      driver != nullptr && SDL_getenv("SDL_VIDEODRIVER") == nullptr &&
      (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
    ENG_LOGE("no display: only the invisible video driver \"%s\" is available", driver);
    // Balances the SDL_InitSubSystem above, since SDL counts these calls.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  // A software renderer's frame goes to the window as it is (X11 shared memory), not through
  // a GL texture drawn again each frame; the environment may still ask for that.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  Uint32 flags =
      SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             options.width, options.height, flags);
  // The failures from here on leave what was created in the members, and the destructor frees it.
  if (!window_) {
    ENG_LOGE("cannot open the window: %s", SDL_GetError());
    return false;
  }
  sdl_ = CreateWindowRenderer(window_);
  if (!sdl_) {
    ENG_LOGE("no renderer: %s", SDL_GetError());
    return false;
  }
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl_, &w, &h);
  // Taken in output pixels, which on a high-density display can be more than the width and height
  // asked for. This size stays the layout size for the life of the window.
  fit_.frame = {static_cast<float>(w), static_cast<float>(h)};
  renderer_.SetTarget(sdl_, fit_.frame, PixelsPerPoint());
  Refit();
  // Keys type text only while a text box has the focus.
  SDL_StopTextInput();
  SetClipboardWriter(
      [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; });
  return true;
}

void WindowBackend::Refit() {
  int w = 0, h = 0;
  // A window without a usable size keeps its last fit, so nothing later divides by a zero scale.
  if (!sdl_ || SDL_GetRendererOutputSize(sdl_, &w, &h) != 0 || w <= 0 || h <= 0) return;
  // For example, a 960 by 640 frame in a 1920 by 1000 window gets the scale min(2, 1.5625) =
  // 1.5625, a viewport of 1500 by 1000 and bars of 210 pixels left and right.
  fit_ = FitFrame(fit_.frame, {static_cast<float>(w), static_cast<float>(h)});
  ApplyFrameFit(sdl_, fit_);
}

// SDL reports the mouse in window units but draws in pixels. A 960 wide window with 1920 pixels
// gives 0.5. The fallback of 1 keeps ToPoints from dividing by zero.
Vec2 WindowBackend::WindowPerDrawable() const {
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  if (sdl_) SDL_GetRendererOutputSize(sdl_, &dw, &dh);
  if (ww <= 0 || wh <= 0 || dw <= 0 || dh <= 0) return {1, 1};
  return {static_cast<float>(ww) / static_cast<float>(dw),
          static_cast<float>(wh) / static_cast<float>(dh)};
}

void WindowBackend::Present() {
  SDL_RenderPresent(sdl_);
  if (!first_frame_done_) {
    // Set before the call, so a Present() from inside the call-back does not call it again.
    first_frame_done_ = true;
    if (options_.on_first_frame) options_.on_first_frame();
  }
}

void WindowBackend::StartTextInput(Rect area) {
  // `area` is in frame pixels; the IME wants window coordinates.
  Rect d = fit_.ToDrawable(area);
  // Two steps: fit_ takes the area from frame to drawable pixels, and k takes those to window
  // units.
  Vec2 k = WindowPerDrawable();
  SDL_Rect r{static_cast<int>(std::lround(d.MinX() * k.x)),
             static_cast<int>(std::lround(d.MinY() * k.y)),
             static_cast<int>(std::lround(d.size.width * k.x)),
             static_cast<int>(std::lround(d.size.height * k.y))};
  SDL_SetTextInputRect(&r);
  SDL_StartTextInput();
}

void WindowBackend::StopTextInput() {
  SDL_StopTextInput();
}

Vec2 WindowBackend::ToPoints(int x, int y) const {
  Vec2 k = WindowPerDrawable();
  // Window units to drawable pixels to frame pixels; a point on a bar ends up outside the frame.
  Vec2 f = fit_.ToFrame({static_cast<float>(x) / k.x, static_cast<float>(y) / k.y});
  float ppp = PixelsPerPoint();
  // SDL counts y downwards and the engine upwards: in a frame 640 high, y = 100 from the top
  // becomes 540.
  return {f.x / ppp, (fit_.frame.height - f.y) / ppp};
}

namespace {
// The engine's key codes (engine/input/Keys.h); 0 for keys the engine does not route.
int KeyCodeOf(SDL_Keycode k) {
  switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return kKeyEscape;
    case SDLK_TAB:
      return kKeyTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kKeyReturn;
    case SDLK_BACKSPACE:
      return kKeyBackspace;
    case SDLK_LEFT:
      return kKeyLeft;
    case SDLK_RIGHT:
      return kKeyRight;
    case SDLK_UP:
      return kKeyUp;
    case SDLK_DOWN:
      return kKeyDown;
    case SDLK_SPACE:
      return kKeySpace;
    default:
      break;
  }
  // SDL's codes for these keys are their ASCII characters, so they pass through unchanged.
  if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9)) return static_cast<int>(k);
  // SDL numbers the keypad from 1 to 9 with 0 after 9, so 0 cannot be part of this sum and has its
  // own line below.
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return '1' + static_cast<int>(k - SDLK_KP_1);
  if (k == SDLK_KP_0) return '0';
  return 0;
}
}  // namespace

void WindowBackend::Handle(const SDL_Event& e, Application& app) {
  Director& d = Director::Shared();
  switch (e.type) {
    case SDL_QUIT:
      d.End();
      quit_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
      // mouse_down_ pairs each Began with one Ended for touch 0, and motion counts only in
      // between.
      if (e.button.button == SDL_BUTTON_LEFT && !mouse_down_) {
        mouse_down_ = true;
        d.DispatchTouch(TouchPhase::Began, 0, ToPoints(e.button.x, e.button.y));
      }
      break;
    case SDL_MOUSEMOTION:
      if (mouse_down_) d.DispatchTouch(TouchPhase::Moved, 0, ToPoints(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && mouse_down_) {
        mouse_down_ = false;
        d.DispatchTouch(TouchPhase::Ended, 0, ToPoints(e.button.x, e.button.y));
      }
      break;
    case SDL_KEYDOWN: {
      SDL_Keycode k = e.key.keysym.sym;
      // Taken as a paste only while a text box has the focus, and then not sent on as a key;
      // otherwise Ctrl+V is dispatched like other keys.
      if (k == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) && d.GetTextInput().Focus()) {
        // Pasted text goes through the box's own filters and length limit.
        if (SDL_HasClipboardText()) {
          if (char* text = SDL_GetClipboardText()) {
            d.GetTextInput().Insert(text);
            // SDL allocates the clipboard text, so it has to be freed with SDL_free.
            SDL_free(text);
          }
        }
      } else if (int code = KeyCodeOf(k); code != 0) {
        // A held key repeats only where repeating is moving (arrows, deleting): a held
        // Enter must not play a second tile.
        const bool moves = code == kKeyLeft || code == kKeyRight || code == kKeyUp ||
                           code == kKeyDown || code == kKeyBackspace || code == kKeyTab;
        if (e.key.repeat != 0 && !moves) break;
        d.DispatchKey(
            {code, (e.key.keysym.mod & KMOD_SHIFT) != 0, (e.key.keysym.mod & KMOD_CTRL) != 0});
      }
      break;
    }
    case SDL_TEXTINPUT:
      d.GetTextInput().Insert(e.text.text);
      break;
    case SDL_TEXTEDITING:
      d.GetTextInput().Compose(e.edit.text);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // SDL has just reset the viewport to the whole window; the frame size
          // (and so every layout) stays.
          Refit();
          d.RequestRedraw();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          d.RequestRedraw();
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          // The application events below share this flag, so the app hears of each change once
          // even if SDL reports it both ways.
          if (!minimised_) {
            minimised_ = true;
            app.OnBackground();
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          d.RequestRedraw();
          // SHOWN also arrives when the window first opens; the flag keeps that from counting as a
          // return from the background.
          if (minimised_) {
            minimised_ = false;
            app.OnForeground();
          }
          break;
        default:
          break;
      }
      break;
    case SDL_APP_DIDENTERBACKGROUND:
      if (!minimised_) {
        minimised_ = true;
        app.OnBackground();
      }
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      if (minimised_) {
        minimised_ = false;
        app.OnForeground();
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
    case SDL_RENDER_TARGETS_RESET:
      // The fit is restored first, so whatever the director and the app do in response finds the
      // viewport in place.
      Refit();
      d.OnRendererReset();
      app.OnRendererReset();
      break;
    default:
      break;
  }
}

int WindowBackend::Run(Application& app) {
  // Without a successful Open() there is nothing to draw with.
  if (!sdl_) return 1;
  Director& d = Director::Shared();
  d.SetBackend(this);
  if (!app.OnLaunched()) return 1;
  const Uint64 freq = SDL_GetPerformanceFrequency();
  Uint64 last = SDL_GetPerformanceCounter();
  // Starting at 0 makes the first frame due at once.
  double next = 0;  // seconds since `last` when the next frame is due
  while (!quit_ && !d.HasEnded()) {
    // Read on each pass, so a changed interval takes effect without restarting the loop.
    double interval = d.AnimationInterval();
    double waited =
        static_cast<double>(SDL_GetPerformanceCounter() - last) / static_cast<double>(freq);
    // The wait is what remains until the next frame, cut to whole milliseconds: 16.67 ms due with
    // 4 ms gone gives 12. When nothing animates, the loop wakes ten times a second to check
    // whether it should end or resume.
    int timeout_ms =
        d.IsAnimating() ? std::max(0, static_cast<int>((next - waited) * 1000.0)) : 100;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeout_ms)) {
      // Handles the event that ended the wait and then drains the queue, so a burst of mouse moves
      // does not spread over several frames.
      Handle(e, app);
      while (SDL_PollEvent(&e)) Handle(e, app);
    }
    if (!d.IsAnimating()) {
      // Moves the clock along while idle, so the pause does not count as frame time, and the first
      // frame after it is due at once.
      last = SDL_GetPerformanceCounter();
      next = 0;
      continue;
    }
    Uint64 now = SDL_GetPerformanceCounter();
    double dt = static_cast<double>(now - last) / static_cast<double>(freq);
    // An event can end the wait early, and then the loop goes back to waiting. The half
    // millisecond accepts a frame that is almost due: at 16.3 ms of 16.67 it runs.
    if (dt + 0.0005 < next) continue;
    last = now;
    next = interval;
    // A long stall (debugger, suspended machine) must not fast-forward every timer.
    d.RunFrame(static_cast<float>(std::min(dt, 0.25)));
  }
  // Reset runs while this backend is still set, and only then is it taken away from the director.
  d.Reset();
  d.SetBackend(nullptr);
  return 0;
}

}  // namespace eng
