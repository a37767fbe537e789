// A burst of new guests at the default password cost, with a heartbeat canary
// in a room: how fast logons are served while every hash costs ~0.1 s and
// 64 MiB, whether every client gets its answer (a success or "busy") within
// 5 s, and whether the rest of the server stays responsive meanwhile.
//
// The server runs in a child process, so its memory and CPU are its own. Each
// burst client binds a source address of its own in 127.0.0.0/8, as distinct
// machines would arrive.
//
// Counters: logons_per_s (successful logons over the time to the last one),
// goal_per_s (0.8 x cores / 0.11 s), machine_hash_per_s (what the cores
// hash here, a process each, measured first), answered_5s (answers within 5 s, of all),
// busy (refusals), unanswered, p99_ms / max_ms (time to the answer),
// canary_p99_ms / canary_max_ms (heartbeat round trips during the burst),
// canary_quiet_p99_ms (the same in the second before it: the machine's own) and
// server_peak_mb (the server's high-water resident memory plus its hashing
// helpers' own: private pages and the 64 MiB block of a hash each).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/PacketCipher.h"
#include "server/PlatformServer.h"
#include "tests/server/TestClient.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

long StatusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  return 0;
}

double Percentile(std::vector<double> v, int p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(p) / 100)];
}

struct Burster {
  int fd = -1;
  CClientCipher cipher;
  CPacketReassembler in{64 * 1024};
  std::vector<uint8_t> out;
  Clock::time_point start, answered;
  int result = 0;  // 0 waiting, 1 logged on, 2 refused, 3 closed without an answer
};

int ConnectFrom(const std::string& source, const std::string& address, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in src{};
  src.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &src.sin_addr);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
      (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS)) {
    close(fd);
    return -1;
  }
  return fd;
}

void WaitForServer(const std::string& address) {
  for (int tries = 0; tries < 500; ++tries) {
    mjtest::TestClient probe;
    if (probe.Connect(address, 9005, 20)) return;
    usleep(10000);
  }
}

// Logs a guest on and enters the first room; then measures heartbeat round
// trips until told to stop.
struct RoundTrip {
  Clock::time_point at;
  double ms;
};

void RunCanary(const std::string& address, std::atomic<bool>* ready, std::atomic<bool>* stop,
               std::vector<RoundTrip>* rtt) {
  mjtest::TestClient login;
  if (!login.Connect(address, 9005) ||
      !login.Send(1, 20, mjtest::GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99", "CANARY")))
    return;
  auto first = login.Receive(30000);
  if (!first || !first->Is(1, 100)) return;
  const uint32_t user_id = first->U32(8);
  std::string token;
  for (size_t at = 324; at + 4 <= first->payload.size();) {
    const uint16_t size = first->U16(at), type = first->U16(at + 2);
    if (type == 4) token = first->Text(at + 4, size);
    at += 4 + size;
  }
  mjtest::TestClient room;
  if (!room.Connect(address, mjserver::DefaultRooms().front().port) ||
      !room.Send(1, 2, mjtest::RoomLogon(user_id, token)) || !room.WaitFor(1, 102, nullptr, 30000))
    return;
  *ready = true;
  while (!*stop) {
    const auto t = Clock::now();
    if (!room.Send(2, 5) || !room.WaitFor(2, 108, nullptr, 120000)) break;
    rtt->push_back({t, Ms(Clock::now() - t)});
    usleep(5000);
  }
}

// What the cores of this machine can hash at the default cost: one process
// per core hashing for two seconds.
double MachineHashesPerSecond() {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto start = Clock::now();
  std::vector<pid_t> children;
  for (unsigned i = 0; i < cores; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      int count = 0;
      while (Clock::now() - start < std::chrono::seconds(2))
        count += mjserver::HashPassword("5f4dcc3b5aa765d61d8327deb882cf99",
                                        mjserver::PasswordCost::kInteractive)
                     .has_value();
      (void)!write(fds[1], &count, sizeof count);
      _exit(0);
    }
    if (child > 0) children.push_back(child);
  }
  close(fds[1]);
  int total = 0, count = 0;
  while (read(fds[0], &count, sizeof count) == sizeof count) total += count;
  close(fds[0]);
  for (pid_t c : children) waitpid(c, nullptr, 0);
  return total / std::chrono::duration<double>(Clock::now() - start).count();
}

long RollupKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  return 0;
}

// The server's high-water resident memory, plus what its hashing helpers take
// of their own: their private pages, and during a hash its 64 MiB block (their
// resident sets also count the pages they share with the server since fork).
double PeakMb(pid_t server, int* helpers) {
  double mb = StatusKb(server, "VmHWM:") / 1024.0;
  *helpers = 0;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* e = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10));
      if (pid <= 0 || StatusKb(pid, "PPid:") != server) continue;
      ++*helpers;
      mb += (RollupKb(pid, "Private_Clean:") + RollupKb(pid, "Private_Dirty:")) / 1024.0 +
            mjserver::PasswordHashBytes(mjserver::PasswordCost::kInteractive) / 1048576.0;
    }
    closedir(proc);
  }
  return mb;
}

void BM_GuestBurstAtDefaultCost(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string address = "127.202." + std::to_string(getpid() % 250) + ".9";
  const unsigned source_net = 100 + static_cast<unsigned>(getpid() % 100);
  static int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    const double machine = MachineHashesPerSecond();
    const pid_t child = fork();
    if (child == 0) {
      mjserver::ServerOptions o;
      o.address = address;
      o.db_path = ":memory:";
      o.password_cost = mjserver::PasswordCost::kInteractive;
      o.control_path = "-";
      o.computer_wait_ms = 3600000;
      o.quiet = true;
      o.handle_signals = true;
      if (const char* w = std::getenv("MJ_BENCH_HASH_WORKERS"))
        o.hash_workers = std::strtoul(w, nullptr, 10);
      if (const char* c = std::getenv("MJ_BENCH_COST"))
        o.password_cost = *mjserver::ParsePasswordCost(c);
      mjserver::PlatformServer server(o);
      std::string error;
      const bool ok = server.Run(&error);
      if (!ok) std::fprintf(stderr, "bench server: %s\n", error.c_str());
      _exit(ok ? 0 : 1);
    }
    WaitForServer(address);
    std::atomic<bool> canary_ready{false}, stop{false};
    std::vector<RoundTrip> rtt;
    std::thread canary(RunCanary, address, &canary_ready, &stop, &rtt);
    for (int i = 0; i < 3000 && !canary_ready; ++i) usleep(10000);
    if (!canary_ready) {
      stop = true;
      canary.join();
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      state.SkipWithError("the canary did not get into its room");
      return;
    }
    usleep(1000000);  // quiet round trips first
    std::vector<Burster> clients(static_cast<size_t>(n));
    state.ResumeTiming();

    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
      Burster& c = clients[i];
      char source[32];
      std::snprintf(source, sizeof source, "127.%u.%d.%d", source_net, i / 250, i % 250 + 1);
      c.start = Clock::now();
      c.fd = ConnectFrom(source, address, 9005);
      std::vector<uint8_t> rec =
          mjtest::GuestLogon("5f4dcc3b5aa765d61d8327deb882cf99",
                             "BURST-" + std::to_string(round) + "-" + std::to_string(i));
      std::vector<uint8_t> buf(ENCRYPT_BUFFER_SIZE);
      const size_t size = c.cipher.EncodePacket(1, 20, rec, buf);
      c.out.assign(buf.begin(), buf.begin() + static_cast<long>(size));
      if (c.fd < 0) c.result = 3;
    }
    int open = n;
    std::vector<pollfd> fds(static_cast<size_t>(n));
    std::vector<uint8_t> packet(DECRYPT_BUFFER_SIZE);
    while (open > 0 && Clock::now() - t0 < std::chrono::seconds(180)) {
      for (int i = 0; i < n; ++i) {
        Burster& c = clients[i];
        short ev = c.result == 0 ? POLLIN : 0;
        if (c.result == 0 && !c.out.empty()) ev |= POLLOUT;
        fds[i] = {c.result == 0 ? c.fd : -1, ev, 0};
      }
      if (poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (int i = 0; i < n; ++i) {
        Burster& c = clients[i];
        if (c.result != 0 || !fds[i].revents) continue;
        if ((fds[i].revents & POLLOUT) && !c.out.empty()) {
          const ssize_t w = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
          if (w > 0) c.out.erase(c.out.begin(), c.out.begin() + w);
        }
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        auto space = c.in.WritableSpace();
        const ssize_t r = recv(c.fd, space.data(), space.size(), 0);
        if (r < 0 && errno == EAGAIN) continue;
        if (r > 0) {
          c.in.Commit(static_cast<size_t>(r));
          size_t size = 0;
          if (c.in.Next(packet, &size) == CPacketReassembler::Status::kPacket) {
            c.cipher.Decipher(packet, size);
            const tagPacketView v = ViewPacket(std::span<const uint8_t>(packet.data(), size));
            if (v.command.main_cmd == 1 && (v.command.sub_cmd == 100 || v.command.sub_cmd == 101)) {
              c.result = v.command.sub_cmd == 100 ? 1 : 2;
              c.answered = Clock::now();
            }
          }
          if (c.result == 0) continue;
        } else {
          c.result = 3;
        }
        close(c.fd);
        c.fd = -1;
        --open;
      }
    }
    state.PauseTiming();
    stop = true;
    canary.join();
    std::vector<double> latency;
    int ok = 0, busy = 0, within = 0;
    Clock::time_point last = t0;
    for (auto& c : clients) {
      if (c.fd >= 0) close(c.fd);
      if (c.result == 1 || c.result == 2) {
        const double ms = Ms(c.answered - c.start);
        latency.push_back(ms);
        within += ms <= 5000;
      }
      if (c.result == 1) {
        ++ok;
        last = std::max(last, c.answered);
      }
      busy += c.result == 2;
    }
    const double served_s = std::chrono::duration<double>(last - t0).count();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    state.counters["logons_per_s"] = served_s > 0 ? ok / served_s : 0;
    state.counters["goal_per_s"] = 0.8 * cores / 0.11;
    state.counters["machine_hash_per_s"] = machine;
    state.counters["logged_on"] = ok;
    state.counters["busy"] = busy;
    state.counters["answered_5s"] = within;
    state.counters["unanswered"] = n - ok - busy;
    state.counters["p99_ms"] = Percentile(latency, 99);
    state.counters["max_ms"] =
        latency.empty() ? 0 : *std::max_element(latency.begin(), latency.end());
    std::vector<double> quiet, during;
    for (const RoundTrip& r : rtt) (r.at < t0 ? quiet : during).push_back(r.ms);
    state.counters["canary_p99_ms"] = Percentile(during, 99);
    state.counters["canary_max_ms"] =
        during.empty() ? 0 : *std::max_element(during.begin(), during.end());
    state.counters["canary_samples"] = static_cast<double>(during.size());
    state.counters["canary_quiet_p99_ms"] = Percentile(quiet, 99);
    int helpers = 0;
    state.counters["server_peak_mb"] = PeakMb(child, &helpers);
    state.counters["helpers"] = helpers;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GuestBurstAtDefaultCost)
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
