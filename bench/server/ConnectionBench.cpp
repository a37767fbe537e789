// The transport under many connections, with the server in a child process so
// its memory is its own (VmRSS / VmHWM of the child):
//   - memory per silent connection (2,000 connected, nothing sent);
//   - memory per idle logged-on room user (2,000 over the four rooms);
//   - seat spam (sit/stand pairs) with readers that never read: the server's growth;
//   - seat spam with readers that read: bytes sent to the readers per byte the spammer sent.
// Every client binds a source address of its own in 127.0.0.0/8, as separate
// machines would arrive.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "protocol/PacketCipher.h"
#include "server/PlatformServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kLoginPort = 9005;
constexpr uint16_t kRoomPorts[] = {4130, 4131, 4132, 4133};

long StatusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  return 0;
}
long RssKb(pid_t pid) {
  return StatusKb(pid, "VmRSS:");
}
long PeakKb(pid_t pid) {
  return StatusKb(pid, "VmHWM:");
}
// Starts the peak (VmHWM) again from the current RSS.
void ResetPeak(pid_t pid) {
  std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
  out << "5";
}

// The i-th client's own source address.
std::string SourceAddress(int i) {
  return "127.210." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

struct Conn {
  int fd = -1;
  CClientCipher cipher;
  CPacketReassembler in{64 * 1024};
  std::vector<uint8_t> out;
  size_t out_at = 0;
  bool reading = true;
  bool eof = false;
  uint64_t bytes_in = 0;
  uint64_t bytes_out = 0;  // enciphered bytes queued by this client
  // Logon state.
  int phase = 0;
  uint32_t user_id = 0;
  std::string token;
};

bool Connect(Conn& c, const std::string& source, const std::string& address, uint16_t port,
             int rcvbuf = 0) {
  c.cipher = CClientCipher();
  c.in.Clear();
  c.out.clear();
  c.out_at = 0;
  c.eof = false;
  c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (c.fd < 0) return false;
  int one = 1;
  setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (rcvbuf > 0) setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  if (bind(c.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  return connect(c.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 || errno == EINPROGRESS;
}

void Disconnect(Conn& c) {
  if (c.fd >= 0) close(c.fd);
  c.fd = -1;
}

void Queue(Conn& c, uint16_t main, uint16_t sub, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> buf(ENCRYPT_BUFFER_SIZE);
  const size_t n = c.cipher.EncodePacket(main, sub, payload, buf);
  c.out.insert(c.out.end(), buf.begin(), buf.begin() + static_cast<long>(n));
  c.bytes_out += n;
}

using OnPacketFn = std::function<void(Conn&, const tagPacketView&)>;

// Moves bytes both ways until done() or the time runs out; true when done() held.
bool Pump(std::vector<Conn>& cs, const OnPacketFn& on_packet, const std::function<bool()>& done,
          double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  std::vector<pollfd> fds(cs.size());
  std::vector<uint8_t> packet(DECRYPT_BUFFER_SIZE);
  while (!done()) {
    if (Clock::now() > end) return false;
    for (size_t i = 0; i < cs.size(); ++i) {
      Conn& c = cs[i];
      short ev = c.fd >= 0 && c.reading && !c.eof ? POLLIN : 0;
      if (c.fd >= 0 && c.out_at < c.out.size()) ev |= POLLOUT;
      fds[i] = {ev ? c.fd : -1, ev, 0};
    }
    if (poll(fds.data(), fds.size(), 20) <= 0) continue;
    for (size_t i = 0; i < cs.size(); ++i) {
      Conn& c = cs[i];
      if (c.fd < 0 || !fds[i].revents) continue;
      if ((fds[i].revents & POLLOUT) && c.out_at < c.out.size()) {
        const ssize_t w =
            send(c.fd, c.out.data() + c.out_at, c.out.size() - c.out_at, MSG_NOSIGNAL);
        if (w > 0) c.out_at += static_cast<size_t>(w);
        if (c.out_at == c.out.size()) c.out.clear(), c.out_at = 0;
      }
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || !c.reading) continue;
      auto space = c.in.WritableSpace();
      const ssize_t r = recv(c.fd, space.data(), space.size(), 0);
      if (r <= 0) {
        if (r == 0 || (errno != EAGAIN && errno != EINTR)) c.eof = true;
        continue;
      }
      c.bytes_in += static_cast<uint64_t>(r);
      c.in.Commit(static_cast<size_t>(r));
      size_t size = 0;
      while (c.in.Next(packet, &size) == CPacketReassembler::Status::kPacket) {
        c.cipher.Decipher(packet, size);
        on_packet(c, ViewPacket(std::span<const uint8_t>(packet.data(), size)));
      }
    }
  }
  return true;
}

// Runs until no client has received anything for quiet_ms.
void PumpUntilQuiet(std::vector<Conn>& cs, int quiet_ms, double max_seconds) {
  auto total = [&] {
    uint64_t n = 0;
    for (auto& c : cs) n += c.bytes_in;
    return n;
  };
  uint64_t last = total();
  auto changed = Clock::now();
  Pump(
      cs, [](Conn&, const tagPacketView&) {},
      [&] {
        const uint64_t now = total();
        if (now != last) last = now, changed = Clock::now();
        return Clock::now() - changed > std::chrono::milliseconds(quiet_ms);
      },
      max_seconds);
}

// The server of one benchmark, as this program started afresh (so that none of
// the benchmark's own memory is in the child's), with the options of `profile`.
int Serve(const std::string& address, const std::string& profile) {
  mjserver::ServerOptions o;
  o.address = address;
  o.db_path = ":memory:";
  o.password_cost = mjserver::PasswordCost::kMinimum;  // hashing is not what is measured
  o.control_path = "-";
  o.computer_wait_ms = 3600000;
  o.quiet = true;
  o.handle_signals = true;
  for (auto r : mjserver::DefaultRooms()) {
    r.max_users = 100000;
    o.rooms.push_back(r);
  }
  if (profile == "silent") o.limits.first_packet_ms = 3600000;  // silent, but not yet late
  mjserver::PlatformServer server(o);
  std::string error;
  const bool ok = server.Run(&error);
  if (!ok) std::fprintf(stderr, "bench server: %s\n", error.c_str());
  return ok ? 0 : 1;
}

// A server child; stopped by the destructor.
class ServerChild {
 public:
  ServerChild(const std::string& address, const std::string& profile = "plain")
      : address_(address) {
    pid_ = fork();
    if (pid_ == 0) {
      execl("/proc/self/exe", "bench-server", "--serve", address.c_str(), profile.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int tries = 0; tries < 500; ++tries) {
      Conn probe;
      Connect(probe, "127.0.0.1", address_, kLoginPort);
      pollfd p{probe.fd, POLLOUT, 0};
      poll(&p, 1, 20);
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(probe.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      Disconnect(probe);
      if ((p.revents & POLLOUT) && err == 0) break;
      usleep(10000);
    }
    usleep(100000);  // the probes' connections are gone again
  }
  ~ServerChild() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  std::string address_;
  pid_t pid_ = -1;
};

std::string ServerAddress(int n) {
  return "127.202." + std::to_string(getpid() % 250) + "." + std::to_string(n);
}

void QueueGuestLogon(Conn& c, const std::string& serial) {
  std::vector<uint8_t> rec(88, 0);
  const uint32_t version = 0x0009000A;
  std::memcpy(rec.data(), &version, 4);
  std::memcpy(rec.data() + 4, "5f4dcc3b5aa765d61d8327deb882cf99", 32);
  std::snprintf(reinterpret_cast<char*>(rec.data() + 37), 33, "%s", serial.c_str());
  rec[82] = 2;
  Queue(c, 1, 20, rec);
}

void QueueRoomLogon(Conn& c) {
  std::vector<uint8_t> rec(52, 0);
  const uint32_t version = 0x0009000A;
  std::memcpy(rec.data(), &version, 4);
  std::memcpy(rec.data() + 8, &c.user_id, 4);
  std::memcpy(rec.data() + 12, c.token.data(), std::min<size_t>(c.token.size(), 33));
  rec[46] = 2;
  Queue(c, 1, 2, rec);
}

// Logon replies: phase 0 -> 1 on the login server's "finished", 1 -> 2 on the room's.
void OnLogonPacket(Conn& c, const tagPacketView& p) {
  if (c.phase == 0 && p.command.main_cmd == 1 && p.command.sub_cmd == 100 &&
      p.payload.size() >= 324) {
    std::memcpy(&c.user_id, p.payload.data() + 8, 4);
    for (size_t at = 324; at + 4 <= p.payload.size();) {
      uint16_t size, type;
      std::memcpy(&size, p.payload.data() + at, 2);
      std::memcpy(&type, p.payload.data() + at + 2, 2);
      if (type == 4 && at + 4 + size <= p.payload.size())
        c.token.assign(reinterpret_cast<const char*>(p.payload.data() + at + 4),
                       strnlen(reinterpret_cast<const char*>(p.payload.data() + at + 4), size));
      at += 4 + size;
    }
  } else if (p.command.main_cmd == 1 && p.command.sub_cmd == 102) {
    ++c.phase;
  } else if (p.command.main_cmd == 1 && p.command.sub_cmd == 101) {
    c.phase = -1;
  }
}

// Guest logons for every client, at most `batch` at a time; true when all got a token.
bool LogOnAll(std::vector<Conn>& cs, const std::string& address, int first_source,
              size_t batch = 200) {
  static int round = 0;
  ++round;
  for (size_t from = 0; from < cs.size(); from += batch) {
    const size_t to = std::min(cs.size(), from + batch);
    for (size_t i = from; i < to; ++i) {
      Conn& c = cs[i];
      c.phase = 0;
      if (!Connect(c, SourceAddress(first_source + static_cast<int>(i)), address, kLoginPort))
        return false;
      QueueGuestLogon(c, "CB-" + std::to_string(getpid()) + "-" + std::to_string(round) + "-" +
                             std::to_string(i));
    }
    const bool ok = Pump(
        cs, OnLogonPacket,
        [&] {
          for (size_t i = from; i < to; ++i)
            if (cs[i].phase == 0) return false;
          return true;
        },
        60);
    for (size_t i = from; i < to; ++i) {
      Disconnect(cs[i]);
      if (cs[i].phase != 1) return false;
    }
    if (!ok) return false;
  }
  return true;
}

// Room logons for every client (already logged on); true when all are in.
bool EnterRooms(std::vector<Conn>& cs, const std::string& address, int first_source,
                const std::function<uint16_t(size_t)>& port_of, int rcvbuf = 0) {
  for (size_t i = 0; i < cs.size(); ++i) {
    Conn& c = cs[i];
    if (!Connect(c, SourceAddress(first_source + static_cast<int>(i)), address, port_of(i), rcvbuf))
      return false;
    QueueRoomLogon(c);
  }
  return Pump(
      cs, OnLogonPacket,
      [&] {
        for (auto& c : cs)
          if (c.phase < 2) return false;
        return true;
      },
      120);
}

// ---- memory per connection -------------------------------------------------------------

void BM_SilentConnectionMemory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ServerChild server(ServerAddress(1), "silent");
    const long before = RssKb(server.pid());
    std::vector<Conn> cs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) Connect(cs[i], SourceAddress(i), ServerAddress(1), kLoginPort);
    usleep(1500000);  // accepted (the kernel completed the connects at once)
    const long after = RssKb(server.pid());
    state.counters["server_kb_per_conn"] = static_cast<double>(after - before) / n;
    for (auto& c : cs) Disconnect(c);
  }
}
BENCHMARK(BM_SilentConnectionMemory)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleRoomUserMemory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ServerChild server(ServerAddress(2));
    const long base = RssKb(server.pid());
    std::vector<Conn> cs(static_cast<size_t>(n));
    if (!LogOnAll(cs, ServerAddress(2), 0)) {
      state.SkipWithError("guest logons failed");
      return;
    }
    usleep(300000);
    const long logged_on = RssKb(server.pid());
    if (!EnterRooms(cs, ServerAddress(2), 0, [](size_t i) { return kRoomPorts[i % 4]; })) {
      state.SkipWithError("room logons failed");
      return;
    }
    PumpUntilQuiet(cs, 500, 30);
    const long in_rooms = RssKb(server.pid());
    state.counters["logon_kb_per_user"] = static_cast<double>(logged_on - base) / n;
    state.counters["room_kb_per_user"] = static_cast<double>(in_rooms - logged_on) / n;
    state.counters["peak_mb"] = PeakKb(server.pid()) / 1024.0;
    for (auto& c : cs) Disconnect(c);
  }
}
BENCHMARK(BM_IdleRoomUserMemory)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- seat spam -------------------------------------------------------------------------

// readers log on to room 4130; the last client spams `pairs` sit/stand pairs at table 0.
struct SpamResult {
  bool ok = false;
  long rss_before_kb = 0, peak_kb = 0, rss_after_kb = 0;
  uint64_t spam_bytes = 0, reader_bytes = 0, spammer_in = 0;
  int readers_cut = 0;
};

SpamResult SeatSpam(int server_n, int readers, int pairs, bool readers_read) {
  SpamResult res;
  const std::string address = ServerAddress(server_n);
  ServerChild server(address);
  std::vector<Conn> cs(static_cast<size_t>(readers + 1));
  if (!LogOnAll(cs, address, 3000)) return res;
  // Readers that never read take in as little as the kernel allows.
  if (!EnterRooms(
          cs, address, 3000, [](size_t) { return kRoomPorts[0]; }, readers_read ? 0 : 4096))
    return res;
  Conn& spammer = cs.back();
  // One pair first: the first sit-down of a process builds the game's tables.
  Queue(spammer, 2, 1, {0, 0, 0, 0, 0});
  Queue(spammer, 2, 3, {});
  PumpUntilQuiet(cs, 300, 30);
  ResetPeak(server.pid());
  res.rss_before_kb = RssKb(server.pid());
  for (int i = 0; i < readers; ++i) {
    cs[i].reading = readers_read;
    cs[i].bytes_in = 0;
  }
  const uint64_t spam_before = spammer.bytes_out;
  for (int i = 0; i < pairs; ++i) {
    Queue(spammer, 2, 1, {0, 0, 0, 0, 0});  // sit at table 0, chair 0, no password
    Queue(spammer, 2, 3, {});               // stand
  }
  res.spam_bytes = spammer.bytes_out - spam_before;
  // Until the spam has left and nothing more arrives anywhere.
  Pump(
      cs, [](Conn&, const tagPacketView&) {}, [&] { return spammer.out.empty() || spammer.eof; },
      120);
  PumpUntilQuiet(cs, 1000, 120);
  res.peak_kb = PeakKb(server.pid());
  res.rss_after_kb = RssKb(server.pid());
  for (int i = 0; i < readers; ++i) {
    res.reader_bytes += cs[i].bytes_in;
    if (!readers_read) {
      // Whoever the server closed sees the end after the data the kernel kept.
      uint8_t sink[65536];
      ssize_t r;
      while ((r = recv(cs[i].fd, sink, sizeof sink, MSG_DONTWAIT)) > 0) {
      }
      if (r == 0) ++res.readers_cut;
    }
  }
  res.spammer_in = spammer.bytes_in;
  for (auto& c : cs) Disconnect(c);
  res.ok = true;
  return res;
}

void BM_SeatSpamToReadersThatNeverRead(benchmark::State& state) {
  for (auto _ : state) {
    const SpamResult r =
        SeatSpam(3, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
    if (!r.ok) {
      state.SkipWithError("logons failed");
      return;
    }
    state.counters["server_growth_mb"] = (r.peak_kb - r.rss_before_kb) / 1024.0;
    state.counters["rss_after_mb"] = r.rss_after_kb / 1024.0;
    state.counters["readers_cut"] = r.readers_cut;
    state.counters["rss_before_mb"] = r.rss_before_kb / 1024.0;
    state.counters["spammer_in_kb"] = r.spammer_in / 1024.0;
  }
}
BENCHMARK(BM_SeatSpamToReadersThatNeverRead)
    ->Args({120, 2000})
    ->Args({120, 100000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SeatSpamAmplification(benchmark::State& state) {
  for (auto _ : state) {
    const SpamResult r =
        SeatSpam(4, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
    if (!r.ok) {
      state.SkipWithError("logons failed");
      return;
    }
    state.counters["spam_kb"] = r.spam_bytes / 1024.0;
    state.counters["readers_kb"] = r.reader_bytes / 1024.0;
    state.counters["amplification"] =
        r.spam_bytes ? static_cast<double>(r.reader_bytes) / static_cast<double>(r.spam_bytes) : 0;
  }
}
BENCHMARK(BM_SeatSpamAmplification)->Args({50, 2000})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--serve") == 0) return Serve(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
