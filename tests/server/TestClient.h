#pragma once
// A small blocking client for the server's protocol tests: real loopback TCP,
// the client side of the shared cipher, generous deadlines and no sleeps.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/PacketCipher.h"
#include "server/net/ArrivalStamp.h"
#include "tests/common/Bytes.h"

namespace mjtest {

struct Packet {
  uint16_t main = 0;
  uint16_t sub = 0;
  std::vector<uint8_t> payload;
  bool Is(uint16_t m, uint16_t s) const { return main == m && sub == s; }
  uint8_t U8(size_t at) const { return at < payload.size() ? payload[at] : 0; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(U8(at) | (U8(at + 1) << 8)); }
  uint32_t U32(size_t at) const { return U16(at) | (static_cast<uint32_t>(U16(at + 2)) << 16); }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  // The NUL-terminated text of a field (bounded by the field and the payload).
  std::string Text(size_t at, size_t width) const {
    std::string s;
    for (size_t i = at; i < at + width && i < payload.size() && payload[i]; ++i)
      s.push_back(static_cast<char>(payload[i]));
    return s;
  }
};

class TestClient {
 public:
  TestClient() : reassembler_(1 << 20) {}
  ~TestClient() { Close(); }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  // source: the local address to connect from (empty: the system's choice, 127.0.0.1
  // on loopback); rcvbuf: a receive buffer size to ask for (0: the default).
  bool Connect(const std::string& address, uint16_t port, int timeout_ms = 10000,
               const std::string& source = "", int rcvbuf = 0) {
    Close();
    cipher_ = CClientCipher();
    reassembler_.Clear();
    const auto deadline = Now() + timeout_ms;
    while (true) {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (rcvbuf > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
      if (!source.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &local.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
          Close();
          return false;
        }
      }
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(port);
      inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return true;
      }
      ::close(fd_);
      fd_ = -1;
      if (Now() > deadline) return false;
      ::poll(nullptr, 0, 10);
    }
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool Send(uint16_t main, uint16_t sub, std::span<const uint8_t> payload = {}) {
    std::vector<uint8_t> buf(ENCRYPT_BUFFER_SIZE);
    const size_t n = cipher_.EncodePacket(main, sub, payload, buf);
    if (n == 0) return false;
    return SendRaw(std::span<const uint8_t>(buf.data(), n));
  }
  bool SendRaw(std::span<const uint8_t> bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

  // The next packet, or nothing on a time-out or when the server closed.
  std::optional<Packet> Receive(int timeout_ms = 10000) {
    const auto deadline = Now() + timeout_ms;
    std::vector<uint8_t> buf(DECRYPT_BUFFER_SIZE);
    while (true) {
      size_t size = 0;
      const auto st = reassembler_.Next(buf, &size);
      if (st == CPacketReassembler::Status::kPacket) {
        if (cipher_.Decipher(buf, size) == 0) return std::nullopt;
        const tagPacketView v = ViewPacket(std::span<const uint8_t>(buf.data(), size));
        return Packet{v.command.main_cmd, v.command.sub_cmd,
                      std::vector<uint8_t>(v.payload.begin(), v.payload.end())};
      }
      if (st != CPacketReassembler::Status::kNeedMore) return std::nullopt;
      if (!Fill(deadline)) return std::nullopt;
    }
  }

  // Reads until (main, sub) arrives; what came before is appended to skipped.
  std::optional<Packet> WaitFor(uint16_t main, uint16_t sub, std::vector<Packet>* skipped = nullptr,
                                int timeout_ms = 10000) {
    const auto deadline = Now() + timeout_ms;
    while (Now() < deadline) {
      auto p = Receive(static_cast<int>(deadline - Now()));
      if (!p) return std::nullopt;
      if (p->Is(main, sub)) return p;
      if (skipped) skipped->push_back(std::move(*p));
    }
    return std::nullopt;
  }

  // True once the server has closed the connection (reading whatever came before).
  bool WaitClosed(int timeout_ms = 10000) {
    const auto deadline = Now() + timeout_ms;
    uint8_t sink[4096];
    while (Now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
      if (n <= 0) return true;
    }
    return false;
  }

  int fd() const { return fd_; }

  // From now on every read notes when its bytes reached this socket (the kernel's
  // clock, CLOCK_REALTIME in ns): a load test's timing then leaves out how late the
  // test itself got round to reading.
  bool StampArrivals() {
    stamps_ = mjserver::StampArrivals(fd_);
    return stamps_;
  }
  // When the bytes of the last read arrived (0 before any stamped read).
  int64_t LastArrivalNs() const { return last_arrival_ns_; }

 private:
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool Fill(int64_t deadline) {
    while (true) {
      const int64_t left = deadline - Now();
      if (left <= 0 || fd_ < 0) return false;
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left));
      if (r <= 0) continue;
      auto space = reassembler_.WritableSpace();
      const ssize_t n =
          stamps_ ? mjserver::RecvStamped(fd_, space.data(), space.size(), &last_arrival_ns_)
                  : ::recv(fd_, space.data(), space.size(), 0);
      if (n <= 0) return false;
      reassembler_.Commit(static_cast<size_t>(n));
      return true;
    }
  }

  int fd_ = -1;
  bool stamps_ = false;
  int64_t last_arrival_ns_ = 0;
  CClientCipher cipher_;
  CPacketReassembler reassembler_;
};

// Client records, written at the offsets the client writes them.
inline void AppendSerialBlock(std::vector<uint8_t>& b, const std::string& serial) {
  const size_t at = b.size();
  b.resize(at + 4 + 33);
  Put16(b, at, 33);
  Put16(b, at + 2, 1003);
  PutText(b, at + 4, serial, 33);
}

constexpr uint32_t kClientVersion = 0x0009000A;

inline std::vector<uint8_t> AccountLogon(const std::string& account, const std::string& digest,
                                         const std::string& serial = "SERIAL-TEST") {
  std::vector<uint8_t> b(140);
  Put32(b, 0, kClientVersion);
  PutText(b, 4, account, 32);
  PutText(b, 36, digest, 33);
  Put16(b, 134, 2);
  AppendSerialBlock(b, serial);
  return b;
}

inline std::vector<uint8_t> GuestLogon(const std::string& digest, const std::string& serial) {
  std::vector<uint8_t> b(88);
  Put32(b, 0, kClientVersion);
  PutText(b, 4, digest, 33);
  PutText(b, 37, serial, 33);
  Put16(b, 82, 2);
  return b;
}

inline std::vector<uint8_t> Registration(const std::string& account, const std::string& digest,
                                         uint8_t gender, const std::string& digest2 = "") {
  std::vector<uint8_t> b(308);
  Put16(b, 0, 1);
  b[2] = gender;
  Put32(b, 4, kClientVersion);
  PutText(b, 40, account, 32);
  PutText(b, 72, account, 32);
  PutText(b, 104, digest, 33);
  PutText(b, 137, digest2.empty() ? digest : digest2, 33);
  Put16(b, 302, 2);
  AppendSerialBlock(b, "SERIAL-TEST");
  return b;
}

inline std::vector<uint8_t> RoomLogon(uint32_t user_id, const std::string& token) {
  std::vector<uint8_t> b(52);
  Put32(b, 0, kClientVersion);
  Put32(b, 8, user_id);
  PutText(b, 12, token, 33);
  Put16(b, 46, 2);
  return b;
}

inline std::vector<uint8_t> SeatRequest(uint16_t table, uint16_t chair, const std::string& pw = "") {
  std::vector<uint8_t> b(5 + pw.size());
  Put16(b, 0, table);
  Put16(b, 2, chair);
  b[4] = static_cast<uint8_t>(pw.size());
  for (size_t i = 0; i < pw.size(); ++i) b[5 + i] = static_cast<uint8_t>(pw[i]);
  return b;
}

}  // namespace mjtest
