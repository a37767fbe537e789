#pragma once
// The settings of a run of the desktop programs: the build's defaults, then the
// environment variables, then the flags.
#include <functional>
#include <string>
#include <vector>

#include "engine/services/Log.h"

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
  int autoplay = 0;        // headless only: rounds to play as a guest under trusteeship
  bool help = false, version = false;
  // $MJ_LOG_LEVEL (debug, info, warn, error), --verbose for debug; informative by default.
  eng::LogLevel log_level = eng::LogLevel::Info;
};

// A flag the caller knows beyond the common ones; true when it took it.
using ExtraFlag = std::function<bool(const std::string& flag)>;

// Environment and build defaults first, then the flags. false with a message for a bad flag
// or a bad $MJ_LOG_LEVEL.
bool ParseClientOptions(int argc, const char* const* argv, ClientOptions* out, std::string* error,
                        const ExtraFlag& extra = {});

// The --help text of a program: the common flags it uses (the server ones only when
// `servers`: the client's login host, pages, analytics key, bundled database, key file),
// its own flags, and the environment variables.
struct FlagHelp {
  const char* flag;  // "--exit-after-click"
  const char* help;
};
std::string ClientOptionsUsage(const char* program, bool servers,
                               const std::vector<FlagHelp>& own = {});
