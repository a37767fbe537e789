// The embeddable server: serving on the caller's thread, stopping from another,
// and a clear failure when the fixed ports are taken.
#include <thread>

#include "ServerFixture.h"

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

}  // namespace
}  // namespace mjtest
