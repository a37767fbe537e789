/*
 * Keeps one piece of music and a cache of effects loaded, and drives a replaceable device with
 * them. Requests go through Record first, so the history also holds those that fail. The name is
 * then resolved to a path and loaded or found in memory before the device plays it. With no open
 * device, a readable file counts as success, and the music state advances as if sound were
 * playing.
 */
#include "engine/services/Audio.h"

#include <unistd.h>

#include "engine/services/Log.h"
#include "engine/services/sdl/SdlAudio.h"

namespace eng {

Audio& Audio::Shared() {
  // Never destroyed: the device must not be torn down after SDL stopped at exit; End() frees it.
  static Audio* audio = new Audio();
  return *audio;
}

Audio::~Audio() {
  End();
}

void Audio::SetDevice(std::unique_ptr<AudioDevice> device) {
  // The clips belong to the old device, so they are freed and it is closed before it is replaced.
  End();
  device_ = std::move(device);
}

bool Audio::Open() {
  // After a failed attempt the device object stays, and the next call tries to open it again.
  if (device_open_) return true;
  if (!device_) device_ = MakeSdlAudioDevice();
  device_open_ = device_->Open();
  return device_open_;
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
  // The name alone is not enough: it is also set after a failed load, when music_ is null and the
  // file must be tried again.
  if (music_ && music_name_ == name) return true;
  if (music_) {
    // Playback stops before the clip it uses is freed.
    device_->HaltMusic();
    music_.reset();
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
  music_ = device_->LoadMusic(path);
  return music_ != nullptr;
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
  if (device_open_ && !device_->PlayMusic(*music_, loop)) {
    music_state_ = MusicState::Stopped;
    return;
  }
  music_state_ = MusicState::Playing;
}

void Audio::PauseMusic() {
  Record("pause", {});
  if (music_state_ != MusicState::Playing) return;
  if (device_open_) device_->PauseMusic();
  music_state_ = MusicState::Paused;
}

void Audio::ResumeMusic() {
  Record("resume", {});
  if (music_state_ != MusicState::Paused) return;
  if (device_open_) device_->ResumeMusic();
  music_state_ = MusicState::Playing;
}

void Audio::StopMusic() {
  Record("stop", {});
  if (device_open_) device_->HaltMusic();
  music_state_ = MusicState::Stopped;
}

bool Audio::IsMusicPlaying() const {
  // The device is asked only about unlooped music; in silent mode the state stays Playing until a
  // call changes it.
  if (music_state_ != MusicState::Playing) return false;
  // A piece played once ends by itself.
  if (device_open_ && !music_loop_) return device_->MusicPlaying();
  return true;
}

AudioDevice::Clip* Audio::LoadEffect(std::string_view name) {
  // Each name is loaded once and kept until End; a failed load is not cached, so the next request
  // retries it. Callers need an open device.
  if (const auto it = effects_.find(name); it != effects_.end()) return it->second.get();
  std::unique_ptr<AudioDevice::Clip> chunk = device_->LoadEffect(Resolve(name));
  if (!chunk) return nullptr;
  return effects_.emplace(std::string(name), std::move(chunk)).first->second.get();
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
    AudioDevice::Clip* chunk = LoadEffect(name);
    if (!chunk) return 0;
    if (!device_->PlayEffect(*chunk)) {
      ENG_LOGD("audio: no free channel for %s", std::string(name).c_str());
      return 0;
    }
  }
  // Zero means failure, so the counter skips it when it wraps around.
  if (++next_effect_id_ == 0) ++next_effect_id_;
  return next_effect_id_;
}

void Audio::PreloadEffect(std::string_view name) {
  Record("preload", name);
  if (device_open_) LoadEffect(name);
}

void Audio::StopAllEffects() {
  Record("stop_effects", {});
  if (device_open_) device_->HaltEffects();
}

// The order matters: playback halts, then the clips are freed, and only then does the device
// close. The device object, path resolver, history and effect counter survive, so Open can start
// again.
void Audio::End() {
  if (device_open_) {
    device_->HaltEffects();
    device_->HaltMusic();
  }
  effects_.clear();
  music_.reset();
  music_name_.clear();
  music_state_ = MusicState::Stopped;
  if (device_open_) {
    device_->Close();
    device_open_ = false;
  }
}

}  // namespace eng
