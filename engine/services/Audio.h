#pragma once
// Background music and short effects over SDL_mixer. Without a sound device every
// call still works, silently, and is still recorded in History().
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct _Mix_Music;
struct Mix_Chunk;

namespace eng {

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
  Mix_Chunk* LoadEffect(std::string_view name);
  bool LoadMusic(std::string_view name);
  void Record(const char* kind, std::string_view file);

  std::function<std::string(std::string_view)> resolver_;
  std::vector<Event> history_;
  bool device_open_ = false;
  _Mix_Music* music_ = nullptr;
  std::string music_name_;
  bool music_loop_ = false;
  MusicState music_state_ = MusicState::Stopped;
  std::map<std::string, Mix_Chunk*, std::less<>> effects_;
  unsigned next_effect_id_ = 0;
};

}  // namespace eng
