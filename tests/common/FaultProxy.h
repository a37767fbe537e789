#pragma once
// A TCP relay for fault tests, on a loopback address of its own, between the client and a
// local server: it listens on the server's ports and forwards each link to the same port
// of the server. A link can be cut after a chosen number of bytes in one direction, its
// bytes delayed, sent one byte at a time, or have garbage put in. Start the server with
// advertised_address = the proxy's address so the room links of the server list pass
// through the proxy too. One thread polls every socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mjtest {

enum class Toward { kServer, kClient };

struct Fault {
  static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
  Toward toward = Toward::kClient;  // the direction cut_at and garbage_at count in
  std::size_t cut_at = kNever;      // both sides closed once this many bytes went that way
  std::size_t garbage_at = kNever;  // garbage sent once this many bytes went that way
  std::vector<std::uint8_t> garbage;
  bool one_byte_pieces = false;  // both directions, each byte written on its own
  int delay_ms = 0;              // both directions, every byte held this long
};

class FaultProxy {
 public:
  using Clock = std::chrono::steady_clock;

  FaultProxy(std::string address, std::string server_address)
      : address_(std::move(address)), server_address_(std::move(server_address)) {}
  ~FaultProxy() { Stop(); }
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  bool Start(const std::vector<std::uint16_t>& ports, std::string* error) {
    for (std::uint16_t port : ports) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      const int one = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in a = Address(address_, port);
      if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
          listen(fd, 16) != 0) {
        if (error) *error = "proxy: cannot listen on " + address_ + ":" + std::to_string(port);
        if (fd >= 0) close(fd);
        return false;
      }
      listeners_.push_back({fd, port});
    }
    running_ = true;
    thread_ = std::thread([this] { Loop(); });
    return true;
  }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    for (auto& l : listeners_) close(l.fd);
    listeners_.clear();
    for (auto& link : links_) link->Close();
    links_.clear();
  }

  const std::string& address() const { return address_; }
  // The fault of the next link accepted on this port; the links after it relay plainly.
  void ArmNext(std::uint16_t port, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_[port] = std::move(fault);
  }
  // Links accepted on this port so far, and links the proxy cut (on any port).
  int Links(std::uint16_t port) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = accepted_.find(port);
    return it == accepted_.end() ? 0 : it->second;
  }
  int Cuts() const { return cuts_; }
  bool ArmedFaultTaken(std::uint16_t port) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return armed_.count(port) == 0;
  }

 private:
  struct Piece {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
    bool cut = false;  // close the link once this piece is out
  };
  // One direction: what it read from `from` and still owes `to`.
  struct Way {
    int from = -1, to = -1;
    std::size_t passed = 0;
    std::deque<Piece> pending;
    std::size_t written = 0;  // of the front piece
    bool source_closed = false;
  };
  struct Link {
    Fault fault;
    Way ways[2];  // 0: toward the server, 1: toward the client
    bool closed = false;
    void Close() {
      if (closed) return;
      closed = true;
      close(ways[0].from);
      close(ways[1].from);
    }
  };
  struct Listener {
    int fd;
    std::uint16_t port;
  };

  static sockaddr_in Address(const std::string& ip, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
  }

  void Accept(const Listener& l) {
    const int client = accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Address(server_address_, l.port);
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(client);
      if (server >= 0) close(server);
      return;
    }
    fcntl(server, F_SETFL, fcntl(server, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto link = std::make_unique<Link>();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++accepted_[l.port];
      auto it = armed_.find(l.port);
      if (it != armed_.end()) {
        link->fault = std::move(it->second);
        armed_.erase(it);
      }
    }
    link->ways[0].from = client;
    link->ways[0].to = server;
    link->ways[1].from = server;
    link->ways[1].to = client;
    links_.push_back(std::move(link));
  }

  // Splits what was read into pieces, with the cut and the garbage where they fall.
  void Take(Link& link, int way, const std::uint8_t* data, std::size_t n) {
    Way& w = link.ways[way];
    const Fault& f = link.fault;
    const bool counted = (way == 0) == (f.toward == Toward::kServer);
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(f.delay_ms);
    auto add = [&](const std::uint8_t* p, std::size_t size, bool cut) {
      if (f.one_byte_pieces) {
        for (std::size_t i = 0; i < size; ++i) w.pending.push_back({due, {p[i]}, false});
        if (cut) w.pending.push_back({due, {}, true});
      } else if (size > 0 || cut) {
        w.pending.push_back({due, std::vector<std::uint8_t>(p, p + size), cut});
      }
    };
    constexpr std::size_t kNone = Fault::kNever;
    std::size_t cut = kNone, garbage = kNone;
    if (counted && f.cut_at >= w.passed && f.cut_at <= w.passed + n) cut = f.cut_at - w.passed;
    if (counted && f.garbage_at >= w.passed && f.garbage_at < w.passed + n)
      garbage = f.garbage_at - w.passed;
    const std::size_t end = cut != kNone ? cut : n;
    if (garbage != kNone && garbage < end) {
      add(data, garbage, false);
      w.pending.push_back({due, f.garbage, false});
      add(data + garbage, end - garbage, cut != kNone);
    } else {
      add(data, end, cut != kNone);
    }
    w.passed += n;
    if (cut != kNone) w.source_closed = true;
  }

  // Writes what is due; false once the link must close.
  bool Flush(Way& w, Clock::time_point now) {
    while (!w.pending.empty() && w.pending.front().due <= now) {
      Piece& p = w.pending.front();
      while (w.written < p.bytes.size()) {
        const ssize_t k =
            send(w.to, p.bytes.data() + w.written, p.bytes.size() - w.written, MSG_NOSIGNAL);
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (k <= 0) return false;
        w.written += static_cast<std::size_t>(k);
      }
      const bool cut = p.cut;
      w.pending.pop_front();
      w.written = 0;
      if (cut) {
        ++cuts_;
        return false;
      }
      if (!w.pending.empty() && w.pending.front().bytes.size() == 1) {
        // One byte a poll, so the reader meets each byte alone.
        return true;
      }
    }
    return !(w.source_closed && w.pending.empty());
  }

  void Loop() {
    while (running_) {
      std::vector<pollfd> fds;
      for (auto& l : listeners_) fds.push_back({l.fd, POLLIN, 0});
      int timeout_ms = 10;
      const auto now = Clock::now();
      for (auto& link : links_)
        for (auto& w : link->ways) {
          short events = 0;
          if (!w.source_closed && w.pending.size() < 4096) events |= POLLIN;
          if (!w.pending.empty()) {
            if (w.pending.front().due <= now) {
              events |= POLLOUT;
            } else {
              const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                  w.pending.front().due - now);
              timeout_ms = std::min<int>(timeout_ms, static_cast<int>(wait.count()) + 1);
            }
          }
          fds.push_back({w.from, static_cast<short>(events & POLLIN), 0});
          fds.push_back({w.to, static_cast<short>(events & POLLOUT), 0});
        }
      poll(fds.data(), fds.size(), timeout_ms);
      std::size_t i = 0;
      const std::size_t polled = links_.size();  // links accepted now have no entries yet
      for (auto& l : listeners_)
        if (fds[i++].revents & POLLIN) Accept(l);
      const auto then = Clock::now();
      for (std::size_t k = 0; k < polled; ++k) {
        Link& link = *links_[k];
        bool alive = true;
        for (int way = 0; way < 2; ++way) {
          Way& w = link.ways[way];
          const pollfd& in = fds[i++];
          ++i;  // the writing side: Flush tries whatever is due
          if (in.revents & (POLLIN | POLLHUP | POLLERR)) {
            std::uint8_t buf[16384];
            const ssize_t k2 = recv(w.from, buf, sizeof buf, 0);
            if (k2 > 0)
              Take(link, way, buf, static_cast<std::size_t>(k2));
            else if (k2 == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
              w.source_closed = true;
          }
          if (!Flush(w, then)) alive = false;
        }
        if (!alive) link.Close();
      }
      for (std::size_t k = 0; k < links_.size();)
        if (links_[k]->closed)
          links_.erase(links_.begin() + static_cast<long>(k));
        else
          ++k;
    }
  }

  std::string address_, server_address_;
  std::vector<Listener> listeners_;
  std::vector<std::unique_ptr<Link>> links_;  // the poll thread's only
  mutable std::mutex mutex_;
  std::map<std::uint16_t, Fault> armed_;
  std::map<std::uint16_t, int> accepted_;
  std::atomic<int> cuts_{0};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace mjtest
