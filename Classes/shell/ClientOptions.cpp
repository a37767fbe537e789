#include "Classes/shell/ClientOptions.h"

#include <cstdio>
#include <cstdlib>

#ifndef MJ_DEFAULT_LOGIN_HOST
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

std::string Env(const char* name, const char* def) {
  const char* v = std::getenv(name);
  return v && *v ? v : def;
}

bool ParseSize(const char* s, int* w, int* h) {
  int a = 0, b = 0;
  char x = 0;
  if (std::sscanf(s, "%d%c%d", &a, &x, &b) != 3 || (x != 'x' && x != 'X')) return false;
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
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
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
      c.help = true;
    } else if (a == "--version") {
      c.version = true;
    } else if (a == "--headless") {
      c.headless = true;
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
      if (v.empty() || *end || n < 1 || n > 1000000) {
        *error = "--frames wants a number of frames";
        return false;
      }
      c.frames = static_cast<int>(n);
    } else if (!extra || !extra(a)) {
      *error = "unknown option " + a;
      return false;
    }
  }
  // The pages live on the login server's host unless an address is given.
  const std::string host =
      "http://" + (c.login_host.empty() ? std::string("127.0.0.1") : c.login_host);
  if (c.reset_password_url.empty()) c.reset_password_url = host + "/index/resetPwd.htm";
  if (c.payment_url.empty()) c.payment_url = host + "/";
  *out = std::move(c);
  return true;
}
