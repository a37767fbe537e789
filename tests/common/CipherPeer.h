#pragma once
// The scripted server of client tests, speaking the server's side of the packet cipher on a
// loopback address of the test's own:
//   Listener     a listening socket (ephemeral port unless told)
//   CipherPeer   a listener and one accepted connection, read with generous deadlines
//                (the client under test runs on the same thread, behind its own poll)
//   StreamPeer   one accepted connection read and written without blocking while the test
//                drives the client by hand between tries (partial sends, raw bytes)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/PacketCipher.h"
#include "tests/common/Bytes.h"
#include "tests/common/Loopback.h"

namespace mjtest {

constexpr int kPeerDeadlineMs = 20000;

struct PeerPacket {
  std::uint16_t main = 0;
  std::uint16_t sub = 0;
  std::vector<std::uint8_t> payload;
};

inline std::uint32_t Addr(const std::string& dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted.c_str(), &a);
  return a.s_addr;
}

// Polls until cond() holds or the deadline passes, running step() between tries; returns
// cond().
inline bool Eventually(const std::function<bool()>& cond, const std::function<void()>& step = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerDeadlineMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (step) step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// File descriptors open in this process (a socket that closes gives one back).
inline int OpenDescriptorCount() {
  int n = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) ++n;
  }
  return n;
}

class Listener {
 public:
  // Listens on host (a fresh loopback address of the test's own by default).
  explicit Listener(int backlog = 16, std::uint16_t port = 0, std::string host = UniqueLoopback())
      : host_(std::move(host)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = Addr(host_);
    sa.sin_port = htons(port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd_, backlog) != 0) {
      Close();
      return;
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~Listener() { Close(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  void Close() {
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
  }
  bool ok() const { return fd_ != -1; }
  std::uint32_t address() const { return Addr(host_); }
  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }

  // Waits for one connection; -1 when none comes.
  int Accept(int timeout_ms = kPeerDeadlineMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  // Whether a connection is waiting in the backlog.
  bool HasPendingConnection() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  std::string host_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class CipherPeer {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using Packet = PeerPacket;

  CipherPeer() : host_(UniqueLoopback()) {}
  ~CipherPeer() {
    CloseConnection();
    StopListening();
  }
  CipherPeer(const CipherPeer&) = delete;
  CipherPeer& operator=(const CipherPeer&) = delete;

  bool listening() const { return listener_ && listener_->ok(); }
  const std::string& host() const { return host_; }
  std::uint32_t address() const { return Addr(host_); }
  std::uint16_t port() const { return port_; }
  bool connected() const { return conn_fd_ != -1; }

  void StopListening() { listener_.reset(); }
  // Listens on the peer's address (port 0: an ephemeral one); again after StopListening.
  bool Listen(std::uint16_t port) {
    listener_.emplace(8, port, host_);
    if (!listener_->ok()) {
      StopListening();
      return false;
    }
    port_ = listener_->port();
    return true;
  }

  // Takes the next connection (a client's connect completes without it, in the backlog).
  bool Accept(int timeout_ms = kPeerDeadlineMs) {
    CloseConnection();
    return Adopt(AcceptFd(timeout_ms));
  }
  // Whether a connection is waiting in the backlog.
  bool HasPendingConnection() const { return listening() && listener_->HasPendingConnection(); }
  void CloseConnection() {
    if (conn_fd_ != -1) ::close(conn_fd_);
    conn_fd_ = -1;
  }

  bool Send(std::uint16_t main, std::uint16_t sub, const Bytes& payload = {}) {
    std::uint8_t out[ENCRYPT_BUFFER_SIZE];
    const std::size_t n = cipher_.EncodePacket(main, sub, payload, out);
    if (n == 0 || conn_fd_ == -1) return false;
    return ::send(conn_fd_, out, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
  }

  // The next packet from the client; none when the deadline passes or the client closed.
  std::optional<Packet> Receive(int timeout_ms = kPeerDeadlineMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (std::optional<Packet> p = TakePacket()) return p;
      if (conn_fd_ == -1 || eof_) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return std::nullopt;
      pollfd p{conn_fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      std::uint8_t buf[16384];
      const ssize_t n = ::recv(conn_fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        eof_ = true;
        return TakePacket();
      }
      inbox_.insert(inbox_.end(), buf, buf + n);
    }
  }
  // The next packet with that command, skipping others (heartbeats and the like).
  std::optional<Packet> ReceiveCommand(std::uint16_t main, std::uint16_t sub) {
    while (std::optional<Packet> p = Receive())
      if (p->main == main && p->sub == sub) return p;
    return std::nullopt;
  }
  // True once the client has closed its end (everything it sent before is still read).
  bool ClientClosed(int timeout_ms = kPeerDeadlineMs) {
    while (!eof_) {
      if (!Receive(timeout_ms) && !eof_) return false;
    }
    return true;
  }

 protected:
  // The next connection from the backlog, or -1.
  int AcceptFd(int timeout_ms) { return listening() ? listener_->Accept(timeout_ms) : -1; }
  // Makes fd the current connection with a fresh cipher; false for -1.
  bool Adopt(int fd) {
    conn_fd_ = fd;
    cipher_.Reset();
    inbox_.clear();
    eof_ = false;
    return conn_fd_ != -1;
  }
  // Hands the current connection over to the caller, who closes it.
  int ReleaseConnection() {
    const int fd = conn_fd_;
    conn_fd_ = -1;
    return fd;
  }
  bool eof() const { return eof_; }

 private:
  std::optional<Packet> TakePacket() {
    if (inbox_.size() < PACKET_MIN_SIZE) return std::nullopt;
    const std::size_t size = inbox_[2] | (inbox_[3] << 8);
    if (inbox_.size() < size || size < PACKET_MIN_SIZE) return std::nullopt;
    std::uint8_t buf[SERVER_DECRYPT_BUFFER_SIZE] = {};
    std::memcpy(buf, inbox_.data(), size);
    inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(size));
    std::size_t plain = 0;
    if (cipher_.Decipher(buf, size, true, &plain) != CServerCipher::Result::kOk)
      return std::nullopt;
    Packet p;
    p.main = static_cast<std::uint16_t>(buf[4] | (buf[5] << 8));
    p.sub = static_cast<std::uint16_t>(buf[6] | (buf[7] << 8));
    p.payload.assign(buf + PACKET_MIN_SIZE, buf + plain);
    return p;
  }

  std::string host_;
  std::uint16_t port_ = 0;
  std::optional<Listener> listener_;
  int conn_fd_ = -1;
  bool eof_ = false;
  CServerCipher cipher_;
  Bytes inbox_;
};

// The server end of one accepted connection, for tests that drive the client by hand: every
// wait runs step() between tries so the client under test makes progress meanwhile.
class StreamPeer {
 public:
  explicit StreamPeer(int fd) : fd_(fd) {}
  ~StreamPeer() { Close(); }
  StreamPeer(const StreamPeer&) = delete;
  StreamPeer& operator=(const StreamPeer&) = delete;

  void Close() {
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  CServerCipher& cipher() { return cipher_; }

  // Sends without blocking as much as the kernel takes; returns the bytes taken.
  size_t SendSome(const Bytes& b, size_t from = 0) {
    size_t sent = from;
    while (sent < b.size()) {
      const ssize_t n = ::send(fd_, b.data() + sent, b.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    return sent - from;
  }
  // Sends all of b, running step() whenever the kernel is full (the client must read).
  bool SendAll(const Bytes& b, const std::function<void()>& step = {}) {
    size_t sent = 0;
    return Eventually(
        [&] {
          sent += SendSome(b, sent);
          return sent == b.size();
        },
        step);
  }
  Bytes Encode(uint16_t main_cmd, uint16_t sub_cmd, const Bytes& payload) {
    Bytes out(ENCRYPT_BUFFER_SIZE);
    out.resize(cipher_.EncodePacket(main_cmd, sub_cmd, payload, out));
    return out;
  }
  bool SendPacket(uint16_t main_cmd, uint16_t sub_cmd, const Bytes& payload) {
    return SendAll(Encode(main_cmd, sub_cmd, payload));
  }

  // Reads raw bytes until n are there (or the deadline passes), running step() meanwhile.
  Bytes ReadRaw(size_t n, const std::function<void()>& step = {}) {
    Bytes out;
    Eventually(
        [&] {
          uint8_t buf[65536];
          for (;;) {
            const size_t want = std::min(sizeof buf, n - out.size());
            if (want == 0) break;
            const ssize_t r = ::recv(fd_, buf, want, MSG_DONTWAIT);
            if (r <= 0) break;
            out.insert(out.end(), buf, buf + r);
          }
          return out.size() >= n;
        },
        step);
    return out;
  }

  // The next client packet, deciphered; nothing when it does not come or is malformed.
  std::optional<PeerPacket> ReadPacket(const std::function<void()>& step = {}) {
    Bytes buf(SERVER_DECRYPT_BUFFER_SIZE);
    size_t size = 0;
    const bool got = Eventually(
        [&] {
          uint8_t tmp[65536];
          const ssize_t r = ::recv(fd_, tmp, sizeof tmp, MSG_DONTWAIT);
          if (r > 0) reasm_.Feed(std::span<const uint8_t>(tmp, static_cast<size_t>(r)));
          const auto st = reasm_.Next(buf, &size);
          if (st == CPacketReassembler::Status::kPacket) return true;
          return st != CPacketReassembler::Status::kNeedMore;  // framing error: give up
        },
        step);
    if (!got || size == 0) return std::nullopt;
    size_t plain = 0;
    if (cipher_.Decipher(buf, size, true, &plain) != CServerCipher::Result::kOk)
      return std::nullopt;
    const auto view = ViewPacket(std::span<const uint8_t>(buf.data(), plain));
    return PeerPacket{view.command.main_cmd, view.command.sub_cmd,
                      Bytes(view.payload.begin(), view.payload.end())};
  }

 private:
  int fd_;
  CServerCipher cipher_;
  CPacketReassembler reasm_{1 << 20, MAX_FIRST_PACKET_SIZE, MAX_PACKET_SIZE};
};

}  // namespace mjtest
