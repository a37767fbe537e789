// The embeddable server: serving on the caller's thread, stopping from another,
// and a clear failure when the fixed ports are taken.
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "ServerFixture.h"
#include "rules/HandTables.h"

namespace mjtest {
namespace {

TEST(ServerPlatform, RunServesOnTheCallersThreadUntilStopped) {
  TempDir dir;
  auto o = TestOptions(dir);
  mjserver::PlatformServer server(o);
  std::thread client([&] {
    TestClient c;
    EXPECT_TRUE(c.Connect(o.address, 9005, 30000));
    EXPECT_TRUE(c.Send(1, 20, GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99", "DEV-RUN")));
    EXPECT_TRUE(ReadLogon(c));
    // Run has started once a logon works.
    EXPECT_TRUE(server.Running());
    server.Stop();
  });
  std::string error;
  EXPECT_TRUE(server.Run(&error)) << error;
  client.join();
  EXPECT_FALSE(server.Running());
}

// The game's hand tables take tens of milliseconds to build: a server with the real game
// builds them on a thread as it starts, before anybody sits down.
TEST(ServerPlatform, TheHandTablesAreBuiltAtStartUpBeforeAnyDeal) {
  if (mjrules::HandTablesReady()) GTEST_SKIP() << "built already by an earlier test here";
  TempDir dir;
  auto o = TestOptions(dir);
  o.game_factory = nullptr;  // the built-in game
  mjserver::PlatformServer server(o);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!mjrules::HandTablesReady() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(mjrules::HandTablesReady());
  server.Stop();
}

TEST(ServerPlatform, ASecondServerOnTheSameAddressFailsClearlyAndTheFirstGoesOn) {
  TempDir dir;
  auto o = TestOptions(dir);
  mjserver::PlatformServer first(o);
  std::string error;
  ASSERT_TRUE(first.Start(&error)) << error;
  auto o2 = o;
  o2.control_path = dir.file("second.sock");
  mjserver::PlatformServer second(o2);
  EXPECT_FALSE(second.Start(&error));
  EXPECT_NE(error.find("9005"), std::string::npos) << error;
  EXPECT_FALSE(second.Running());
  TestClient c;
  ASSERT_TRUE(c.Connect(o.address, 9005));
  ASSERT_TRUE(c.Send(1, 20, GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99", "DEV-TWICE")));
  EXPECT_TRUE(ReadLogon(c));
  EXPECT_EQ(first.Control("ping"), "ok");
  first.Stop();
  EXPECT_EQ(first.Control("ping"), "error not running");
}

TEST(ServerPlatform, ABadRoomListIsRefusedBeforeAnythingIsServed) {
  TempDir dir;
  struct Case {
    const char* name;
    std::function<void(mjserver::RoomConfig&)> spoil;
  };
  const Case cases[] = {
      {"login port", [](mjserver::RoomConfig& r) { r.port = 9005; }},
      {"too many tables", [](mjserver::RoomConfig& r) { r.table_count = 101; }},
      {"private off 4134", [](mjserver::RoomConfig& r) { r.private_tables = true; }},
      {"name not GB2312", [](mjserver::RoomConfig& r) { r.name = "\xF0\x9F\x98\x80"; }},
      {"a score choice of 0", [](mjserver::RoomConfig& r) { r.score_choices = {10, 0, 20}; }},
      {"a negative choice", [](mjserver::RoomConfig& r) { r.score_choices = {-5, 10, 20}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = TestOptions(dir);
    o.rooms = mjserver::DefaultRooms();
    c.spoil(o.rooms[0]);
    mjserver::PlatformServer server(o);
    std::string error;
    EXPECT_FALSE(server.Start(&error));
    EXPECT_NE(error.find("room 1"), std::string::npos) << error;
  }
  std::vector<mjserver::RoomConfig> rooms;
  std::string error;
  EXPECT_TRUE(mjserver::ParseRoomConfig(R"({"rooms":[{"server_id":3,"name":"新手场","port":5000}]})",
                                        &rooms, &error))
      << error;
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].port, 5000);
  EXPECT_EQ(rooms[0].kind_id, 17);
  EXPECT_EQ(rooms[0].score_choices, (std::array<int32_t, 3>{})) << "no choice unless asked";
  EXPECT_TRUE(mjserver::ParseRoomConfig(
      R"({"rooms":[{"server_id":3,"name":"x","port":5000,"score_choices":[5,10,20]}]})", &rooms,
      &error))
      << error;
  EXPECT_EQ(rooms[0].score_choices, (std::array<int32_t, 3>{5, 10, 20}));
  for (const char* choices : {"[5,10]", "[5,10,20,40]", "5", "[5,10,\"x\"]", "[5,10,2000000]"})
    EXPECT_FALSE(mjserver::ParseRoomConfig(
        std::string(R"({"rooms":[{"server_id":3,"name":"x","port":5000,"score_choices":)") +
            choices + "}]}",
        &rooms, &error))
        << choices;
  EXPECT_FALSE(mjserver::ParseRoomConfig(R"({"rooms":[{"name":"x","port":5000}]})", &rooms, &error));
  EXPECT_FALSE(mjserver::ParseRoomConfig("not json", &rooms, &error));
}

// Whether a room logon with that token is taken (logon finished) or refused.
bool RoomTakes(const std::string& address, uint32_t user_id, const std::string& token) {
  TestClient c;
  if (!c.Connect(address, 4130) || !c.Send(1, 2, RoomLogon(user_id, token))) return false;
  while (auto p = c.Receive()) {
    if (p->Is(1, 101)) return false;
    if (p->Is(1, 102)) return true;
  }
  return false;
}

// The result code of a deposit of 1 for user_id, sent from `from`.
int32_t DepositFrom(const std::string& from, const std::string& address, uint32_t user_id) {
  TestClient c;
  std::vector<uint8_t> rec(52);
  rec[0] = 0;
  Put32(rec, 4, user_id);
  Put32(rec, 12, 1);
  if (!c.Connect(address, 9002, 10000, from) || !c.Send(4, 165, rec)) return -1;
  auto reply = c.WaitFor(4, 166);
  return reply ? reply->I32(0) : -1;
}

TEST(ServerPlatform, ARestartKeepsRoomTokensForTheirOwnUserUntilADayWithoutUse) {
  TempDir dir;
  auto o = TestOptions(dir);
  o.db_path = dir.file("server.db");
  std::atomic<int64_t> wall{1'800'000'000'000};
  o.wall_clock_ms = [&wall] { return wall.load(); };
  const std::string here = UniqueLoopback(), elsewhere = UniqueLoopback();
  constexpr int64_t kHour = 3600 * 1000, kMinute = 60 * 1000;
  const int64_t t0 = wall;
  Logon a, b;
  {
    mjserver::PlatformServer first(o);
    std::string error;
    ASSERT_TRUE(first.Start(&error)) << error;
    for (auto [who, name] : {std::pair<Logon*, const char*>{&a, "Restart1"}, {&b, "Restart2"}}) {
      TestClient c;
      ASSERT_TRUE(c.Connect(o.address, 9005, 10000, here));
      ASSERT_TRUE(c.Send(1, 3, Registration(name, "5f4dcc3b5aa765d61d8327deb882cf99", 1)));
      auto l = ReadLogon(c);
      ASSERT_TRUE(l);
      *who = *l;
    }
  }
  // Only a hash of a token is stored.
  for (const char* suffix : {"", "-wal"}) {
    std::ifstream in(o.db_path + suffix, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes.find(a.token), std::string::npos) << suffix;
  }
  struct Case {
    const char* name;
    int64_t at;
    uint32_t user_id;
    std::string token;
    bool taken;
    bool restart = true;
  };
  // In order: each use moves the start of the day on.
  const Case cases[] = {
      {"its own token", t0 + kHour, a.user_id, a.token, true},
      {"for another user", t0 + kHour, b.user_id, a.token, false},
      {"another user's token", t0 + kHour, a.user_id, b.token, false},
      {"last used less than a day ago", t0 + 25 * kHour - kMinute, a.user_id, a.token, true},
      {"unused for a day", t0 + 49 * kHour, a.user_id, a.token, false, false},
  };
  std::unique_ptr<mjserver::PlatformServer> server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wall = c.at;
    if (c.restart) {
      server.reset();
      server = std::make_unique<mjserver::PlatformServer>(o);
      std::string error;
      ASSERT_TRUE(server->Start(&error)) << error;
    }
    EXPECT_EQ(RoomTakes(o.address, c.user_id, c.token), c.taken);
    if (&c == &cases[0]) {
      // The tool server still ties the user to the address the logon came from.
      EXPECT_EQ(DepositFrom(here, o.address, a.user_id), 0);
      EXPECT_NE(DepositFrom(elsewhere, o.address, a.user_id), 0);
    }
  }
}

}  // namespace
}  // namespace mjtest
