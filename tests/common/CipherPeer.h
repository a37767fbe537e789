#pragma once
// A scripted server for client tests: a listener on a loopback address of the test's own
// and one accepted connection speaking the server's side of the packet cipher. The client
// under test runs on the same thread, so the peer's reads wait with generous deadlines.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "protocol/PacketCipher.h"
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

  bool listening() const { return listen_fd_ != -1; }
  const std::string& host() const { return host_; }
  std::uint32_t address() const { return Addr(host_); }
  std::uint16_t port() const { return port_; }
  bool connected() const { return conn_fd_ != -1; }

  void StopListening() {
    if (listen_fd_ != -1) ::close(listen_fd_);
    listen_fd_ = -1;
  }
  // Listens on the peer's address (port 0: an ephemeral one); again after StopListening.
  bool Listen(std::uint16_t port) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address();
    sa.sin_port = htons(port);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listen_fd_, 8) != 0) {
      StopListening();
      return false;
    }
    socklen_t len = sizeof sa;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    return true;
  }

  // Takes the next connection (a client's connect completes without it, in the backlog).
  bool Accept(int timeout_ms = kPeerDeadlineMs) {
    CloseConnection();
    return Adopt(AcceptFd(timeout_ms));
  }
  // Whether a connection is waiting in the backlog.
  bool HasPendingConnection() const {
    pollfd p{listen_fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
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
  int AcceptFd(int timeout_ms) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return -1;
    return ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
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
  int listen_fd_ = -1;
  int conn_fd_ = -1;
  bool eof_ = false;
  CServerCipher cipher_;
  Bytes inbox_;
};

}  // namespace mjtest
