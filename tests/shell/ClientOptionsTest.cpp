// The desktop programs' settings: where the password-reset and payment pages default to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/shell/ClientOptions.h"

namespace {

TEST(ClientOptions, PagesDefaultToTheirPathsOnTheLoginHost) {
  struct Case {
    const char* env_host;  // MJ_LOGIN_HOST, null: unset
    std::vector<const char*> args;
    const char* reset;
    const char* payment;
  };
  // With no flag and no variable the host is 127.0.0.1. A host from either source changes both
  // pages, and an explicit page URL wins over it: h.test appears in neither result of the last
  // row.
  const Case cases[] = {
      {nullptr, {}, "http://127.0.0.1/index/resetPwd.htm", "http://127.0.0.1/"},
      {nullptr,
       {"--login-host", "mj.example.test"},
       "http://mj.example.test/index/resetPwd.htm",
       "http://mj.example.test/"},
      {"10.0.0.5", {}, "http://10.0.0.5/index/resetPwd.htm", "http://10.0.0.5/"},
      {nullptr,
       {"--login-host", "h.test", "--reset-password-url", "https://r.test/x", "--payment-url",
        "https://p.test/y"},
       "https://r.test/x",
       "https://p.test/y"},
  };
  // A value inherited from the shell could take the place of the defaults this test expects.
  unsetenv("MJ_RESET_PASSWORD_URL");
  unsetenv("MJ_PAYMENT_URL");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no flags" : c.args[1]);
    // The environment belongs to the process, so a host set for one row would still be there for
    // the next unless it is removed.
    if (c.env_host)
      setenv("MJ_LOGIN_HOST", c.env_host, 1);
    else
      unsetenv("MJ_LOGIN_HOST");
    // The first entry stands for the program name, so the flags start at index 1.
    std::vector<const char*> argv{"mahjong"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ClientOptions o;
    std::string error;
    ASSERT_TRUE(ParseClientOptions(static_cast<int>(argv.size()), argv.data(), &o, &error))
        << error;
    EXPECT_EQ(o.reset_password_url, c.reset);
    EXPECT_EQ(o.payment_url, c.payment);
  }
  unsetenv("MJ_LOGIN_HOST");
}

}  // namespace
