// The platform as separate processes on one PostgreSQL database: a login and tool
// process and two room processes, each on a loopback address of its own. A player logs
// on at the login process and plays in a room of another; the room's count reaches the
// login server's list; a room process killed mid-round comes back with its players at
// their tables.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>

#include "server/store/Database.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/Loopback.h"
#include "tests/common/PgCluster.h"
#include "tests/common/TempDir.h"
#include "tests/server/TestClient.h"

namespace {

using mjserver::Database;
using mjtest::Child;
using mjtest::Packet;
using mjtest::TestClient;

struct Session {
  uint32_t user_id = 0;
  std::string token;
  std::vector<Packet> list;  // the server list records
};

class ScaleOut : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(cluster_.Start(&error)) << error;
    std::string name;
    ASSERT_TRUE(mjtest::PgCluster::CreateDatabase(cluster_.dir(), &name, &error)) << error;
    url_ = mjtest::PgCluster::Url(cluster_.dir(), name);
    login_ = mjtest::UniqueLoopback();
    room1_ = mjtest::UniqueLoopback();
    room2_ = mjtest::UniqueLoopback();
    std::ofstream(dir_.file("rooms.json"))
        << R"({"rooms": [{"server_id": 1, "name": "one", "port": 4130, "address": ")" << room1_
        << R"("}, {"server_id": 2, "name": "two", "port": 4131, "address": ")" << room2_
        << R"("}]})";
    ASSERT_TRUE(Serve(login_proc_, login_, {"--serve", "login,tool"}));
    ASSERT_TRUE(Serve(room1_proc_, room1_, {"--serve", "rooms", "--room-ids", "1"}));
    ASSERT_TRUE(Serve(room2_proc_, room2_, {"--serve", "rooms", "--room-ids", "2"}));
  }
  void TearDown() override {
    login_proc_.reset();
    room1_proc_.reset();
    room2_proc_.reset();
    cluster_.Stop();
  }

  bool Serve(std::unique_ptr<Child>& child, const std::string& address,
             std::vector<std::string> role) {
    child = std::make_unique<Child>();
    std::vector<std::string> argv = {MJ_SERVER_PROGRAM,
                                     "--address",
                                     address,
                                     "--db",
                                     url_,
                                     "--rooms",
                                     dir_.file("rooms.json"),
                                     "--control",
                                     "-",
                                     "--password-cost",
                                     "min",
                                     "--hash-workers",
                                     "1",
                                     "--computer-wait-ms",
                                     "0",
                                     "--computer-think-ms",
                                     "0"};
    argv.insert(argv.end(), role.begin(), role.end());
    if (!child->Start(argv, {})) return false;
    const bool up = child->WaitFor("serving on", std::chrono::seconds(30));
    EXPECT_TRUE(up) << child->seen;
    return up;
  }

  Session LogOn(const std::string& serial) {
    Session s;
    TestClient c;
    EXPECT_TRUE(c.Connect(login_, 9005));
    EXPECT_TRUE(c.Send(1, 20, mjtest::GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99", serial)));
    auto first = c.Receive();
    EXPECT_TRUE(first && first->Is(1, 100) && first->payload.size() >= 324);
    if (!first || first->payload.size() < 324) return s;
    s.user_id = first->U32(8);
    for (size_t at = 324; at + 4 <= first->payload.size();) {
      const uint16_t size = first->U16(at), type = first->U16(at + 2);
      if (type == 4) s.token = first->Text(at + 4, size);
      at += 4 + size;
    }
    std::vector<Packet> rest;
    EXPECT_TRUE(c.WaitFor(1, 102, &rest));
    for (Packet& p : rest)
      if (p.Is(2, 103)) s.list.push_back(std::move(p));
    return s;
  }
  // The room's listed address ("a.b.c.d") and online count, from one list record.
  static std::pair<std::string, uint32_t> Listed(const Session& s, uint16_t server_id) {
    for (const Packet& p : s.list)
      for (size_t at = 0; at + 116 <= p.payload.size(); at += 116)
        if (p.U16(at + 4) == server_id)
          return {std::to_string(p.U8(at + 12)) + "." + std::to_string(p.U8(at + 13)) + "." +
                      std::to_string(p.U8(at + 14)) + "." + std::to_string(p.U8(at + 15)),
                  p.U32(at + 24)};
    return {"", 0};
  }
  static bool EnterAndSit(TestClient& c, const std::string& address, uint16_t port,
                          const Session& s, uint16_t* table, uint16_t* chair) {
    if (!c.Connect(address, port) || !c.Send(1, 2, mjtest::RoomLogon(s.user_id, s.token)) ||
        !c.WaitFor(1, 102))
      return false;
    const std::vector<uint8_t> sit = {0xFF, 0xFF, 0xFF, 0xFF, 0};  // anywhere
    if (!c.Send(2, 1, sit)) return false;
    for (;;) {
      auto p = c.Receive(10000);
      if (!p) return false;
      if (p->Is(2, 101) && p->U32(0) == s.user_id && p->U16(4) != 0xFFFF) {
        *table = p->U16(4);
        *chair = p->U16(6);
        return true;
      }
    }
  }
  // Where the room's user list has the user, as someone else entering sees it.
  std::pair<uint16_t, uint16_t> SeatSeenBy(const std::string& serial, const std::string& address,
                                           uint16_t port, uint32_t user_id) {
    const Session s = LogOn(serial);
    TestClient c;
    std::vector<Packet> packets;
    if (!c.Connect(address, port) || !c.Send(1, 2, mjtest::RoomLogon(s.user_id, s.token)) ||
        !c.WaitFor(1, 102, &packets))
      return {0xFFFF, 0xFFFF};
    for (const Packet& p : packets)
      if (p.Is(2, 100) && p.U32(4) == user_id) return {p.U16(32), p.U16(34)};
    return {0xFFFF, 0xFFFF};
  }

  mjtest::TempDir dir_{"mj-scale"};
  mjtest::PgCluster cluster_{dir_.file("cluster")};
  std::string url_, login_, room1_, room2_;
  std::unique_ptr<Child> login_proc_, room1_proc_, room2_proc_;
};

TEST_F(ScaleOut, LogOnAtTheLoginProcessAndPlayInARoomOfAnother) {
  const Session s = LogOn("scale-player");
  ASSERT_NE(s.user_id, 0u);
  EXPECT_EQ(Listed(s, 1).first, room1_);
  EXPECT_EQ(Listed(s, 2).first, room2_);
  TestClient c;
  uint16_t table = 0, chair = 0;
  ASSERT_TRUE(EnterAndSit(c, room2_, 4131, s, &table, &chair));
  // Computer players fill the table; the round starts once the player is ready.
  ASSERT_TRUE(c.Send(101, 2));
  bool playing = false;
  while (auto p = c.Receive(10000)) {
    if (p->Is(4, 101) && p->U16(0) == table && p->U8(3) == 1) {
      playing = true;
      break;
    }
  }
  EXPECT_TRUE(playing);
  // The login process lists the room with the count its own process told.
  uint32_t online = 0;
  for (int i = 0; i < 50 && online == 0; ++i) {
    usleep(100 * 1000);
    online = Listed(LogOn("scale-watcher"), 2).second;
  }
  EXPECT_GE(online, 1u);
  EXPECT_EQ(Listed(LogOn("scale-watcher"), 1).second, 0u);
  // Logging on again makes a new token at the login process; the room, which checked
  // the old one, takes the new one.
  const Session again = LogOn("scale-player");
  ASSERT_EQ(again.user_id, s.user_id);
  ASSERT_NE(again.token, s.token);
  TestClient d;
  ASSERT_TRUE(d.Connect(room2_, 4131));
  ASSERT_TRUE(d.Send(1, 2, mjtest::RoomLogon(again.user_id, again.token)));
  EXPECT_TRUE(d.WaitFor(1, 102));
}

TEST_F(ScaleOut, ARoomProcessKilledMidRoundComesBackWithItsPlayersSeated) {
  const Session s = LogOn("scale-kill");
  TestClient c;
  uint16_t table = 0, chair = 0;
  ASSERT_TRUE(EnterAndSit(c, room2_, 4131, s, &table, &chair));
  ASSERT_TRUE(c.Send(101, 2));
  bool playing = false;
  while (auto p = c.Receive(10000)) {
    if (p->Is(4, 101) && p->U16(0) == table && p->U8(3) == 1) {
      playing = true;
      break;
    }
  }
  ASSERT_TRUE(playing);
  std::string error;
  const int64_t rounds = Database::Open(url_, &error)->RoundsOf(s.user_id);
  const int64_t gold = Database::Open(url_, &error)->FindById(s.user_id)->gold;

  kill(room2_proc_->pid, SIGKILL);
  waitpid(room2_proc_->pid, nullptr, 0);
  room2_proc_->pid = -1;
  ASSERT_TRUE(c.WaitClosed());
  ASSERT_TRUE(Serve(room2_proc_, room2_, {"--serve", "rooms", "--room-ids", "2"}));

  // The logon made at the login process still opens the room.
  EXPECT_EQ(SeatSeenBy("scale-observer", room2_, 4131, s.user_id), std::make_pair(table, chair));
  TestClient back;
  ASSERT_TRUE(back.Connect(room2_, 4131));
  ASSERT_TRUE(back.Send(1, 2, mjtest::RoomLogon(s.user_id, s.token)));
  std::vector<Packet> packets;
  ASSERT_TRUE(back.WaitFor(1, 102, &packets));
  auto db = Database::Open(url_, &error);
  ASSERT_TRUE(db) << error;
  EXPECT_EQ(db->RoundsOf(s.user_id), rounds + 1);  // the cut round, drawn
  EXPECT_EQ(db->FindById(s.user_id)->gold, gold);
}

}  // namespace
