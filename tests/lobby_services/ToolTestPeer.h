/*
 * Plays the tool server's end of the connection and builds the records it answers with. A test
 * accepts the client's connection, receives deciphered packets and sends enciphered ones. Received
 * bytes gather in an inbox until a whole packet can be cut out, and one cipher object serves both
 * directions of the current connection. Accepting again starts the cipher and inbox afresh, so
 * packets can be exchanged on the newest connection alone, while the one before can still be
 * watched for its close.
 */
#pragma once
// A scripted tool server for tests: listens on port 9002 of a loopback address of the
// test's own and speaks the server's side of the cipher on each accepted connection. The
// client runs on the same thread; reads wait with generous deadlines.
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

#include "Classes/net/PacketCipher.h"
#include "tests/common/Loopback.h"

namespace tooltest {

using Bytes = std::vector<std::uint8_t>;
constexpr int kDeadlineMs = 20000;

struct Packet {
  std::uint16_t main = 0;
  std::uint16_t sub = 0;
  Bytes payload;
};

class ToolPeer {
 public:
  // A failed bind or listen does not throw; it leaves listen_fd_ at -1, which listening() reports.
  explicit ToolPeer(std::uint16_t port = 9002) : host_(mjtest::UniqueLoopback()) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, host_.c_str(), &sa.sin_addr);
    sa.sin_port = htons(port);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listen_fd_, 8) != 0) {
      ::close(listen_fd_);
      listen_fd_ = -1;
    }
  }
  ~ToolPeer() {
    CloseConnection();
    if (listen_fd_ != -1) ::close(listen_fd_);
  }
  ToolPeer(const ToolPeer&) = delete;
  ToolPeer& operator=(const ToolPeer&) = delete;

  bool listening() const { return listen_fd_ != -1; }
  const std::string& host() const { return host_; }

  // Takes the next connection; the one before stays open (see Previous*).
  bool Accept(int timeout_ms = kDeadlineMs) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The wait is bounded here, so a client that does not connect costs the timeout and cannot
    // hang the test in accept.
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd == -1) return false;
    if (previous_fd_ != -1) ::close(previous_fd_);
    // The connections move down one slot: on a third accept the first is closed and the second
    // becomes the previous one.
    previous_fd_ = conn_fd_;
    conn_fd_ = fd;
    // The cipher's state and unread bytes belong to the old connection and would garble the new
    // one.
    cipher_.Reset();
    inbox_.clear();
    eof_ = false;
    return true;
  }
  bool HasPendingConnection() const {
    pollfd p{listen_fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  // Whether the client has closed the connection accepted before the current one.
  bool PreviousClosedByClient(int timeout_ms = kDeadlineMs) const { return ClosedByClient(previous_fd_, timeout_ms); }

  void CloseConnection() {
    if (conn_fd_ != -1) ::close(conn_fd_);
    conn_fd_ = -1;
  }

  bool Send(std::uint16_t main, std::uint16_t sub, const Bytes& payload = {}) {
    std::uint8_t out[ENCRYPT_BUFFER_SIZE];
    const std::size_t n = cipher_.EncodePacket(main, sub, payload, out);
    if (n == 0 || conn_fd_ == -1) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into a false result; otherwise SIGPIPE
    // would end the test process. A partial write counts as failure too.
    return ::send(conn_fd_, out, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
  }

  std::optional<Packet> Receive(int timeout_ms = kDeadlineMs) {
    // The deadline is fixed once, so data that trickles in does not extend the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      // The inbox comes first: one read may have brought several packets, and the later ones must
      // not wait for new data.
      if (std::optional<Packet> p = TakePacket()) return p;
      if (conn_fd_ == -1 || eof_) return std::nullopt;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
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
  // True once the client has closed the current connection.
  bool ClientClosed(int timeout_ms = kDeadlineMs) {
    while (!eof_) {
      // Packets still on the way are read and dropped until the end of the stream shows. The
      // timeout starts anew after each of them.
      if (!Receive(timeout_ms) && !eof_) return false;
    }
    return true;
  }
  // True when nothing arrives and the connection stays open for this long.
  bool StaysOpen(int ms = 200) {
    // An arriving packet is consumed and counts as open at once, without waiting out the time.
    if (Receive(ms)) return true;
    return !eof_;
  }

 private:
  static bool ClosedByClient(int fd, int timeout_ms) {
    if (fd == -1) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      std::uint8_t buf[4096];
      // Leftover bytes are dropped undeciphered, since cipher_ now follows the newer connection. A
      // read error counts as closed, like the end of the stream.
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
  }
  std::optional<Packet> TakePacket() {
    if (inbox_.size() < PACKET_MIN_SIZE) return std::nullopt;
    // The length covers the whole packet, header included, low byte first: 0x29 0x00 means 41
    // bytes.
    const std::size_t size = inbox_[2] | (inbox_[3] << 8);
    if (inbox_.size() < size || size < PACKET_MIN_SIZE) return std::nullopt;
    std::uint8_t buf[SERVER_DECRYPT_BUFFER_SIZE] = {};
    std::memcpy(buf, inbox_.data(), size);
    // Removed before deciphering, so a packet the cipher refuses is gone and cannot block those
    // behind it.
    inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(size));
    std::size_t plain = 0;
    if (cipher_.Decipher(buf, size, true, &plain) != CServerCipher::Result::kOk) return std::nullopt;
    Packet p;
    p.main = static_cast<std::uint16_t>(buf[4] | (buf[5] << 8));
    p.sub = static_cast<std::uint16_t>(buf[6] | (buf[7] << 8));
    // The payload ends at the length the cipher reports, which need not be the length on the wire.
    p.payload.assign(buf + PACKET_MIN_SIZE, buf + plain);
    return p;
  }

  std::string host_;
  int listen_fd_ = -1;
  int conn_fd_ = -1;
  int previous_fd_ = -1;
  bool eof_ = false;
  CServerCipher cipher_;
  Bytes inbox_;
};

// Little-endian record building for replies.
class RecordBuilder {
 public:
  explicit RecordBuilder(std::size_t size) : bytes_(size, 0) {}
  RecordBuilder& U8(std::size_t at, std::uint8_t v) { bytes_.at(at) = v; return *this; }
  // Low byte first: 300 is 0x12C and becomes 2C 01 00 00. A position past the record's end makes
  // at() throw, so a wrong offset fails loudly.
  RecordBuilder& U32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
  }
  RecordBuilder& I32(std::size_t at, std::int32_t v) { return U32(at, static_cast<std::uint32_t>(v)); }
  // Raw bytes (GB2312 or ASCII), not terminated: the caller leaves room for a NUL or not.
  RecordBuilder& Raw(std::size_t at, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) bytes_.at(at + i) = static_cast<std::uint8_t>(s[i]);
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }
  operator const Bytes&() const { return bytes_; }  // NOLINT

 private:
  Bytes bytes_;
};

inline std::uint32_t LeU32(const Bytes& b, std::size_t at) {
  // The top byte is made unsigned before its shift, because 128 or more shifted by 24 does not fit
  // a signed int.
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

}  // namespace tooltest
