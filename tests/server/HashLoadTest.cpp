// Password hashes and checks at the default cost, on one worker thread: the
// event loop goes on serving meanwhile, and waiting logons keep their time.
#include <poll.h>

#include "ServerFixture.h"

namespace mjtest {
namespace {

constexpr const char* kDigest = "5f4dcc3b5aa765d61d8327deb882cf99";

class ServerHashLoad : public ServerTest {
 protected:
  mjserver::ServerOptions SlowHashing() {
    mjserver::ServerOptions o = TestOptions(dir_);
    o.password_cost = mjserver::PasswordCost::kInteractive;
    o.hash_workers = 1;
    return o;
  }
};

TEST_F(ServerHashLoad, TheLoopAnswersARoomWhileAHashOrACheckRuns) {
  StartServer(SlowHashing());
  const Logon who = Register("Canary01");
  TestClient room;
  ASSERT_TRUE(EnterRoom(room, mjserver::DefaultRooms().front().port, who, nullptr));
  std::vector<uint8_t> withdraw(52), modify(80);
  withdraw[0] = 1;
  Put32(withdraw, 4, who.user_id);
  Put32(withdraw, 12, 10);
  PutText(withdraw, 16, kDigest, 33);
  Put32(modify, 4, who.user_id);
  PutText(modify, 8, "Canary", 32);
  PutText(modify, 40, kDigest, 33);
  Put32(modify, 76, 1);
  struct Case {
    const char* what;
    uint16_t port, main, sub;
    std::vector<uint8_t> record;
  };
  const Case cases[] = {
      {"a new guest", 9005, 1, 20, GuestLogon(kDigest, "WHILE-HASHING")},
      {"a registration", 9005, 1, 3, Registration("Second01", kDigest, 1)},
      {"an account logon", 9005, 1, 1, AccountLogon("Canary01", kDigest)},
      {"an unknown name", 9005, 1, 1, AccountLogon("Nobody01", kDigest)},
      {"a password change", 9002, 4, 176, modify},
      {"a withdrawal", 9002, 4, 165, withdraw},
  };
  for (const Case& c : cases) {
    TestClient asking;
    ASSERT_TRUE(asking.Connect(Address(), c.port)) << c.what;
    ASSERT_TRUE(asking.Send(c.main, c.sub, c.record)) << c.what;
    ASSERT_TRUE(room.Send(2, 5));
    ASSERT_TRUE(room.WaitFor(2, 108)) << c.what;
    // The heartbeat's reply came first; the answer is still being worked out.
    pollfd p{asking.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << c.what << ": the heartbeat waited for the hash";
    EXPECT_TRUE(asking.Receive()) << c.what << " is answered";
  }
}

TEST_F(ServerHashLoad, TimeLimitsDoNotRunOutWhileALogonWaitsForItsHash) {
  mjserver::ServerOptions o = SlowHashing();
  o.limits.idle_ms = 100;  // shorter than the queue ahead of the later logons
  o.limits.first_packet_ms = 100;
  o.limits.packet_grace_ms = 100;
  // Every logon waits its turn, however slow a loaded machine hashes (no "busy" answer).
  o.hash_wait_ms = 600000;
  StartServer(o);
  constexpr int kGuests = 4;
  TestClient guests[kGuests];
  for (int i = 0; i < kGuests; ++i) {
    ASSERT_TRUE(guests[i].Connect(Address(), 9005));
    ASSERT_TRUE(guests[i].Send(1, 20, GuestLogon(kDigest, "QUEUE-" + std::to_string(i))));
  }
  for (int i = 0; i < kGuests; ++i) EXPECT_TRUE(ReadLogon(guests[i])) << "guest " << i;
}

}  // namespace
}  // namespace mjtest
