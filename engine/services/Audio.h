#pragma once
// Background music and short effects through a sound device (services/sdl/ has
// the SDL_mixer one). Without a sound device every call still works, silently, and
// is still recorded in History().
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// What Audio needs from a sound library.
class AudioDevice {
 public:
  // A loaded piece of music or effect.
  class Clip {
   public:
    virtual ~Clip() = default;
  };
  virtual ~AudioDevice() = default;
  // false (logged): no sound device.
  virtual bool Open() = 0;
  // Every clip is freed before.
  virtual void Close() = 0;
  // Null (logged) when the file cannot be read.
  virtual std::unique_ptr<Clip> LoadMusic(const std::string& path) = 0;
  // false (logged) when it cannot play.
  virtual bool PlayMusic(Clip& music, bool loop) = 0;
  virtual void PauseMusic() = 0;
  virtual void ResumeMusic() = 0;
  virtual void HaltMusic() = 0;
  virtual bool MusicPlaying() const = 0;
  virtual std::unique_ptr<Clip> LoadEffect(const std::string& path) = 0;
  // false when no channel is free.
  virtual bool PlayEffect(Clip& effect) = 0;
  virtual void HaltEffects() = 0;
};

class Audio {
 public:
  // kind: "music", "pause", "resume", "stop", "effect", "stop_effects", "preload";
  // file: the asset name as asked for (empty where there is none).
  struct Event {
    std::string kind;
    std::string file;
    bool operator==(const Event&) const = default;
  };

  static Audio& Shared();

  Audio() = default;
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // The sound library to use (by default the SDL_mixer one); before Open.
  void SetDevice(std::unique_ptr<AudioDevice> device);
  // Opens the sound device. false: no device, silent mode (calls are still recorded).
  bool Open();
  bool IsSilent() const { return !device_open_; }

  // Maps an asset name to a file path; by default the name is the path.
  void SetPathResolver(std::function<std::string(std::string_view name)> resolver);

  void PreloadMusic(std::string_view name);
  void PlayMusic(std::string_view name, bool loop);
  void PauseMusic();
  void ResumeMusic();
  void StopMusic();
  // Music was started and is neither paused, stopped nor finished.
  bool IsMusicPlaying() const;

  // An id for the playing effect; 0 if it could not play (missing file, no free channel).
  unsigned PlayEffect(std::string_view name);
  void PreloadEffect(std::string_view name);
  void StopAllEffects();

  // Frees every sound and closes the device; Open may be called again.
  void End();

  const std::vector<Event>& History() const { return history_; }
  void ClearHistory() { history_.clear(); }

 private:
  enum class MusicState { Stopped, Playing, Paused };
  std::string Resolve(std::string_view name) const;
  AudioDevice::Clip* LoadEffect(std::string_view name);
  bool LoadMusic(std::string_view name);
  void Record(const char* kind, std::string_view file);

  std::function<std::string(std::string_view)> resolver_;
  std::vector<Event> history_;
  std::unique_ptr<AudioDevice> device_;
  bool device_open_ = false;
  std::unique_ptr<AudioDevice::Clip> music_;
  std::string music_name_;
  bool music_loop_ = false;
  MusicState music_state_ = MusicState::Stopped;
  std::map<std::string, std::unique_ptr<AudioDevice::Clip>, std::less<>> effects_;
  unsigned next_effect_id_ = 0;
};

}  // namespace eng
