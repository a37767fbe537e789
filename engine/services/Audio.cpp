#include "engine/services/Audio.h"

#include <dlfcn.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/services/Log.h"

namespace eng {

namespace {

// With no sound device, ALSA's library prints a screen of its own errors while SDL probes it;
// our one-line warning says all of it. libasound is looked up at run time, so a build or a
// machine without it still works.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

AlsaSetErrorHandler AlsaHandlerSetter() {
  // Kept open for the process: SDL loads the same library and must see the handler.
  static AlsaSetErrorHandler setter = [] {
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    return lib ? reinterpret_cast<AlsaSetErrorHandler>(dlsym(lib, "snd_lib_error_set_handler"))
               : nullptr;
  }();
  return setter;
}

// Silences ALSA's error lines while the device is probed; its own handler is back afterwards.
class QuietAlsa {
 public:
  QuietAlsa() : set_(AlsaHandlerSetter()) {
    if (set_) set_(SilentAlsa);
  }
  ~QuietAlsa() {
    if (set_) set_(nullptr);
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  AlsaSetErrorHandler set_;
};

}  // namespace

Audio& Audio::Shared() {
  // Never destroyed: the mixer must not be torn down after SDL_Quit at exit; End() frees it.
  static Audio* audio = new Audio();
  return *audio;
}

Audio::~Audio() { End(); }

bool Audio::Open() {
  if (device_open_) return true;
  QuietAlsa quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    ENG_LOGW("audio: no sound system (%s), running silently", SDL_GetError());
    return false;
  }
  Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
    ENG_LOGW("audio: no sound device (%s), running silently", Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(16);
  device_open_ = true;
  return true;
}

void Audio::SetPathResolver(std::function<std::string(std::string_view name)> resolver) {
  resolver_ = std::move(resolver);
}

std::string Audio::Resolve(std::string_view name) const {
  return resolver_ ? resolver_(name) : std::string(name);
}

void Audio::Record(const char* kind, std::string_view file) {
  history_.push_back(Event{kind, std::string(file)});
}

bool Audio::LoadMusic(std::string_view name) {
  if (music_ && music_name_ == name) return true;
  if (music_) {
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
  }
  music_name_.assign(name);
  const std::string path = Resolve(name);
  if (!device_open_) {
    if (access(path.c_str(), R_OK) != 0) {
      ENG_LOGW("audio: music %s not found (%s)", std::string(name).c_str(), path.c_str());
      return false;
    }
    return true;
  }
  music_ = Mix_LoadMUS(path.c_str());
  if (!music_) {
    ENG_LOGW("audio: cannot load music %s: %s", path.c_str(), Mix_GetError());
    return false;
  }
  return true;
}

void Audio::PreloadMusic(std::string_view name) {
  Record("preload", name);
  LoadMusic(name);
}

void Audio::PlayMusic(std::string_view name, bool loop) {
  Record("music", name);
  if (!LoadMusic(name)) {
    music_state_ = MusicState::Stopped;
    return;
  }
  music_loop_ = loop;
  if (device_open_ && Mix_PlayMusic(music_, loop ? -1 : 1) != 0) {
    ENG_LOGW("audio: cannot play music %s: %s", music_name_.c_str(), Mix_GetError());
    music_state_ = MusicState::Stopped;
    return;
  }
  music_state_ = MusicState::Playing;
}

void Audio::PauseMusic() {
  Record("pause", {});
  if (music_state_ != MusicState::Playing) return;
  if (device_open_) Mix_PauseMusic();
  music_state_ = MusicState::Paused;
}

void Audio::ResumeMusic() {
  Record("resume", {});
  if (music_state_ != MusicState::Paused) return;
  if (device_open_) Mix_ResumeMusic();
  music_state_ = MusicState::Playing;
}

void Audio::StopMusic() {
  Record("stop", {});
  if (device_open_) Mix_HaltMusic();
  music_state_ = MusicState::Stopped;
}

bool Audio::IsMusicPlaying() const {
  if (music_state_ != MusicState::Playing) return false;
  // A piece played once ends by itself.
  if (device_open_ && !music_loop_) return Mix_PlayingMusic() != 0;
  return true;
}

Mix_Chunk* Audio::LoadEffect(std::string_view name) {
  if (const auto it = effects_.find(name); it != effects_.end()) return it->second;
  const std::string path = Resolve(name);
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  if (!chunk) {
    ENG_LOGW("audio: cannot load effect %s: %s", path.c_str(), Mix_GetError());
    return nullptr;
  }
  effects_.emplace(std::string(name), chunk);
  return chunk;
}

unsigned Audio::PlayEffect(std::string_view name) {
  Record("effect", name);
  if (!device_open_) {
    const std::string path = Resolve(name);
    if (access(path.c_str(), R_OK) != 0) {
      ENG_LOGW("audio: effect %s not found (%s)", std::string(name).c_str(), path.c_str());
      return 0;
    }
  } else {
    Mix_Chunk* chunk = LoadEffect(name);
    if (!chunk) return 0;
    if (Mix_PlayChannel(-1, chunk, 0) < 0) {
      ENG_LOGD("audio: no free channel for %s", std::string(name).c_str());
      return 0;
    }
  }
  if (++next_effect_id_ == 0) ++next_effect_id_;
  return next_effect_id_;
}

void Audio::PreloadEffect(std::string_view name) {
  Record("preload", name);
  if (device_open_) LoadEffect(name);
}

void Audio::StopAllEffects() {
  Record("stop_effects", {});
  if (device_open_) Mix_HaltChannel(-1);
}

void Audio::End() {
  if (device_open_) {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
  }
  for (auto& [name, chunk] : effects_) Mix_FreeChunk(chunk);
  effects_.clear();
  if (music_) Mix_FreeMusic(music_);
  music_ = nullptr;
  music_name_.clear();
  music_state_ = MusicState::Stopped;
  if (device_open_) {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_open_ = false;
  }
}

}  // namespace eng
