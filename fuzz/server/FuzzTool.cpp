// The tool server's packet handling under arbitrary client streams, for a
// user with a live session from the fuzz clients' address.
#include "Harness.h"
#include "server/tool/ToolService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The account and its password hash are made once, on the first input, and shared by all later
  // ones.
  static std::unique_ptr<mjserver::Database> db = [] {
    std::string error;
    auto d = mjserver::Database::Open(":memory:", &error);
    mjserver::NewAccount a;
    a.account = "fuzzer01";
    a.nickname = "fuzzer01";
    a.gold = 100000;
    a.password_hash = mjserver::HashPassword("5f933566e6a228758725650790720349",
                                             mjserver::PasswordCost::kMinimum)
                          .value_or("x");
    d->CreateAccount(a, &error);
    return d;
  }();
  static mjserver::Sessions sessions;
  // Begun again for every input, because the sessions are static and an earlier input may have
  // changed them. The address has to match the one FakePeer reports.
  sessions.Begin(1, "127.0.0.1");
  mjserver::ServiceContext ctx;
  ctx.db = db.get();
  ctx.sessions = &sessions;
  ctx.settings.password_cost = mjserver::PasswordCost::kMinimum;
  int64_t now = 0;
  ctx.now_ms = [&now] { return now += 100; };
  mjserver::ToolService tool(ctx);
  // With five commands, a pick byte below 40 selects one of these by pick % 5; from 40 up, Drive
  // takes the command numbers from the input.
  static const mjfuzz::Command kCommands[] = {{4, 163}, {4, 165}, {4, 174}, {4, 176}, {4, 1}};
  mjfuzz::Drive(tool, std::span<const uint8_t>(data, size), kCommands);
  return 0;
}
