#pragma once
// The settings of a run of the desktop programs: the build's defaults, then the
// environment variables, then the flags.
#include <functional>
#include <string>

struct ClientOptions {
  std::string login_host;          // empty: the bundled local server on 127.0.0.1
  std::string reset_password_url;  // empty setting: http://<login host>/index/resetPwd.htm
  std::string payment_url;         // empty setting: http://<login host>/
  std::string analytics_key;
  std::string asset_dir;      // empty: $MJ_ASSET_DIR or the build's assets/
  std::string settings_file;  // empty: $MJ_SETTINGS_FILE or the XDG config dir
  std::string server_db;      // the embedded server's database (empty: its default)
  int width = 960, height = 640;
  bool headless = false;
  int frames = 120;        // headless only
  std::string screenshot;  // headless only: PNG written after the frames
  bool help = false, version = false;
};

// A flag the caller knows beyond the common ones; true when it took it.
using ExtraFlag = std::function<bool(const std::string& flag)>;

// Environment and build defaults first, then the flags. false with a message for a bad flag.
bool ParseClientOptions(int argc, const char* const* argv, ClientOptions* out, std::string* error,
                        const ExtraFlag& extra = {});
