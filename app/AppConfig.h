#pragma once
// The desktop client's settings of a run: flags first, then environment variables,
// then the build's defaults.
#include <string>

namespace mjapp {

struct AppConfig {
  std::string login_host;  // empty: the bundled local server
  std::string reset_password_url;
  std::string payment_url;
  std::string analytics_key;
  std::string asset_dir;      // empty: $MJ_ASSET_DIR or the build's assets/
  std::string settings_file;  // empty: $MJ_SETTINGS_FILE or the XDG config dir
  int width = 960, height = 640;
  bool headless = false;
  int frames = 120;               // headless only
  std::string screenshot;         // headless only: PNG written after the frames
  bool exit_after_click = false;  // the demo ends after its menu item was clicked
  bool help = false, version = false;
};

// Fills `out` from the environment and the build's defaults, then the flags.
// false with a message for a bad flag.
bool ParseArgs(int argc, const char* const* argv, AppConfig* out, std::string* error);
const char* Usage();

}  // namespace mjapp
