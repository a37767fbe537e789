/*
 * Holds the help text and turns the command line into an AppConfig. The shared client options are
 * left to ParseClientOptions, and a callback adds the one flag that belongs to this program.
 */
#include "app/AppConfig.h"

namespace mjapp {

const char* Usage() {
  return "Usage: mahjong [options]\n"
         "  --login-host HOST          login server (default: the bundled local server)\n"
         "  --reset-password-url URL   password-reset page\n"
         "  --payment-url URL          payment page\n"
         "  --analytics-key KEY        analytics application key (24 hex digits)\n"
         "  --asset-dir DIR            pictures and sounds (default: $MJ_ASSET_DIR or the build's "
         "assets/)\n"
         "  --settings-file FILE       stored settings (default: $MJ_SETTINGS_FILE or the XDG "
         "config dir)\n"
         "  --size WxH                 window size in pixels (default 960x640)\n"
         "  --headless                 no window: run --frames frames on a virtual clock\n"
         "  --frames N                 frames to run headless (default 120)\n"
         "  --screenshot FILE          headless: save the last frame as PNG\n"
         "  --exit-after-click         the demo ends after its menu item was clicked\n"
         "  --help, --version\n"
         "Environment: MJ_LOGIN_HOST, MJ_RESET_PASSWORD_URL, MJ_PAYMENT_URL, MJ_ANALYTICS_KEY,\n"
         "MJ_ASSET_DIR, MJ_SETTINGS_FILE.\n";
}

bool ParseArgs(int argc, const char* const* argv, AppConfig* out, std::string* error) {
  AppConfig c;
  const bool ok = ParseClientOptions(argc, argv, &c, error, [&c](const std::string& flag) {
    // Returning false tells the parser that the flag is not one of this program's own.
    if (flag != "--exit-after-click") return false;
    c.exit_after_click = true;
    return true;
  });
  // Options are collected in a local copy, so a failed parse leaves *out as it was. On success the
  // whole struct is replaced, including fields the caller had set beforehand.
  if (ok) *out = std::move(c);
  return ok;
}

}  // namespace mjapp
