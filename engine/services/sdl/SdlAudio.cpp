#include "engine/services/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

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

class Music : public AudioDevice::Clip {
 public:
  explicit Music(Mix_Music* m) : m_(m) {}
  ~Music() override { Mix_FreeMusic(m_); }
  Mix_Music* m_;
};

class Chunk : public AudioDevice::Clip {
 public:
  explicit Chunk(Mix_Chunk* c) : c_(c) {}
  ~Chunk() override { Mix_FreeChunk(c_); }
  Mix_Chunk* c_;
};

class SdlAudioDevice : public AudioDevice {
 public:
  bool Open() override {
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
    return true;
  }
  void Close() override {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::unique_ptr<Clip> LoadMusic(const std::string& path) override {
    Mix_Music* m = Mix_LoadMUS(path.c_str());
    if (!m) {
      ENG_LOGW("audio: cannot load music %s: %s", path.c_str(), Mix_GetError());
      return nullptr;
    }
    return std::make_unique<Music>(m);
  }
  bool PlayMusic(Clip& music, bool loop) override {
    if (Mix_PlayMusic(static_cast<Music&>(music).m_, loop ? -1 : 1) != 0) {
      ENG_LOGW("audio: cannot play music: %s", Mix_GetError());
      return false;
    }
    return true;
  }
  void PauseMusic() override { Mix_PauseMusic(); }
  void ResumeMusic() override { Mix_ResumeMusic(); }
  void HaltMusic() override { Mix_HaltMusic(); }
  bool MusicPlaying() const override { return Mix_PlayingMusic() != 0; }
  std::unique_ptr<Clip> LoadEffect(const std::string& path) override {
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    if (!c) {
      ENG_LOGW("audio: cannot load effect %s: %s", path.c_str(), Mix_GetError());
      return nullptr;
    }
    return std::make_unique<Chunk>(c);
  }
  bool PlayEffect(Clip& effect) override {
    return Mix_PlayChannel(-1, static_cast<Chunk&>(effect).c_, 0) >= 0;
  }
  void HaltEffects() override { Mix_HaltChannel(-1); }
};

}  // namespace

std::unique_ptr<AudioDevice> MakeSdlAudioDevice() {
  return std::make_unique<SdlAudioDevice>();
}

}  // namespace eng
