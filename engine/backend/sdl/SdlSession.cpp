#include "engine/backend/sdl/SdlSession.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/core/Fonts.h"
#include "engine/services/Audio.h"
#include "engine/services/Log.h"

namespace eng {
namespace {
int g_sessions = 0;
}

SdlSession::SdlSession() {
  if (g_sessions++ > 0) return;
  if (SDL_Init(0) != 0) ENG_LOGE("SDL_Init failed: %s", SDL_GetError());
  if (!TTF_WasInit() && TTF_Init() != 0) ENG_LOGE("TTF_Init failed: %s", TTF_GetError());
}

SdlSession::~SdlSession() {
  if (--g_sessions > 0) return;
  // What still holds SDL objects goes first: fonts and the sound device.
  Fonts::Clear();
  Audio::Shared().End();
  if (TTF_WasInit()) TTF_Quit();
  SDL_Quit();
}

int SdlSession::Count() {
  return g_sessions;
}

}  // namespace eng
