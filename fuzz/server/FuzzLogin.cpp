// The login server's packet handling under arbitrary client streams.
#include "Harness.h"
#include "server/login/LoginService.h"

// The database and sessions are static, so whatever one input leaves in them is still there for
// the next, while the context, the clock and the service start afresh each time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<mjserver::Database> db = [] {
    std::string error;
    return mjserver::Database::Open(":memory:", &error);
  }();
  static mjserver::Sessions sessions;
  mjserver::ServiceContext ctx;
  ctx.db = db.get();
  ctx.sessions = &sessions;
  ctx.rooms = mjserver::DefaultRooms();
  ctx.settings.password_cost = mjserver::PasswordCost::kMinimum;
  int64_t now = 0;
  // Drive gets no poll callback here, so time moves only by being read: the first call returns
  // 100, the second 200.
  ctx.now_ms = [&now] { return now += 100; };
  mjserver::LoginService login(ctx);
  static const mjfuzz::Command kCommands[] = {{1, 1}, {1, 3}, {1, 9}, {1, 20}, {1, 2}, {2, 1}};
  mjfuzz::Drive(login, std::span<const uint8_t>(data, size), kCommands);
  return 0;
}
