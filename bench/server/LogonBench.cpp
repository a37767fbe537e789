// N clients at once: guest logon on the login server, then room logon, on
// loopback. Reports logons per second, the 99th percentile of the whole
// exchange, and the server's memory per open room connection (the server runs
// in a child process so its memory is its own).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/PacketCipher.h"
#include "server/PlatformServer.h"

namespace {

using Clock = std::chrono::steady_clock;
// Client i takes entry i % 4, so the clients spread evenly. The ports must be among those the
// server child opens from DefaultRooms().
constexpr uint16_t kRoomPorts[] = {4130, 4131, 4132, 4133};

// Scans the process's status for its resident set size in kB; 0 when the process is gone or has no
// such line.
long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// One client makes two connections in turn, login then room, through the same fd, cipher and
// buffers. user_id and token carry over from the first to the second, and start to end spans both.
struct Client {
  int fd = -1;
  int phase = 0;  // 0 login, 1 room, 2 done
  uint16_t room_port = 0;
  CClientCipher cipher;
  CPacketReassembler in{64 * 1024};
  std::vector<uint8_t> out;
  uint32_t user_id = 0;
  std::string token;
  Clock::time_point start, end;
};

// Returns a socket the caller must close, or -1 if connect fails at once. EINPROGRESS counts as
// success: the outcome shows later through poll, SO_ERROR or recv.
int ConnectNonBlocking(const std::string& address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

// Only appends enciphered bytes to c.out. The poll loop sends them once the socket is writable, so
// this may be called before the connection is up.
void Queue(Client& c, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> buf(ENCRYPT_BUFFER_SIZE);
  const size_t n = c.cipher.EncodePacket(main, sub, payload, buf);
  c.out.insert(c.out.end(), buf.begin(), buf.begin() + static_cast<long>(n));
}

// Starts the clock before connecting, so connection time is part of the latency.
void StartLogin(Client& c, const std::string& address, int i, int round) {
  c = Client{};
  c.start = Clock::now();
  c.fd = ConnectNonBlocking(address, 9005);
  // The zero fill ends the text: 32 characters from offset 4 leave byte 36 as its terminator.
  std::vector<uint8_t> rec(88, 0);
  const uint32_t version = 0x0009000A;
  std::memcpy(rec.data(), &version, 4);
  std::memcpy(rec.data() + 4, "5f4dcc3b5aa765d61d8327deb882cf99", 32);
  // Round and index make the text differ for each client, also across rounds: round 2, client 17
  // gives BENCH-2-17.
  std::snprintf(reinterpret_cast<char*>(rec.data() + 37), 33, "BENCH-%d-%d", round, i);
  rec[82] = 2;
  Queue(c, 1, 20, rec);
  c.room_port = kRoomPorts[i % 4];
}

// Handles one packet; false on a failure.
bool OnPacket(Client& c, const std::string& address, const tagPacketView& p) {
  if (c.phase == 0) {
    if (p.command.main_cmd == 1 && p.command.sub_cmd == 100 && p.payload.size() >= 324) {
      std::memcpy(&c.user_id, p.payload.data() + 8, 4);
      // Items follow the fixed 324 bytes: a 2-byte size, a 2-byte type, then the data. An item of
      // size 66 at 324 puts the next at 394. Each step moves at least 4 bytes, so a size of 0
      // cannot stall the loop.
      for (size_t at = 324; at + 4 <= p.payload.size();) {
        uint16_t size, type;
        std::memcpy(&size, p.payload.data() + at, 2);
        std::memcpy(&type, p.payload.data() + at + 2, 2);
        if (type == 4 && at + 4 + size <= p.payload.size())
          c.token.assign(reinterpret_cast<const char*>(p.payload.data() + at + 4), 32);
        at += 4 + size;
      }
    } else if (p.command.main_cmd == 1 && p.command.sub_cmd == 101) {
      return false;
    } else if (p.command.main_cmd == 1 && p.command.sub_cmd == 102) {
      // The login connection is finished with. Cipher, reassembler and output must start afresh,
      // or leftovers of the old connection would mix into the new one.
      close(c.fd);
      c.cipher = CClientCipher();
      c.in.Clear();
      c.out.clear();
      c.phase = 1;
      c.fd = ConnectNonBlocking(address, c.room_port);
      std::vector<uint8_t> rec(52, 0);
      const uint32_t version = 0x0009000A;
      std::memcpy(rec.data(), &version, 4);
      std::memcpy(rec.data() + 8, &c.user_id, 4);
      std::memcpy(rec.data() + 12, c.token.data(), c.token.size());
      rec[46] = 2;
      Queue(c, 1, 2, rec);
      return c.fd >= 0;
    }
  } else if (c.phase == 1) {
    if (p.command.main_cmd == 1 && p.command.sub_cmd == 101) return false;
    if (p.command.main_cmd == 1 && p.command.sub_cmd == 102) {
      c.phase = 2;
      // Stops the clock at the room's finishing packet, not at the first reply.
      c.end = Clock::now();
    }
  }
  return true;
}

// Each iteration forks a server, drives all clients through one poll loop, reads the server's
// memory while the connections are open, then stops it and collects its CPU time.
void BM_ConcurrentLogonAndRoomEntry(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string address = "127.201." + std::to_string(getpid() % 250) + ".9";
  static int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    const pid_t child = fork();
    if (child == 0) {
      mjserver::ServerOptions o;
      o.address = address;
      o.db_path = ":memory:";
      o.password_cost = mjserver::PasswordCost::kMinimum;  // argon2id cost is not what is measured
      o.control_path = "-";
      o.computer_wait_ms = 3600000;
      o.limits.max_per_address = 100000;  // every client here comes from 127.0.0.1
      o.quiet = true;
      o.handle_signals = true;
      for (auto r : mjserver::DefaultRooms()) {
        // 1,000 clients over four rooms make 250 in each; the high limit keeps room size out of
        // the result.
        r.max_users = 100000;
        o.rooms.push_back(r);
      }
      mjserver::PlatformServer server(o);
      std::string error;
      const bool ok = server.Run(&error);
      if (!ok) std::fprintf(stderr, "bench server: %s\n", error.c_str());
      // _exit keeps the child from running the benchmark's own exit handlers or returning into its
      // loop.
      _exit(ok ? 0 : 1);
    }
    // Wait until the server answers.
    for (int tries = 0; tries < 500; ++tries) {
      int fd = ConnectNonBlocking(address, 9005);
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 20);
      int err = 0;
      socklen_t len = sizeof err;
      // A refused connection can also poll as writable, so only SO_ERROR tells whether the server
      // accepted.
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      close(fd);
      if ((p.revents & POLLOUT) && err == 0) break;
      usleep(10000);
    }
    // Taken once startup is over, so the later difference comes from the clients.
    const long rss_before = RssKb(child);
    std::vector<Client> clients(static_cast<size_t>(n));
    state.ResumeTiming();

    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) StartLogin(clients[i], address, i, round);
    int done = 0, failed = 0;
    std::vector<pollfd> fds(static_cast<size_t>(n));
    std::vector<uint8_t> packet(DECRYPT_BUFFER_SIZE);
    while (done + failed < n && Clock::now() - t0 < std::chrono::seconds(120)) {
      for (int i = 0; i < n; ++i) {
        Client& c = clients[i];
        short ev = c.fd >= 0 ? POLLIN : 0;
        if (!c.out.empty()) ev |= POLLOUT;
        // Rebuilt each pass because OnPacket may swap the fd. poll skips negative fds, which
        // leaves failed clients out.
        fds[i] = {c.fd, ev, 0};
      }
      if (poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (int i = 0; i < n; ++i) {
        Client& c = clients[i];
        if (c.fd < 0 || !fds[i].revents) continue;
        if ((fds[i].revents & POLLOUT) && !c.out.empty()) {
          // MSG_NOSIGNAL turns a closed peer into an error instead of a fatal SIGPIPE. After a
          // partial send the rest stays queued.
          const ssize_t w = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
          if (w > 0) c.out.erase(c.out.begin(), c.out.begin() + w);
        }
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        auto space = c.in.WritableSpace();
        const ssize_t r = recv(c.fd, space.data(), space.size(), 0);
        if (r <= 0) {
          // A client in phase 2 is already in done; counting its close as a failure would count it
          // twice.
          if (c.phase != 2 && !(r < 0 && errno == EAGAIN)) {
            ++failed;
            close(c.fd);
            c.fd = -1;
          }
          continue;
        }
        c.in.Commit(static_cast<size_t>(r));
        size_t size = 0;
        // One recv may bring several packets, or only part of one.
        while (c.fd >= 0 && c.in.Next(packet, &size) == CPacketReassembler::Status::kPacket) {
          c.cipher.Decipher(packet, size);
          const int before = c.phase;
          if (!OnPacket(c, address, ViewPacket(std::span<const uint8_t>(packet.data(), size)))) {
            ++failed;
            close(c.fd);
            c.fd = -1;
            break;
          }
          if (before != 2 && c.phase == 2) ++done;
          if (before == 0 && c.phase == 1) break;  // a new connection: the rest is gone
        }
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    // Must come before the clients close, as the figure is per open connection.
    const long rss_after = RssKb(child);
    std::vector<double> latency;
    for (auto& c : clients)
      if (c.phase == 2) latency.push_back(std::chrono::duration<double, std::milli>(c.end - c.start).count());
    std::sort(latency.begin(), latency.end());
    state.counters["logons_per_s"] = seconds > 0 ? done / seconds : 0;
    // With 100 samples this is index 99, the slowest; with 1,000 it is index 990.
    state.counters["p99_ms"] = latency.empty() ? 0 : latency[latency.size() * 99 / 100];
    state.counters["server_kb_per_conn"] = n ? static_cast<double>(rss_after - rss_before) / n : 0;
    state.counters["failed"] = failed;
    for (auto& c : clients)
      if (c.fd >= 0) close(c.fd);
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    // wait4 also returns the child's resource usage, which covers its whole life, startup
    // included.
    wait4(child, &status, 0, &usage);
    state.counters["server_cpu_s"] = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                                     usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    // done != n also catches clients still waiting when the 120 seconds ran out.
    if (failed || done != n) state.SkipWithError("not every client got into its room");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConcurrentLogonAndRoomEntry)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
