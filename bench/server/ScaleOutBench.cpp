// The platform as processes on one PostgreSQL database, loaded: one login and tool
// process and four room processes on loopback addresses of their own, 5,000 simulated
// players each from its own 127.x source address, password hashing at its minimum
// cost. Each player logs on, deposits gold through the tool server and enters a room,
// where it sits down and times heartbeat replies; then the people of some full tables
// play rounds against each other, first at a player's pace, then flat out. Prints
// logons per second, the p99 room reply time, turn latency (at the clients and as each
// room process counts it), whether any transfer was lost, and database transactions
// per second.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/control/ControlChannel.h"
#include "server/net/ArrivalStamp.h"
#include "server/store/Database.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/PgCluster.h"
#include "tests/common/TempDir.h"
#include "tests/server/TestClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using mjtest::Packet;
using mjtest::TestClient;

constexpr int kPlayers = 5000;
constexpr int kThreads = 64;
constexpr int kRooms = 4;
constexpr int32_t kDeposit = 123;
constexpr int kPlayTablesPerRoom = 25;  // their 400 people play while the rest idle
constexpr int kRoundsPerTable = 2;

std::vector<uint8_t> Action(uint32_t action, uint8_t tile) {
  return {static_cast<uint8_t>(action), static_cast<uint8_t>(action >> 8), 0, 0, tile, 0, 0, 0};
}

// One table's four people, played by one thread like trusteed clients (win when they
// can, pass on claims, discard the rightmost tile), either flat out (each move the
// moment its offer arrives) or at a player's pace (each move after a think time).
// Each move is timed to the table's next clock, offer or round end.
struct TablePlay {
  struct Seat {
    TestClient* c = nullptr;
    int chair = 0;
    std::vector<uint8_t> hand;
    uint8_t back0 = 0;
    int rounds = 0;
    int goal = 0;  // rounds to reach
    // A move decided and not yet sent (player's pace).
    bool has_move = false;
    uint16_t move_sub = 0;
    std::vector<uint8_t> move;
    Clock::time_point due{};
  };
  std::vector<Seat> seats;
  int think_min_ms = 0, think_max_ms = 0;
  uint64_t random = 0x9E3779B97F4A7C15ull;
  int64_t sent_ns = 0;  // the table's last move, CLOCK_REALTIME
  bool waiting = false;
  std::vector<double> turn_ms;
  bool failed = false;

  int ThinkMs() {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    const int span = think_max_ms - think_min_ms;
    return think_min_ms +
           (span > 0 ? static_cast<int>(random % static_cast<uint64_t>(span + 1)) : 0);
  }
  bool SendMove(Seat& s) {
    s.has_move = false;
    sent_ns = mjserver::RealtimeNs();
    waiting = true;
    return s.c->Send(100, s.move_sub, s.move);
  }

  bool Handle(Seat& s, const Packet& p) {
    if (p.main != 100) return true;
    const auto& d = p.payload;
    // Timed by when the packet reached the client's socket, so a reply still unread
    // from before the move is no answer, and the bench's own delay in reading is
    // left out. The round's end answers the move that ended it; the next round's
    // first clock waits for every player's ready, which is not the server's time.
    if ((p.sub == 6 || p.sub == 50 || p.sub == 2) && waiting) {
      const int64_t arrived = s.c->LastArrivalNs();
      if (arrived > sent_ns) {
        waiting = false;
        turn_ms.push_back(static_cast<double>(arrived - sent_ns) / 1e6);
      }
    }
    switch (p.sub) {
      case 43:
        if (d.size() >= 4 && s.chair < 4 && 4u + d[s.chair] <= d.size())
          s.hand.assign(d.begin() + 4, d.begin() + 4 + d[s.chair]);
        break;
      case 55:
        if (!d.empty()) s.back0 = d[0];
        break;
      case 2:
        s.has_move = false;
        if (++s.rounds < s.goal && !s.c->Send(101, 2)) return false;
        break;
      case 6:
        s.has_move = false;  // a new clock: an unsent move is out of date
        break;
      case 50: {
        if (d.size() < 8) return false;
        const uint32_t offer = p.U32(4);
        s.has_move = true;
        if (offer & 0x100) {
          s.move_sub = 52;
          s.move = Action(0x100, 0);
        } else if (offer == 0x080) {
          s.move_sub = 52;
          s.move = Action(0x080, s.back0);
        } else if (d[0]) {
          if (s.hand.empty()) return false;
          s.move_sub = 51;
          s.move = {s.hand.back()};
        } else if (offer != 0) {
          s.move_sub = 52;
          s.move = Action(0, 0);
        } else {
          s.has_move = false;
        }
        if (!s.has_move) break;
        if (think_max_ms <= 0) return SendMove(s);
        s.due = Clock::now() + std::chrono::milliseconds(ThinkMs());
        break;
      }
      default:
        break;
    }
    return true;
  }

  void Run(int rounds, Clock::time_point deadline) {
    for (Seat& s : seats) {
      s.goal = s.rounds + rounds;
      if (!s.c->StampArrivals()) failed = true;
    }
    const uint8_t zero[1] = {0};
    for (Seat& s : seats)
      if (!s.c->Send(101, 1, zero) || !s.c->Send(101, 2)) failed = true;
    std::vector<pollfd> fds(seats.size());
    auto done = [&] {
      for (const Seat& s : seats)
        if (s.rounds < s.goal) return false;
      return true;
    };
    while (!failed && !done() && Clock::now() < deadline) {
      int wait_ms = 100;
      const auto now = Clock::now();
      for (Seat& s : seats) {
        if (!s.has_move) continue;
        if (s.due <= now) {
          if (!SendMove(s)) failed = true;
        } else {
          wait_ms = std::min<int>(
              wait_ms,
              1 + static_cast<int>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(s.due - now).count()));
        }
      }
      for (size_t i = 0; i < seats.size(); ++i) fds[i] = {seats[i].c->fd(), POLLIN, 0};
      if (::poll(fds.data(), fds.size(), wait_ms) <= 0) continue;
      for (size_t i = 0; i < seats.size() && !failed; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        auto p = seats[i].c->Receive(5);
        if (!p) {
          failed = true;
          break;
        }
        if (!Handle(seats[i], *p)) failed = true;
        // Whatever else arrived in the same read.
        while (!failed && (p = seats[i].c->Receive(0)))
          if (!Handle(seats[i], *p)) failed = true;
      }
    }
  }
};

std::string Source(int i) {
  return "127.77." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250);
}

int64_t Commits(const std::string& dir) {
  PGconn* c = PQconnectdb(mjtest::PgCluster::Url(dir, "postgres").c_str());
  int64_t n = -1;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, "SELECT SUM(xact_commit + xact_rollback) FROM pg_stat_database");
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
      n = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
    PQclear(r);
  }
  PQfinish(c);
  return n;
}

void BM_FiveThousandPlayersOverFourRoomProcesses(benchmark::State& state) {
  rlimit fds{};
  getrlimit(RLIMIT_NOFILE, &fds);
  fds.rlim_cur = fds.rlim_max;
  setrlimit(RLIMIT_NOFILE, &fds);
  for (auto _ : state) {
    mjtest::TempDir dir("mj-scale-bench");
    mjtest::PgCluster cluster(dir.file("cluster"));
    std::string error, name;
    if (!cluster.Start(&error) ||
        !mjtest::PgCluster::CreateDatabase(cluster.dir(), &name, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const std::string url = mjtest::PgCluster::Url(cluster.dir(), name);
    const std::string login = "127.76.0.1";
    std::vector<std::string> rooms;
    {
      std::ofstream json(dir.file("rooms.json"));
      json << R"({"rooms": [)";
      for (int r = 0; r < kRooms; ++r) {
        rooms.push_back("127.76.0." + std::to_string(2 + r));
        json << (r ? "," : "") << R"({"server_id": )" << r + 1 << R"(, "name": "r)" << r + 1
             << R"(", "port": )" << 4130 + r
             << R"(, "tables": 100, "max_users": 2000, "address": ")" << rooms.back() << R"("})";
      }
      json << "]}";
    }
    std::vector<std::unique_ptr<mjtest::Child>> procs;
    auto serve = [&](const std::string& address, std::vector<std::string> role,
                     const std::string& control = "-") {
      auto child = std::make_unique<mjtest::Child>();
      std::vector<std::string> argv = {MJ_SERVER_PROGRAM,
                                       "--address",
                                       address,
                                       "--db",
                                       url,
                                       "--rooms",
                                       dir.file("rooms.json"),
                                       "--control",
                                       control,
                                       "--password-cost",
                                       "min",
                                       "--computer-wait-ms",
                                       "86400000",
                                       "--entry-limit",
                                       "0:0",
                                       "--seat-limit",
                                       "0:0"};
      argv.insert(argv.end(), role.begin(), role.end());
      const bool ok =
          child->Start(argv, {}) && child->WaitFor("serving on", std::chrono::seconds(60));
      procs.push_back(std::move(child));
      return ok;
    };
    bool up = serve(login, {"--serve", "login,tool"});
    for (int r = 0; r < kRooms; ++r)
      up = up && serve(rooms[r], {"--serve", "rooms", "--room-ids", std::to_string(r + 1)},
                       dir.file("control/room" + std::to_string(r + 1) + ".sock"));
    if (!up) {
      state.SkipWithError("a server process did not start");
      return;
    }

    // Three phases, each timed on its own: logons, deposits, room entries.
    struct Player {
      uint32_t user_id = 0;
      std::string token;
    };
    std::vector<Player> players(kPlayers);
    std::atomic<int> logged_on{0}, deposited{0}, seated{0}, failures{0};
    std::mutex mu;
    std::vector<double> reply_ms;
    std::vector<std::unique_ptr<TestClient>> in_room(kPlayers);
    struct Seat {
      int table = -1, chair = -1;
    };
    std::vector<Seat> seat_of(kPlayers);
    auto phase = [&](auto&& each) {
      std::atomic<int> next{0};
      const auto t0 = Clock::now();
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
          for (int i; (i = next++) < kPlayers;) each(i);
        });
      for (auto& t : threads) t.join();
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    const int64_t commits_before = Commits(cluster.dir());
    const double logon_s = phase([&](int i) {
      TestClient c;
      if (!c.Connect(login, 9005, 10000, Source(i)) ||
          !c.Send(1, 20,
                  mjtest::GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99",
                                     "load-" + std::to_string(i)))) {
        ++failures;
        return;
      }
      auto first = c.Receive(30000);
      if (!first || !first->Is(1, 100) || first->payload.size() < 324 || !c.WaitFor(1, 102)) {
        ++failures;
        return;
      }
      ++logged_on;
      players[i].user_id = first->U32(8);
      for (size_t at = 324; at + 4 <= first->payload.size();) {
        const uint16_t size = first->U16(at), type = first->U16(at + 2);
        if (type == 4) players[i].token = first->Text(at + 4, size);
        at += 4 + size;
      }
    });
    const int64_t commits_after_logons = Commits(cluster.dir());
    const double deposit_s = phase([&](int i) {
      // A deposit through the tool server, from the address that logged on.
      if (players[i].user_id == 0) return;
      TestClient tool;
      std::vector<uint8_t> bank(52);
      mjtest::Put32(bank, 4, players[i].user_id);
      mjtest::Put32(bank, 8, 17);
      mjtest::Put32(bank, 12, static_cast<uint32_t>(kDeposit));
      if (tool.Connect(login, 9002, 10000, Source(i)) && tool.Send(4, 165, bank)) {
        auto reply = tool.WaitFor(4, 166, nullptr, 30000);
        if (reply && reply->I32(0) == 0) ++deposited;
      }
    });
    const double enter_s = phase([&](int i) {
      if (players[i].user_id == 0) return;
      auto room = std::make_unique<TestClient>();
      const int r = i % kRooms;
      if (!room->Connect(rooms[r], static_cast<uint16_t>(4130 + r), 10000, Source(i)) ||
          !room->Send(1, 2, mjtest::RoomLogon(players[i].user_id, players[i].token)) ||
          !room->WaitFor(1, 102, nullptr, 30000)) {
        ++failures;
        return;
      }
      const std::vector<uint8_t> sit = {0xFF, 0xFF, 0xFF, 0xFF, 0};
      if (room->Send(2, 1, sit)) ++seated;
      in_room[i] = std::move(room);
    });
    // Everyone in: each player's room answers a heartbeat, all at once.
    const double beat_s = phase([&](int i) {
      TestClient* room = in_room[i].get();
      if (!room) return;
      std::vector<double> mine;
      for (int k = 0; k < 3; ++k) {
        const auto t0 = Clock::now();
        std::vector<Packet> before;
        if (!room->Send(2, 5) || !room->WaitFor(2, 108, &before, 30000)) break;
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // The room announced this player's own seat before answering.
        for (const Packet& p : before)
          if (p.Is(2, 101) && p.U32(0) == players[i].user_id && p.U16(4) != 0xFFFF &&
              p.U16(6) < 4) {
            seat_of[i].table = p.U16(4);
            seat_of[i].chair = p.U16(6);
          }
      }
      std::lock_guard<std::mutex> lock(mu);
      reply_ms.insert(reply_ms.end(), mine.begin(), mine.end());
    });
    // Some full tables play rounds, each table on a thread of its own.
    std::map<std::pair<int, int>, std::vector<int>> tables;
    for (int i = 0; i < kPlayers; ++i)
      if (in_room[i] && seat_of[i].table >= 0) tables[{i % kRooms, seat_of[i].table}].push_back(i);
    std::vector<std::unique_ptr<TablePlay>> plays;
    std::vector<int> per_room(kRooms, 0);
    for (auto& [key, members] : tables) {
      if (members.size() != 4 || per_room[key.first] >= kPlayTablesPerRoom) continue;
      ++per_room[key.first];
      auto play = std::make_unique<TablePlay>();
      for (int i : members) {
        TablePlay::Seat seat;
        seat.c = in_room[i].get();
        seat.chair = seat_of[i].chair;
        play->seats.push_back(std::move(seat));
      }
      plays.push_back(std::move(play));
    }
    // Two kinds of play: at a player's pace (each move after a think time, the goal's
    // figure), then flat out (each move the moment its offer arrives, every table in
    // step: a stress figure, bound by each room's one thread).
    struct Phase {
      const char* name = "";
      int rounds = 0, think_min_ms = 0, think_max_ms = 0;
      double seconds = 0;
      std::vector<double> turn_ms;
      int failures = 0, rounds_played = 0;
      std::vector<std::string> server_turns;
      double server_p99 = -1;
    };
    std::vector<Phase> phases(2);
    phases[0].name = "at a player's pace (think 50-250 ms)";
    phases[0].rounds = 1;
    phases[0].think_min_ms = 50;
    phases[0].think_max_ms = 250;
    phases[1].name = "flat out (no think time)";
    phases[1].rounds = kRoundsPerTable;
    auto control = [&](int r, const char* line) {
      std::string reply, control_error;
      if (!mjserver::SendControlLine(dir.file("control/room" + std::to_string(r + 1) + ".sock"),
                                     line, &reply, &control_error))
        reply = "error " + control_error;
      return reply;
    };
    double play_s = 0;
    for (Phase& ph : phases) {
      for (int r = 0; r < kRooms; ++r) control(r, "turns reset");
      for (auto& play : plays) {
        play->think_min_ms = ph.think_min_ms;
        play->think_max_ms = ph.think_max_ms;
        play->turn_ms.clear();
      }
      int rounds_before = 0;
      for (auto& play : plays)
        for (const auto& seat : play->seats) rounds_before += seat.rounds;
      ph.rounds_played = -rounds_before;
      const auto t0 = Clock::now();
      std::vector<std::thread> threads;
      for (auto& play : plays)
        threads.emplace_back([&play, rounds = ph.rounds, deadline = t0 + std::chrono::seconds(90)] {
          if (!play->failed) play->Run(rounds, deadline);
        });
      for (auto& t : threads) t.join();
      ph.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      play_s += ph.seconds;
      for (auto& play : plays) {
        ph.turn_ms.insert(ph.turn_ms.end(), play->turn_ms.begin(), play->turn_ms.end());
        ph.failures += play->failed ? 1 : 0;
        for (const auto& seat : play->seats) ph.rounds_played += seat.rounds;
      }
      std::sort(ph.turn_ms.begin(), ph.turn_ms.end());
      // Each room process's own figure: from a move's arrival (the kernel's stamp) to
      // its answer handed to the network.
      for (int r = 0; r < kRooms; ++r) {
        ph.server_turns.push_back(control(r, "turns"));
        unsigned long long n = 0;
        double p50 = 0, p99 = 0, longest = 0;
        if (std::sscanf(ph.server_turns.back().c_str(), "ok %llu p50 %lf p99 %lf max %lf", &n, &p50,
                        &p99, &longest) == 4)
          ph.server_p99 = std::max(ph.server_p99, p99);
      }
    }
    auto pct = [](const std::vector<double>& v, size_t per_mille) {
      return v.empty() ? -1 : v[std::min(v.size() - 1, v.size() * per_mille / 1000)];
    };
    const double seconds = logon_s + deposit_s + enter_s + beat_s + play_s;
    const int64_t commits = Commits(cluster.dir()) - commits_before;

    std::sort(reply_ms.begin(), reply_ms.end());
    const double p99 = reply_ms.empty() ? -1 : reply_ms[reply_ms.size() * 99 / 100];
    auto db = mjserver::Database::Open(url, &error);
    const auto totals = db ? db->Totals() : std::nullopt;
    const int64_t expected_bank = static_cast<int64_t>(deposited.load()) * kDeposit;
    const bool none_lost = totals && totals->bank == expected_bank &&
                           totals->gold + totals->bank == totals->accounts * 10000;
    std::printf(
        "players %d from distinct 127.77.x.y addresses, password hashing at its minimum cost\n",
        kPlayers);
    std::printf("processes: 1 login+tool, %d rooms, one PostgreSQL 15 database\n", kRooms);
    std::printf("logons %d (failures %d) in %.2f s: %.0f logons/s (%lld transactions, %.0f/s)\n",
                logged_on.load(), failures.load(), logon_s, logged_on.load() / logon_s,
                static_cast<long long>(commits_after_logons - commits_before),
                (commits_after_logons - commits_before) / logon_s);
    std::printf("deposits in %.2f s (%.0f/s); room entries and seats %d in %.2f s (%.0f/s)\n",
                deposit_s, deposited.load() / deposit_s, seated.load(), enter_s,
                seated.load() / enter_s);
    std::printf("deposits %d, bank total %lld (expected %lld): %s\n", deposited.load(),
                static_cast<long long>(totals ? totals->bank : -1),
                static_cast<long long>(expected_bank), none_lost ? "no transfer lost" : "LOST");
    std::printf("room replies (heartbeat), 5,000 players at once: p99 %.2f ms over %zu\n", p99,
                reply_ms.size());
    for (const Phase& ph : phases) {
      std::printf(
          "turns %s: %zu tables (%zu players) played %d rounds in %.2f s (tables failed %d)\n",
          ph.name, plays.size(), plays.size() * 4, ph.rounds_played / 4, ph.seconds, ph.failures);
      std::printf(
          "  at the clients (send to the reply reaching the socket, the kernel's stamp): p50 "
          "%.2f ms, p99 %.2f ms, max %.2f ms over %zu moves\n",
          pct(ph.turn_ms, 500), pct(ph.turn_ms, 990), ph.turn_ms.empty() ? -1.0 : ph.turn_ms.back(),
          ph.turn_ms.size());
      for (int r = 0; r < kRooms; ++r)
        std::printf("  room process %d (move's arrival to its answer out; count, ms): %s\n", r + 1,
                    ph.server_turns[r].c_str());
      std::printf("  p99 turn latency at the servers (the worst room process): %.2f ms\n",
                  ph.server_p99);
    }
    std::printf("database transactions: %lld over %.2f s, %.0f/s\n",
                static_cast<long long>(commits), seconds, commits / seconds);
    state.counters["logons_per_s"] = logged_on.load() / logon_s;
    state.counters["p99_reply_ms"] = p99;
    state.counters["p99_turn_ms"] = phases[0].server_p99;
    state.counters["p99_turn_client_ms"] = pct(phases[0].turn_ms, 990);
    state.counters["p99_turn_flat_out_ms"] = phases[1].server_p99;
    state.counters["db_tx_per_s"] = commits / seconds;
    state.counters["lost"] = none_lost ? 0 : 1;
    in_room.clear();
    procs.clear();
    cluster.Stop();
  }
}
BENCHMARK(BM_FiveThousandPlayersOverFourRoomProcesses)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
