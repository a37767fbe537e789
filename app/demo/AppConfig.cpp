#include "app/demo/AppConfig.h"

#include <string>

namespace mjapp {

const char* Usage() {
  // The demo talks to no server: only the flags it uses, and its own.
  static const std::string usage =
      ClientOptionsUsage("mahjong-demo", false,
                         {{"--exit-after-click", "the demo ends after its menu item was clicked"}});
  return usage.c_str();
}

bool ParseArgs(int argc, const char* const* argv, AppConfig* out, std::string* error) {
  AppConfig c;
  const bool ok = ParseClientOptions(argc, argv, &c, error, [&c](const std::string& flag) {
    if (flag != "--exit-after-click") return false;
    c.exit_after_click = true;
    return true;
  });
  if (ok) *out = std::move(c);
  return ok;
}

}  // namespace mjapp
