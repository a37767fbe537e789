// Many tables of computer players on loopback: one person per table (a client
// here that plays like a trusteed client) and three computer players. Reports
// rounds per second; the p99 time the server's game takes for one turn (timed
// on the server's thread around each game call, per turn played in it); and
// the p99 from a person's discard to the message that plays it as this one
// client thread sees it (which queues behind the other 249 connections).
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "server/PlatformServer.h"
#include "server/room/TableGame.h"
#include "tests/common/Loopback.h"
#include "tests/server/TestClient.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the turns (tiles played) a game call produces.
class CountingSink : public mjserver::TableSink {
 public:
  // Keeps a reference only, so the real sink must outlive this object.
  explicit CountingSink(mjserver::TableSink& real) : real_(real) {}
  int turns = 0;
  void SendToChair(int c, uint16_t m, uint16_t s, std::span<const uint8_t> p) override {
    real_.SendToChair(c, m, s, p);
  }
  void SendToTable(uint16_t m, uint16_t s, std::span<const uint8_t> p) override {
    // 100/51 is the message that puts a played tile on the table. It is counted here because
    // TimedGame sees no other sign of how many turns a call played.
    if (m == 100 && s == 51) ++turns;
    real_.SendToTable(m, s, p);
  }
  mjserver::ChairInfo Chair(int c) const override { return real_.Chair(c); }
  void SetUserStatus(int c, uint8_t st) override { real_.SetUserStatus(c, st); }
  void SetTablePlaying(bool p) override { real_.SetTablePlaying(p); }
  bool ApplyScores(const std::array<int64_t, 4>& d) override { return real_.ApplyScores(d); }
  bool AwardTickets(int c, int64_t n) override { return real_.AwardTickets(c, n); }

 private:
  mjserver::TableSink& real_;
};

// Per-turn server time, written on the server's thread, read after it stopped.
std::vector<double> g_server_turn_us;

// Wraps the real game and puts a CountingSink between it and the server. Messages and ticks are
// timed; sitting, standing, disconnecting and reconnecting are passed on untimed, so tiles played
// inside those calls give no sample.
class TimedGame : public mjserver::TableGame {
 public:
  TimedGame(mjserver::TableSink& real, const mjserver::TableGameOptions& o)
      : sink_(real), inner_(mjserver::MakeMahjongTable(sink_, o)) {}
  void OnSit(int c, int64_t t) override { inner_->OnSit(c, t); }
  void OnStand(int c, int64_t t) override { inner_->OnStand(c, t); }
  void OnDisconnect(int c, int64_t t) override { inner_->OnDisconnect(c, t); }
  void OnReconnect(int c, int64_t t) override { inner_->OnReconnect(c, t); }
  void OnFrameMessage(int c, uint16_t s, std::span<const uint8_t> p, int64_t t) override {
    Timed([&] { inner_->OnFrameMessage(c, s, p, t); });
  }
  void OnGameMessage(int c, uint16_t s, std::span<const uint8_t> p, int64_t t) override {
    Timed([&] { inner_->OnGameMessage(c, s, p, t); });
  }
  void Tick(int64_t t) override {
    Timed([&] { inner_->Tick(t); });
  }
  bool Playing() const override { return inner_->Playing(); }

 private:
  // Adds one sample per call, not per turn: a call that plays 3 tiles in 60 us adds a single 20.
  // Calls that play nothing are dropped, which also avoids dividing by zero. The time includes
  // handing the messages to the real sink.
  template <typename F>
  void Timed(F&& f) {
    const int before = sink_.turns;
    const auto start = Clock::now();
    f();
    const int turns = sink_.turns - before;
    if (turns > 0)
      g_server_turn_us.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - start).count() / turns);
  }
  // Must be declared before inner_, which is built with a reference to it and has to be destroyed
  // first.
  CountingSink sink_;
  std::unique_ptr<mjserver::TableGame> inner_;
};

struct Person {
  std::unique_ptr<mjtest::TestClient> c = std::make_unique<mjtest::TestClient>();
  // Stays -1 until the server reports the seat; the seating loop waits on that.
  int chair = -1;
  std::vector<uint8_t> hand;
  uint8_t back0 = 0;
  Clock::time_point asked{};
  bool waiting = false;
};

// Builds the 8-byte reply record: the low 16 bits of the action, low byte first, and the tile at
// offset 4. Action(0x080, 5) gives 80 00 00 00 05 00 00 00.
std::vector<uint8_t> Action(uint32_t action, uint8_t tile) {
  return {static_cast<uint8_t>(action), static_cast<uint8_t>(action >> 8), 0, 0, tile, 0, 0, 0};
}

// Registers an account and returns its user id and session token.
bool Register(const std::string& address, const std::string& account, uint32_t* id, std::string* token) {
  mjtest::TestClient c;
  if (!c.Connect(address, mjserver::kLoginPort)) return false;
  if (!c.Send(1, 3, mjtest::Registration(account, "5f4dcc3b5aa765d61d8327deb882cf99", 1))) return false;
  auto first = c.Receive();
  if (!first || !first->Is(1, 100) || first->payload.size() < 324) return false;
  *id = first->U32(8);
  // After the first 324 bytes come records of a 2-byte size, a 2-byte type and the data. The size
  // leaves out the 4-byte header: a record of size 32 at 324 puts the next one at 360. Type 4
  // carries the token.
  for (size_t at = 324; at + 4 <= first->payload.size();) {
    const uint16_t size = first->U16(at), type = first->U16(at + 2);
    if (type == 4) *token = first->Text(at + 4, size);
    at += 4 + size;
  }
  return c.WaitFor(1, 102).has_value();
}

void BM_LoopbackTables(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  mjserver::ServerOptions o;
  o.address = mjtest::UniqueLoopback();
  o.db_path = ":memory:";
  o.password_cost = mjserver::PasswordCost::kMinimum;
  o.computer_wait_ms = 0;
  o.computer_think_ms = 0;
  o.control_path = "-";
  o.quiet = true;
  o.logon_pause_ms = 600000;
  o.limits.max_per_address = 100000;  // every client here comes from 127.0.0.1
  o.game_factory = [](mjserver::TableSink& s, const mjserver::TableGameOptions& g) {
    return std::make_unique<TimedGame>(s, g);
  };
  // The vector is global, so samples from an earlier run of this function would otherwise be mixed
  // in.
  g_server_turn_us.clear();
  // Rounds up to whole rooms of 100 tables: 250 tables give (250 + 99) / 100 = 3 rooms, on ports
  // 4130 to 4132. Person i logs on to room i / 100, so this 100 and table_count must change
  // together with that one.
  const int rooms = (tables + 99) / 100;
  for (int r = 0; r < rooms; ++r) {
    mjserver::RoomConfig rc;
    rc.server_id = static_cast<uint16_t>(1 + r);
    rc.port = static_cast<uint16_t>(4130 + r);
    rc.name = "bench" + std::to_string(r);
    rc.table_count = 100;
    rc.heartbeat_ms = 0;
    o.rooms.push_back(rc);
  }
  mjserver::PlatformServer server(o);
  std::string error;
  if (!server.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<Person> people(tables);
  for (int i = 0; i < tables; ++i) {
    uint32_t id = 0;
    std::string token;
    if (!Register(o.address, "bench" + std::to_string(1000 + i), &id, &token)) {
      state.SkipWithError("registration");
      return;
    }
    Person& p = people[i];
    if (!p.c->Connect(o.address, o.rooms[i / 100].port) || !p.c->Send(1, 2, mjtest::RoomLogon(id, token)) ||
        !p.c->WaitFor(1, 102) || !p.c->Send(2, 1, mjtest::SeatRequest(0xFFFF, 0xFFFF))) {
      state.SkipWithError("room logon");
      return;
    }
    // The seat request names no chair we could rely on, so the chair is read from the status
    // messages. Those about other users, or with a status other than 2, are passed over.
    while (p.chair < 0) {
      auto s = p.c->WaitFor(2, 101);
      if (!s) {
        state.SkipWithError("seat");
        return;
      }
      if (s->U32(0) == id && s->U8(8) == 2) p.chair = s->U16(6);
    }
  }
  std::vector<double> turn_us;
  int64_t rounds = 0;
  const auto start = Clock::now();
  // Sent only after everybody is seated, so logging on and seating stay outside the ten seconds.
  for (auto& p : people) {
    const uint8_t zero[1] = {0};
    p.c->Send(101, 1, zero);
    p.c->Send(101, 2);
  }
  for (auto _ : state) {
    std::vector<pollfd> fds(people.size());
    // start is set once, before the benchmark loop; a second iteration would find the time used
    // up, hence Iterations(1) below. The 100 ms poll limit lets the deadline be checked even when
    // no messages arrive.
    while (Clock::now() - start < std::chrono::seconds(10)) {
      for (size_t i = 0; i < people.size(); ++i) fds[i] = {people[i].c->fd(), POLLIN, 0};
      if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (size_t i = 0; i < people.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        Person& p = people[i];
        // Goes on until Receive has nothing more, so a burst of messages is handled in one pass.
        for (auto pk = p.c->Receive(1); pk; pk = p.c->Receive(0)) {
          if (pk->main != 100) continue;
          const auto& d = pk->payload;
          // The server's answer to a discard is the played tile going out to the table.
          if (p.waiting && pk->sub == 51 && d.size() == 2 && d[0] == p.chair) {
            // Clearing waiting gives each discard a single sample.
            turn_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - p.asked).count());
            p.waiting = false;
          }
          // The clock starts after Send returns and only for a discard (51); the other replies are
          // not timed.
          auto answer = [&](uint16_t sub, std::vector<uint8_t> rec) {
            p.c->Send(100, sub, rec);
            if (sub == 51) p.asked = Clock::now(), p.waiting = true;
          };
          // Four tile counts, one per chair, come before up to 14 tiles: a count of 13 at our
          // chair takes bytes 4 to 16.
          if (pk->sub == 43 && d.size() == 18) p.hand.assign(d.begin() + 4, d.begin() + 4 + d[p.chair]);
          if (pk->sub == 55 && d.size() == 2) p.back0 = d[0];
          // The round is over; 101/2, the same message as at the start, is sent again for the next
          // one.
          if (pk->sub == 2) {
            ++rounds;
            p.c->Send(101, 2);
          }
          if (pk->sub != 50 || d.size() != 16) continue;
          const uint32_t offer = pk->U32(4);
          // The order matters. 0x100 is taken whatever else is offered, so 0x180 is answered with
          // 0x100; 0x080 is taken only when it stands alone. Otherwise a set first byte means a
          // discard, and any offer left is declined with action 0.
          if (offer & 0x100) answer(52, Action(0x100, 0));
          else if (offer == 0x080) answer(52, Action(0x080, p.back0));
          else if (d[0] && !p.hand.empty()) answer(51, {p.hand.back()});
          else if (offer != 0) answer(52, Action(0, 0));
        }
      }
    }
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  // The server's thread fills g_server_turn_us without a lock, so it has to stop before the vector
  // is sorted and read.
  server.Stop();
  std::sort(turn_us.begin(), turn_us.end());
  std::sort(g_server_turn_us.begin(), g_server_turn_us.end());
  const auto& g = g_server_turn_us;
  // The index rounds down and stays below the size: 200 samples give index 198 for the p99, one
  // sample gives 0. An empty set reports 0.
  state.counters["server_p50_turn_us"] = g.empty() ? 0 : g[g.size() / 2];
  state.counters["server_p99_turn_us"] = g.empty() ? 0 : g[g.size() * 99 / 100];
  state.counters["tables"] = tables;
  state.counters["rounds/s"] = static_cast<double>(rounds) / secs;
  // Counts the persons' discards that were seen coming back, not the turns played by the computer
  // players.
  state.counters["turns"] = static_cast<double>(turn_us.size());
  state.counters["client_p50_turn_us"] = turn_us.empty() ? 0 : turn_us[turn_us.size() / 2];
  state.counters["client_p99_turn_us"] = turn_us.empty() ? 0 : turn_us[turn_us.size() * 99 / 100];
}
BENCHMARK(BM_LoopbackTables)->Arg(250)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
