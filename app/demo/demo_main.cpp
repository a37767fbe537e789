// The engine demo: one of every kind of node, for looking at the engine and for its smoke test.

#include <cstdio>

#include "app/demo/AppConfig.h"
#include "app/demo/DemoScene.h"
#include "engine/Engine.h"
#include "engine/backend/sdl/HeadlessBackend.h"
#include "engine/backend/sdl/WindowBackend.h"

#ifndef MJ_VERSION
// Fallback when the build defines no version.
#define MJ_VERSION "0.0.0"
#endif

namespace {

class DemoApp : public eng::Application {
 public:
  // Keeps a reference, not a copy: the config must outlive the app, as main's does by being
  // declared first.
  explicit DemoApp(const mjapp::AppConfig& config) : config_(config) {}
  bool OnLaunched() override {
    eng::Director& d = eng::Director::Shared();
    d.SetDisplayStats(false);
    d.SetAnimationInterval(1.0 / 60);
    // The callback reads the config through this when the item is clicked, so the app has to
    // outlive the scene that holds it.
    auto* scene = mjapp::DemoScene::Create([this] {
      if (config_.exit_after_click) eng::Director::Shared().End();
    });
    if (!scene) return false;
    d.RunWithScene(scene);
    return true;
  }
  void OnBackground() override {
    eng::Director::Shared().StopAnimation();
    eng::Audio::Shared().PauseMusic();
  }
  void OnForeground() override {
    eng::Director::Shared().StartAnimation();
    eng::Audio::Shared().ResumeMusic();
  }

 private:
  const mjapp::AppConfig& config_;
};

}  // namespace

int main(int argc, char** argv) {
  mjapp::AppConfig config;
  std::string error;
  // Bad arguments end with code 2 and the usage on stderr; help and version print to stdout and
  // return 0. All three leave before settings or audio are opened.
  if (!mjapp::ParseArgs(argc, argv, &config, &error)) {
    std::fprintf(stderr, "mahjong-demo: %s\n%s", error.c_str(), mjapp::Usage());
    return 2;
  }
  if (config.help) {
    std::fputs(mjapp::Usage(), stdout);
    return 0;
  }
  if (config.version) {
    std::printf("mahjong-demo %s\n", MJ_VERSION);
    return 0;
  }
  eng::SetMinLogLevel(config.log_level);
  if (!config.asset_dir.empty()) eng::Assets::SetDirectory(config.asset_dir);
  // Set before DefaultPath() is called below, which happens only when the arguments name no
  // settings file.
  eng::Settings::SetDefaultFile("mahjong/settings.json");
  eng::MessageBoxStyle plain;  // the engine's own look, with the game's caption
  plain.ok_text = "确定";
  eng::Director::Shared().MessageBoxes().SetStyle(plain);
  eng::Settings::Shared().Open(config.settings_file.empty() ? eng::Settings::DefaultPath()
                                                            : config.settings_file);
  // Sound names are resolved through Assets, after any directory from the arguments has been set
  // there.
  eng::Audio::Shared().SetPathResolver(
      [](std::string_view name) { return eng::Assets::Resolve(name); });
  eng::Audio::Shared().Open();  // false: no sound device, the client runs silently

  DemoApp app(config);
  int rc;
  if (config.headless) {
    rc = eng::RunHeadless(app, {config.width, config.height, config.frames, config.screenshot});
  } else {
    eng::WindowBackend window;
    eng::WindowOptions options;
    options.title = "mahjong";
    options.width = config.width;
    options.height = config.height;
    // Flushed because stdout is usually block-buffered into a pipe: a program waiting for the line
    // would otherwise see it late.
    options.on_first_frame = [] {
      std::printf("mahjong: window ready\n");
      std::fflush(stdout);
    };
    if (!window.Open(options)) {
      std::fprintf(stderr, "mahjong: cannot open a window (no display?); try --headless\n");
      return 1;
    }
    rc = window.Run(app);
  }
  // Headless and window runs both come through here once their loop has returned; rc stays the
  // exit code.
  eng::Audio::Shared().End();
  eng::Settings::Shared().Flush();
  return rc;
}
