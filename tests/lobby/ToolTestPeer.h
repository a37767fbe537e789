#pragma once
// A scripted tool server for tests: listens on port 9002 of a loopback address of the
// test's own and speaks the server's side of the cipher on each accepted connection.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/Bytes.h"
#include "tests/common/CipherPeer.h"

namespace tooltest {

using Bytes = std::vector<std::uint8_t>;
constexpr int kDeadlineMs = mjtest::kPeerDeadlineMs;
using Packet = mjtest::PeerPacket;

// The tool server (port 9002); a new connection leaves the one before open.
class ToolPeer : public mjtest::CipherPeer {
 public:
  explicit ToolPeer(std::uint16_t port = 9002) { Listen(port); }
  ~ToolPeer() {
    if (previous_fd_ != -1) ::close(previous_fd_);
  }

  // Takes the next connection; the one before stays open (see Previous*).
  bool Accept(int timeout_ms = kDeadlineMs) {
    const int fd = AcceptFd(timeout_ms);
    if (fd == -1) return false;
    if (previous_fd_ != -1) ::close(previous_fd_);
    previous_fd_ = ReleaseConnection();
    return Adopt(fd);
  }
  // Whether the client has closed the connection accepted before the current one.
  bool PreviousClosedByClient(int timeout_ms = kDeadlineMs) const { return ClosedByClient(previous_fd_, timeout_ms); }

  // True when nothing arrives and the connection stays open for this long.
  bool StaysOpen(int ms = 200) {
    if (Receive(ms)) return true;
    return !eof();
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
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
  }

  int previous_fd_ = -1;
};

// Little-endian record building for replies.
class RecordBuilder {
 public:
  explicit RecordBuilder(std::size_t size) : bytes_(size, 0) {}
  RecordBuilder& U8(std::size_t at, std::uint8_t v) { bytes_.at(at) = v; return *this; }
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

using mjtest::Get32;

}  // namespace tooltest
