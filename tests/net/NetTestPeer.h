#pragma once
// A scripted server end for socket tests: a listener on a loopback address of the test's
// own (ephemeral port) and an accepted peer that speaks the server's side of the cipher.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/PacketCipher.h"
#include "tests/common/Loopback.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(20);

// Polls until cond() holds or the generous deadline passes; returns cond().
inline bool Eventually(const std::function<bool()>& cond, const std::function<void()>& step = {}) {
  const auto end = Clock::now() + kDeadline;
  while (!cond()) {
    if (Clock::now() > end) return false;
    if (step) step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline uint32_t Addr(const std::string& dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted.c_str(), &a);
  return a.s_addr;
}

class Listener {
 public:
  explicit Listener(int backlog = 16) : host_(mjtest::UniqueLoopback()) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = Addr(host_);
    sa.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, backlog) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~Listener() { Close(); }
  void Close() {
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
  }
  bool ok() const { return fd_ != -1; }
  uint32_t address() const { return Addr(host_); }
  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }
  int fd() const { return fd_; }

  // Waits for one connection; -1 when none comes.
  int Accept() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count())) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  std::string host_;
  int fd_ = -1;
  uint16_t port_ = 0;
};

struct Packet {
  CMD_Command command;
  Bytes payload;
};

// The server end of one accepted connection (blocking reads with a deadline).
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  ~Peer() { Close(); }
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
  std::optional<Packet> ReadPacket(const std::function<void()>& step = {}) {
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
    if (cipher_.Decipher(buf, size, true, &plain) != CServerCipher::Result::kOk) return std::nullopt;
    const auto view = ViewPacket(std::span<const uint8_t>(buf.data(), plain));
    return Packet{view.command, Bytes(view.payload.begin(), view.payload.end())};
  }

 private:
  int fd_;
  CServerCipher cipher_;
  CPacketReassembler reasm_{1 << 20, MAX_FIRST_PACKET_SIZE, MAX_PACKET_SIZE};
};

inline int OpenDescriptorCount() {
  int n = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) ++n;
  }
  return n;
}

}  // namespace nettest
