#pragma once
// The headless engine for the fuzz targets that need scenes: made once per process (the
// director is process-wide), with settings and key files in a directory of its own, and
// the message boxes and sounds each input leaves forgotten so a long run stays flat.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Fonts.h"
#include "engine/core/TextureCache.h"
#include "engine/director/Director.h"
#include "engine/services/Audio.h"
#include "engine/services/Settings.h"
#include "engine/testing/Harness.h"
#include "engine/testing/RecordingRenderer.h"

namespace mjfuzz {

// What a target drops before the engine goes at exit (its scenes' references).
inline std::vector<std::function<void()>>& BeforeEngineEnds() {
  static std::vector<std::function<void()>> v;
  return v;
}

inline eng::testing::Harness& Engine() {
  static eng::testing::Harness* harness = nullptr;
  if (harness != nullptr) return *harness;
  {
    static std::string dir =
        (std::filesystem::temp_directory_path() / ("mj-fuzz-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    // Before the harness: setenv must not run beside the audio thread's getenv.
    setenv("MJ_KEY_FILE", (dir + "/key").c_str(), 1);
    setenv("MJ_SETTINGS_FILE", (dir + "/settings.json").c_str(), 1);
    BeforeEngineEnds();
    eng::testing::HarnessOptions o;
    o.asset_dir = MJ_SOURCE_DIR "/assets";
    harness = new eng::testing::Harness(o);
    // Settings writes fail before touching the disk: a synced write per input would be
    // most of the run's time, and the store's own writes have their own tests.
    eng::Settings::SetWriteHookForTesting([](eng::Settings::WriteStep) { return false; });
    // The harness's own directory and ours are removed: the suite checks TMPDIR is left empty.
    std::atexit([] {
      for (auto& f : BeforeEngineEnds()) f();
      delete harness;
      harness = nullptr;
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
  }
  return *harness;
}

inline eng::testing::RecordingBackend*& Recorder() {
  static eng::testing::RecordingBackend* backend = nullptr;
  return backend;
}

// Pictures and text go to the recording renderer from now on: rasterising every label a
// screen makes was most of an input's time, and what the client does with a message does
// not depend on the pixels. Kept to the end: the harness's teardown still uses it.
inline void DrawIntoRecorder() {
  Engine();
  if (Recorder() != nullptr) return;
  Recorder() = new eng::testing::RecordingBackend({960, 640});
  eng::TextureCache::Shared().Clear();
  eng::Fonts::Clear();
  eng::Director::Shared().SetBackend(Recorder());
}

inline void ForgetWhatTheInputLeft() {
  eng::Director::Shared().MessageBoxes().Clear();
  eng::Director::Shared().MessageBoxes().ClearHistory();
  eng::Audio::Shared().ClearHistory();
  if (Recorder() != nullptr) Recorder()->Recorder().ClearCalls();
}

}  // namespace mjfuzz
