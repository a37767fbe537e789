/*
 * Builds the client's options in layers and prints the matching help text. Compiled-in defaults
 * are overridden by environment variables, and those by command-line flags; page addresses still
 * empty at the end are derived from the login host. ParseClientOptions works on a local copy and
 * hands it over only on success, so a failed parse changes the error text and leaves the caller's
 * options alone. A new flag needs a branch in the parser and a line in the usage table.
 */
#include "Classes/shell/ClientOptions.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#ifndef MJ_DEFAULT_LOGIN_HOST
// Each of these defaults can be set by the build; an empty one counts as not configured.
#define MJ_DEFAULT_LOGIN_HOST ""
#endif
#ifndef MJ_DEFAULT_RESET_PASSWORD_URL
#define MJ_DEFAULT_RESET_PASSWORD_URL ""
#endif
#ifndef MJ_DEFAULT_PAYMENT_URL
#define MJ_DEFAULT_PAYMENT_URL ""
#endif
#ifndef MJ_DEFAULT_ANALYTICS_KEY
#define MJ_DEFAULT_ANALYTICS_KEY ""
#endif

namespace {

// A variable that is set but empty counts as unset, so it cannot blank out a default.
std::string Env(const char* name, const char* def) {
  const char* v = std::getenv(name);
  return v && *v ? v : def;
}

// Names must match exactly, in lower case; on failure the level keeps its former value.
bool ParseLogLevel(const std::string& s, eng::LogLevel* level) {
  static const std::pair<const char*, eng::LogLevel> kLevels[] = {
      {"debug", eng::LogLevel::Debug},
      {"info", eng::LogLevel::Info},
      {"warn", eng::LogLevel::Warn},
      {"error", eng::LogLevel::Error},
  };
  for (const auto& [name, value] : kLevels) {
    if (s == name) {
      *level = value;
      return true;
    }
  }
  return false;
}

// Writes the two results only once both have passed, so a bad size leaves them as they were.
bool ParseSize(const char* s, int* w, int* h) {
  int a = 0, b = 0;
  char x = 0;
  // For 1280x720 the three conversions give 1280, the letter x and 720. The %c skips no blanks, so
  // a space before the x fails.
  if (std::sscanf(s, "%d%c%d", &a, &x, &b) != 3 || (x != 'x' && x != 'X')) return false;
  // Both sides must lie in 64..16384, which also turns away zero and negative numbers.
  if (a < 64 || b < 64 || a > 16384 || b > 16384) return false;
  *w = a;
  *h = b;
  return true;
}

}  // namespace

bool ParseClientOptions(int argc, const char* const* argv, ClientOptions* out, std::string* error,
                        const ExtraFlag& extra) {
  ClientOptions c;
  c.login_host = Env("MJ_LOGIN_HOST", MJ_DEFAULT_LOGIN_HOST);
  c.reset_password_url = Env("MJ_RESET_PASSWORD_URL", MJ_DEFAULT_RESET_PASSWORD_URL);
  c.payment_url = Env("MJ_PAYMENT_URL", MJ_DEFAULT_PAYMENT_URL);
  c.analytics_key = Env("MJ_ANALYTICS_KEY", MJ_DEFAULT_ANALYTICS_KEY);
  c.server_db = Env("MJ_SERVER_DB", "");
  // A bad level ends the parse before any flag is read, so even --help or --verbose does not get
  // past it.
  if (const std::string level = Env("MJ_LOG_LEVEL", ""); !level.empty()) {
    if (!ParseLogLevel(level, &c.log_level)) {
      *error = "MJ_LOG_LEVEL wants debug, info, warn or error";
      return false;
    }
  }
  // Starts at 1 because argv[0] is the program. Flags are applied in order, so when one is
  // repeated the last value wins.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the following argument and advances i, so that the loop does not read the value as an
    // option of its own.
    auto value = [&](std::string* dst) {
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      *dst = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      // Only a mark: parsing goes on, and a bad option after it still makes the call fail.
      c.help = true;
    } else if (a == "--version") {
      c.version = true;
    } else if (a == "--headless") {
      c.headless = true;
    } else if (a == "--verbose") {
      // Replaces the level from the environment, since flags are read after it.
      c.log_level = eng::LogLevel::Debug;
    } else if (a == "--login-host") {
      if (!value(&c.login_host)) return false;
    } else if (a == "--reset-password-url") {
      if (!value(&c.reset_password_url)) return false;
    } else if (a == "--payment-url") {
      if (!value(&c.payment_url)) return false;
    } else if (a == "--analytics-key") {
      if (!value(&c.analytics_key)) return false;
    } else if (a == "--asset-dir") {
      if (!value(&c.asset_dir)) return false;
    } else if (a == "--settings-file") {
      if (!value(&c.settings_file)) return false;
    } else if (a == "--server-db") {
      if (!value(&c.server_db)) return false;
    } else if (a == "--screenshot") {
      if (!value(&c.screenshot)) return false;
    } else if (a == "--size") {
      if (!value(&v)) return false;
      if (!ParseSize(v.c_str(), &c.width, &c.height)) {
        *error = "--size wants WxH, e.g. 1280x720";
        return false;
      }
    } else if (a == "--frames") {
      if (!value(&v)) return false;
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      // The whole text must be a number in 1..1000000: "12x" stops at the x and fails. A number
      // too large for long comes back as the limit of its type and fails the range check.
      if (v.empty() || *end || n < 1 || n > 1000000) {
        *error = "--frames wants a number of frames";
        return false;
      }
      // The range check above makes this narrowing lossless.
      c.frames = static_cast<int>(n);
    } else if (a == "--autoplay") {
      if (!value(&v)) return false;
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      // Same rule as for --frames: digits to the end of the text, and 1..1000000.
      if (v.empty() || *end || n < 1 || n > 1000000) {
        *error = "--autoplay wants a number of rounds";
        return false;
      }
      c.autoplay = static_cast<int>(n);
    } else if (!extra || !extra(a)) {
      *error = "unknown option " + a;
      // Reached when no built-in name matched and the caller's hook is absent or declined the
      // argument. Built-in names are tested first, so the hook cannot redefine them.
      return false;
    }
  }
  // The pages live on the login server's host unless an address is given.
  const std::string host =
      "http://" + (c.login_host.empty() ? std::string("127.0.0.1") : c.login_host);
  // Has to follow the loop, when the login host is final. An address from a flag, the environment
  // or the build is kept.
  if (c.reset_password_url.empty()) c.reset_password_url = host + "/index/resetPwd.htm";
  if (c.payment_url.empty()) c.payment_url = host + "/";
  *out = std::move(c);
  return true;
}

// With servers false, the flags and variables that concern the login server and its pages are left
// out. The caller's own flags follow the shared ones.
std::string ClientOptionsUsage(const char* program, bool servers,
                               const std::vector<FlagHelp>& own) {
  struct Line {
    const char* text;
    // Marks a line shown only to programs that talk to the servers.
    bool server;
  };
  static const Line kFlags[] = {
      {"  --login-host HOST          login server (default: the bundled local server)\n", true},
      {"  --reset-password-url URL   password-reset page\n", true},
      {"  --payment-url URL          payment page\n", true},
      {"  --analytics-key KEY        analytics application key (24 hex digits)\n", true},
      {"  --asset-dir DIR            pictures and sounds (default: $MJ_ASSET_DIR, else "
       "../share/mahjong\n"
       "                             beside the program, else the build's assets/)\n",
       false},
      {"  --settings-file FILE       stored settings (default: $MJ_SETTINGS_FILE or the XDG "
       "config dir)\n",
       false},
      {"  --server-db FILE           the bundled server's database (default: its XDG data "
       "file)\n",
       true},
      {"  --size WxH                 window size in pixels (default 960x640)\n", false},
      {"  --headless                 no window: run --frames frames on a virtual clock\n", false},
      {"  --frames N                 frames to run headless (default 120)\n", false},
      {"  --screenshot FILE          headless: save the last frame as PNG\n", false},
      {"  --autoplay N               headless: log on as a guest, play N rounds under\n"
       "                             trusteeship, print a summary (exit 1 on any error)\n",
       true},
      {"  --verbose                  debug lines on stderr too (as MJ_LOG_LEVEL=debug)\n", false},
  };
  std::string out = std::string("Usage: ") + program + " [options]\n";
  for (const Line& l : kFlags)
    if (servers || !l.server) out += l.text;
  for (const FlagHelp& f : own) {
    std::string flag = std::string("  ") + f.flag;
    // Pads to 29 characters, the column where the help texts in the table above begin. A longer
    // flag is not cut, since resize would shorten it without this test.
    if (flag.size() < 29) flag.resize(29, ' ');
    out += flag + f.help + "\n";
  }
  out += "  --help, --version\n";
  if (servers) {
    out +=
        "Environment: MJ_LOGIN_HOST, MJ_RESET_PASSWORD_URL, MJ_PAYMENT_URL, MJ_ANALYTICS_KEY,\n"
        "MJ_ASSET_DIR, MJ_SETTINGS_FILE, MJ_SERVER_DB, MJ_KEY_FILE (the key that guards the\n"
        "remembered password; default: secret.key beside $MJ_SETTINGS_FILE, else in the XDG\n"
        "config dir),\n";
  } else {
    out += "Environment: MJ_ASSET_DIR, MJ_SETTINGS_FILE,\n";
  }
  // Completes the environment sentence begun in either branch above, both of which end in a comma.
  out += "MJ_LOG_LEVEL (debug, info, warn or error; default info).\n";
  out +=
      "SDL_RENDER_DRIVER (opengl, software, ...) picks the window's renderer; by default GL\n"
      "where a GPU draws it, else SDL's software renderer (so too with LIBGL_ALWAYS_SOFTWARE).\n";
  return out;
}
