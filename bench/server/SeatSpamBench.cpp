// One user sits down and stands up 2,000 times as fast as the connection
// carries it while 50 others read the room. Reports the amplification: bytes
// the readers receive over bytes the spammer sends, with the room's seat limit
// at its default and switched off.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "server/PlatformServer.h"
#include "tests/server/TestClient.h"

namespace {

using mjtest::Packet;
using mjtest::TestClient;

constexpr uint16_t kRoom = 4130;
constexpr int kReaders = 50;
constexpr int kPairs = 2000;

struct Guest {
  uint32_t user_id = 0;
  std::string token;
};

bool GuestLogon(const std::string& address, int i, Guest* g) {
  TestClient c;
  if (!c.Connect(address, 9005)) return false;
  char serial[32];
  std::snprintf(serial, sizeof serial, "SPAM-BENCH-%d", i);
  if (!c.Send(1, 20, mjtest::GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99", serial))) return false;
  auto first = c.Receive();
  if (!first || !first->Is(1, 100) || first->payload.size() < 324) return false;
  g->user_id = first->U32(8);
  for (size_t at = 324; at + 4 <= first->payload.size();) {
    const uint16_t size = first->U16(at), type = first->U16(at + 2);
    if (type == 4) g->token = first->Text(at + 4, size);
    at += 4 + size;
  }
  return c.WaitFor(1, 102).has_value();
}

// Bytes of every packet up to the reply to a heartbeat sent now.
bool Drain(TestClient& c, size_t* bytes) {
  if (!c.Send(2, 5)) return false;
  for (;;) {
    auto p = c.Receive(30000);
    if (!p) return false;
    *bytes += 8 + p->payload.size();
    if (p->Is(2, 108)) return true;
  }
}

void BM_SitStandSpamToReaders(benchmark::State& state) {
  const bool limited = state.range(0) != 0;
  const std::string address =
      "127.202." + std::to_string(getpid() % 250) + "." + std::to_string(limited ? 11 : 12);
  for (auto _ : state) {
    state.PauseTiming();
    mjserver::ServerOptions o;
    o.address = address;
    o.db_path = ":memory:";
    o.password_cost = mjserver::PasswordCost::kMinimum;
    o.control_path.assign(1, '-');  // no operator channel
    o.computer_wait_ms = 3600000;   // the spammer's own records only
    o.quiet = true;
    if (!limited) o.room_limits.seat_burst = 0;
    mjserver::PlatformServer server(o);
    std::string error;
    if (!server.Start(&error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i <= kReaders; ++i) {
      Guest g;
      auto c = std::make_unique<TestClient>();
      if (!GuestLogon(address, i, &g) || !c->Connect(address, kRoom) ||
          !c->Send(1, 2, mjtest::RoomLogon(g.user_id, g.token)) || !c->WaitFor(1, 102)) {
        state.SkipWithError("a guest did not get into the room");
        return;
      }
      clients.push_back(std::move(c));
    }
    size_t ignored = 0;
    for (auto& c : clients) Drain(*c, &ignored);  // the others' entries
    TestClient& spammer = *clients.back();
    state.ResumeTiming();

    size_t sent = 0;  // on the wire: 8 bytes of header and command, then the payload
    const auto sit = mjtest::SeatRequest(1, 0);
    for (int i = 0; i < kPairs; ++i) {
      if (!spammer.Send(2, 1, sit) || !spammer.Send(2, 3)) break;
      sent += 8 + sit.size() + 8;
    }
    size_t spammer_in = 0;
    Drain(spammer, &spammer_in);
    size_t read = 0;
    for (int i = 0; i < kReaders; ++i)
      if (!Drain(*clients[i], &read)) state.SkipWithError("a reader lost the room");
    state.PauseTiming();
    // The heartbeat and its reply are each reader's own traffic, not the spam's.
    read -= kReaders * 8;
    state.counters["spammer_bytes"] = static_cast<double>(sent);
    state.counters["reader_bytes"] = static_cast<double>(read);
    state.counters["amplification"] = sent ? static_cast<double>(read) / sent : 0;
    clients.clear();
    server.Stop();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SitStandSpamToReaders)
    ->ArgName("seat_limit")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
