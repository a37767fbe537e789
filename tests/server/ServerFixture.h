#pragma once
// Starts a whole platform server on a loopback address of the test's own, with
// fast password hashing, no computer-player wait and a small fake game.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestClient.h"
#include "common/Loopback.h"
#include "server/PlatformServer.h"
#include "tests/common/PgCluster.h"
#include "tests/common/TempDir.h"

namespace mjtest {

// Just enough game to see the plumbing: readies players, echoes game messages
// to the table, and settles a round on request.
class FakeGame : public mjserver::TableGame {
 public:
  explicit FakeGame(mjserver::TableSink& sink) : sink_(sink) {}
  void OnSit(int, int64_t) override {}
  void OnStand(int, int64_t) override {}
  void OnDisconnect(int, int64_t) override {}
  void OnReconnect(int chair, int64_t) override {
    const uint8_t back[1] = {static_cast<uint8_t>(chair)};
    sink_.SendToChair(chair, 100, 77, back);
  }
  void OnFrameMessage(int chair, uint16_t sub, std::span<const uint8_t>, int64_t) override {
    if (sub == 2) sink_.SetUserStatus(chair, 3);  // ready
  }
  void OnGameMessage(int chair, uint16_t sub, std::span<const uint8_t> payload, int64_t) override {
    if (sub == 1) {  // echo to everyone at the table, with the sender's chair first
      std::vector<uint8_t> out{static_cast<uint8_t>(chair)};
      out.insert(out.end(), payload.begin(), payload.end());
      sink_.SendToTable(100, 1, out);
    } else if (sub == 7 || sub == 8) {  // a round stops / starts and stays so
      sink_.SetTablePlaying(sub == 8);
    } else if (sub == 9) {  // settle: the sender wins 10 from the next chair
      sink_.SetTablePlaying(true);
      std::array<int64_t, 4> delta{};
      delta[chair] = 10;
      delta[(chair + 1) % 4] = -10;
      const bool ok = sink_.ApplyScores(delta);
      sink_.SetTablePlaying(false);
      const uint8_t r[1] = {static_cast<uint8_t>(ok)};
      sink_.SendToChair(chair, 100, 10, r);
    }
  }
  void Tick(int64_t) override {}
  bool Playing() const override { return false; }

 private:
  mjserver::TableSink& sink_;
};

inline mjserver::ServerOptions TestOptions(const TempDir& dir) {
  mjserver::ServerOptions o;
  o.address = UniqueLoopback();
  std::string db_error;
  o.db_path = TestDatabase(&db_error);  // SQLite in memory, or PostgreSQL when the suite runs on it
  if (o.db_path.empty()) {
    ADD_FAILURE() << "no test database: " << db_error;
    o.db_path = "/nonexistent/no-test-database";
  }
  o.password_cost = mjserver::PasswordCost::kMinimum;
  o.computer_wait_ms = 0;
  o.computer_think_ms = 0;
  o.control_path = dir.file("control.sock");
  o.logon_pause_ms = 600000;  // long enough that no test runs into its end
  o.quiet = true;
  o.game_factory = [](mjserver::TableSink& sink, const mjserver::TableGameOptions&) {
    return std::make_unique<FakeGame>(sink);
  };
  return o;
}

struct Logon {
  uint32_t user_id = 0;
  std::string token;
  std::string account;
  int32_t gold = 0;
};

// Reads the logon reply sequence up to "finished"; the user record's fields.
inline std::optional<Logon> ReadLogon(TestClient& c) {
  auto first = c.Receive();
  if (!first || !first->Is(1, 100) || first->payload.size() < 324) return std::nullopt;
  Logon l;
  l.user_id = first->U32(8);
  l.gold = first->I32(32);
  l.account = first->Text(40, 32);
  for (size_t at = 324; at + 4 <= first->payload.size();) {
    const uint16_t size = first->U16(at), type = first->U16(at + 2);
    if (type == 4) l.token = first->Text(at + 4, size);
    at += 4 + size;
  }
  if (!c.WaitFor(1, 102)) return std::nullopt;
  return l;
}

class ServerTest : public ::testing::Test {
 protected:
  void StartServer(mjserver::ServerOptions o) {
    options_ = o;
    server_ = std::make_unique<mjserver::PlatformServer>(o);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  void StartServer() { StartServer(TestOptions(dir_)); }
  void TearDown() override {
    if (server_) server_->Stop();
  }
  const std::string& Address() const { return options_.address; }

  // Registers (first time) and logs on an account; the session comes from our address.
  Logon Register(const std::string& account,
                 const std::string& digest = "5f4dcc3b5aa765d61d8327deb882cf99") {
    TestClient c;
    EXPECT_TRUE(c.Connect(Address(), 9005));
    EXPECT_TRUE(c.Send(1, 3, Registration(account, digest, 1)));
    auto l = ReadLogon(c);
    EXPECT_TRUE(l) << "registration of " << account;
    return l.value_or(Logon{});
  }

  // Logs on to a room and reads up to "logon finished"; what came is in *seen.
  bool EnterRoom(TestClient& c, uint16_t port, const Logon& who, std::vector<Packet>* seen) {
    if (!c.Connect(Address(), port)) return false;
    if (!c.Send(1, 2, RoomLogon(who.user_id, who.token))) return false;
    return c.WaitFor(1, 102, seen).has_value();
  }

  TempDir dir_;
  mjserver::ServerOptions options_;
  std::unique_ptr<mjserver::PlatformServer> server_;
};

}  // namespace mjtest
