/*
 * Runs one TCP connection from connect to close, driven by its owner's repeated calls to
 * didReciveData. Each such call first advances an asynchronous connect, then sends held output,
 * then reads once and delivers every complete packet. Outgoing packets are enciphered and sent at
 * once where possible, and the rest waits in pending_ so that order is kept. sock_ and
 * connect_state_ tell the methods what is allowed, and hard errors on an established connection go
 * through FailHard, which tells the delegate and then closes.
 */
#include "Classes/net/ClientTcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The steady clock does not jump when the system time is changed, so deadlines built on it hold.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Turns seconds into milliseconds that fit the int which poll takes: 5 gives 5000, and anything
// above 2147483 is capped at INT_MAX. Zero or less gives 0, which means a single look without
// waiting.
int64_t TimeoutMs(long timeout_seconds) {
  if (timeout_seconds <= 0) return 0;
  if (timeout_seconds > INT_MAX / 1000) return INT_MAX;
  return static_cast<int64_t>(timeout_seconds) * 1000;
}

// close may overwrite errno, which callers still want to report through GetError.
void CloseKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

// Waits until fd is writable or deadline passes; >0 ready, 0 timed out, <0 failed.
int WaitWritable(int fd, int64_t deadline_ms) {
  for (;;) {
    // The remaining time is worked out anew in each round, so signals cannot stretch the wait. A
    // deadline already passed must become 0, because poll takes a negative timeout as waiting for
    // ever.
    const int64_t left = deadline_ms - NowMs();
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

// A socket also turns writable when its connect has failed, so only SO_ERROR tells the outcome: 0
// means connected. If the query itself fails, its errno is returned and counts as a failure.
int PendingSocketError(int fd) {
  int so_error = 0;
  socklen_t len = sizeof so_error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return errno;
  return so_error;
}

}  // namespace

ClientTcpSocketImpl* __createClientTcpSocket() { return new (std::nothrow) CClientTcpSocket(); }

CClientTcpSocket::CClientTcpSocket() = default;

CClientTcpSocket::~CClientTcpSocket() {
  if (sock_ != -1) CloseKeepingErrno(sock_);
}

int CClientTcpSocket::GetError() { return errno; }

bool CClientTcpSocket::Connect(const char* address, uint16_t port, bool blocking,
                               long timeout_seconds) {
  if (address == nullptr) return false;
  in_addr a{};
  // Only 1 means success. A host name fails here and must go through ResolveIPv4 first. The parsed
  // address is already in network order, as the other overload wants it.
  if (::inet_pton(AF_INET, address, &a) != 1) return false;
  return Connect(static_cast<uint32_t>(a.s_addr), port, blocking, timeout_seconds);
}

// Returns false only when no usable descriptor could be made. On true the caller owns *fd_out,
// even if connect failed, and must judge by connect_state_ and *err: state 2 with 0 is connected,
// state 1 carries the errno from connect.
bool CClientTcpSocket::StartConnect(uint32_t address, uint16_t port, bool blocking, int* fd_out,
                                    int* err) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  connect_state_ = 1;
  if (!blocking) {
    // The existing flags are read first so that setting O_NONBLOCK does not wipe the others.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
      *err = errno;
      ::close(fd);
      connect_state_ = 0;
      return false;
    }
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  // Only the port is converted, since the address arrives in network order.
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = address;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
    connect_state_ = 2;
    *err = 0;
  } else {
    *err = errno;
  }
  *fd_out = fd;
  return true;
}

bool CClientTcpSocket::Connect(uint32_t address, uint16_t port, bool blocking,
                               long timeout_seconds) {
  // An open or still connecting socket is refused, so the owner has to close it before connecting
  // again.
  if (address == 0 || sock_ != -1 || port == 0) return false;
  // Cipher state, half-received packets and unsent bytes belong to the previous stream and would
  // corrupt the new one if they were carried over.
  cipher_.State().ResetForConnect();
  reassembler_.Clear();
  pending_.clear();
  pending_sent_ = 0;
  async_connect_ = false;

  int fd = -1;
  int err = 0;
  if (!StartConnect(address, port, blocking, &fd, &err)) {
    errno = err;
    return false;
  }
  if (connect_state_ != 2) {
    if (blocking) {
      // In blocking mode connect has done the waiting itself, so its error is taken as it is and
      // timeout_seconds plays no part.
      connect_state_ = 0;
    } else if (err == EINPROGRESS || err == EINTR) {
      // An interrupted connect goes on in the kernel just like one in progress, so both wait here
      // for the socket to become writable.
      const int r = WaitWritable(fd, NowMs() + TimeoutMs(timeout_seconds));
      if (r <= 0) {
        err = r == 0 ? ETIMEDOUT : errno;
        connect_state_ = 0;
      } else {
        err = PendingSocketError(fd);
        if (err == 0) connect_state_ = 2;  // otherwise it stays 1, with no descriptor
      }
    }
    // Any other error from connect itself (refused at once, unreachable) fails here too.
  }
  if (connect_state_ != 2) {
    ::close(fd);
    // Set after close, which could have changed errno.
    errno = err;
    return false;
  }
  // The member takes the descriptor only on success, so a failed attempt leaves sock_ at -1 and
  // the next Connect is not refused.
  sock_ = fd;
  return true;
}

bool CClientTcpSocket::ConnectAsync(uint32_t address, uint16_t port, long timeout_seconds) {
  if (address == 0 || sock_ != -1 || port == 0) return false;
  cipher_.State().ResetForConnect();
  reassembler_.Clear();
  pending_.clear();
  pending_sent_ = 0;

  int fd = -1;
  int err = 0;
  if (!StartConnect(address, port, false, &fd, &err)) {
    errno = err;
    return false;
  }
  // Only an error that ends the attempt at once is reported by the return value. If connect
  // succeeds immediately, OnSocketConnect still comes later, from the next didReciveData.
  if (connect_state_ != 2 && err != EINPROGRESS && err != EINTR) {
    ::close(fd);
    connect_state_ = 0;
    errno = err;
    return false;
  }
  // Stored while the connect may still be running, which lets SendData accept packets early;
  // SendDataBuffer holds them until the state is 2.
  sock_ = fd;
  async_connect_ = true;
  async_deadline_ms_ = NowMs() + TimeoutMs(timeout_seconds);
  return true;
}

bool CClientTcpSocket::ProgressConnect() {
  int err = 0;
  if (connect_state_ != 2) {
    pollfd p{sock_, POLLOUT, 0};
    // A timeout of 0 makes this a look without waiting, so the frame is not held up. An
    // interrupted poll falls through to the deadline test and is tried again at the next call.
    const int r = ::poll(&p, 1, 0);
    if (r < 0 && errno != EINTR) {
      err = errno;
    } else if (r > 0) {
      err = PendingSocketError(sock_);
      if (err == 0) connect_state_ = 2;
    } else if (NowMs() >= async_deadline_ms_) {
      err = ETIMEDOUT;
    } else {
      // True here does not mean connected; didReciveData checks connect_state_ next and stops
      // there.
      return true;  // still connecting
    }
  }
  // Cleared before the callback, because the delegate may start another ConnectAsync inside it and
  // that one sets the flag again.
  async_connect_ = false;
  if (err != 0) {
    // Idle again, delegate kept, so the owner may retry from inside the callback.
    ::close(sock_);
    sock_ = -1;
    connect_state_ = 0;
    pending_.clear();
    pending_sent_ = 0;
    cipher_.State().Reset();
  }
  if (ClientTcpSocketDelegate* d = delegate_) {
    d->OnSocketConnect(this, err);
  }
  // Restored after the callback, whose own calls may have changed errno.
  errno = err;
  // The members are read again because the delegate may have closed the socket or begun a new
  // asynchronous connect. In both cases the result is false and this poll ends without reading.
  return sock_ != -1 && connect_state_ == 2 && !async_connect_;
}

void CClientTcpSocket::Close() {
  reassembler_.Clear();
  if (sock_ != -1) CloseKeepingErrno(sock_);
}

void CClientTcpSocket::ResetConnection() {
  connect_state_ = 0;
  if (sock_ != -1) {
    Close();
    // Close leaves the number in sock_, so it is set to -1 here, the value that the guards in the
    // other methods test.
    sock_ = -1;
  }
  reassembler_.Clear();
  pending_.clear();
  // Asks for the storage back too, since a stalled connection can have grown it to about a
  // megabyte.
  pending_.shrink_to_fit();
  pending_sent_ = 0;
  async_connect_ = false;
  cipher_.State().Reset();
}

bool CClientTcpSocket::CloseSocket(bool notify) {
  ResetConnection();
  delegate_ = nullptr;
  Clean();
  return true;
}

// The delegate is told first, while it is still set; CloseSocket then clears it, so one failure is
// reported once. errno is written last because the callback and the closing may change it. Callers
// must return at once, as the connection is gone.
void CClientTcpSocket::FailHard(int error) {
  if (ClientTcpSocketDelegate* d = delegate_) d->OnSocketClose(this, error);
  CloseSocket(true);
  errno = error;
}

long CClientTcpSocket::Recv(void* buffer, size_t size, int flags) {
  return static_cast<long>(::recv(sock_, buffer, size, flags));
}

// pending_sent_ marks how far into pending_ the kernel has taken bytes: with 1000 held and 600
// taken it is 600, and the next call goes on from there.
bool CClientTcpSocket::FlushPending() {
  while (pending_sent_ < pending_.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that would
    // end the process.
    const ssize_t n = ::send(sock_, pending_.data() + pending_sent_,
                             pending_.size() - pending_sent_, MSG_NOSIGNAL);
    if (n > 0) {
      pending_sent_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full kernel buffer is no failure: the rest stays held, and true lets the caller go on to
    // read.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    FailHard(n < 0 ? errno : EPIPE);
    return false;
  }
  pending_.clear();
  pending_sent_ = 0;
  return true;
}

// The packet goes straight out only if nothing older is held and the connection is up; otherwise
// it would overtake earlier bytes and break the stream. A return of size means accepted, not
// necessarily sent.
int CClientTcpSocket::SendDataBuffer(void* data, uint16_t size) {
  if (sock_ == -1) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t sent = 0;
  // Behind held bytes (or before the connect completes) the packet must wait its turn.
  if (pending_sent_ == pending_.size() && connect_state_ == 2) {
    while (sent < size) {
      const ssize_t n = ::send(sock_, bytes + sent, size - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      FailHard(n < 0 ? errno : EPIPE);
      return 0;
    }
  }
  if (sent < size) {
    // The limit counts what is held plus the unsent rest: 1048000 held and 600 more make 1048600,
    // above 1048576, so the connection is dropped.
    if (PendingOutput() + (size - sent) > MAX_PENDING_OUTPUT) {
      FailHard(ENOBUFS);
      return 0;
    }
    if (pending_sent_ == pending_.size()) {
      pending_.clear();
      pending_sent_ = 0;
    }
    // Only the tail the kernel did not take is stored, as the first sent bytes are already on
    // their way.
    pending_.insert(pending_.end(), bytes + sent, bytes + size);
  }
  return size;
}

bool CClientTcpSocket::SendData(uint16_t main_cmd, uint16_t sub_cmd) {
  return SendData(main_cmd, sub_cmd, nullptr, 0);
}

bool CClientTcpSocket::SendData(uint16_t main_cmd, uint16_t sub_cmd, void* data, uint16_t size) {
  // These checks come before EncodePacket, so a refused call does not touch the cipher.
  if (sock_ == -1 || size > MAX_PAYLOAD_SIZE) return false;
  if (size != 0 && data == nullptr) return false;
  uint8_t buffer[ENCRYPT_BUFFER_SIZE];
  const size_t n = cipher_.EncodePacket(
      main_cmd, sub_cmd, std::span<const uint8_t>(static_cast<const uint8_t*>(data), size),
      buffer);
  if (n == 0) return false;
  // n is not 0 here, so a result of 0 can only mean that the connection failed.
  return SendDataBuffer(buffer, static_cast<uint16_t>(n)) != 0;
}

size_t CClientTcpSocket::EncryptBuffer(uint8_t* buffer, size_t plain_len, size_t buffer_size) {
  return EncipherPacket(cipher_.State(), std::span<uint8_t>(buffer, buffer_size), plain_len, true);
}

size_t CClientTcpSocket::CrevasseBuffer(uint8_t* buffer, size_t packet_size, size_t buffer_size) {
  return cipher_.Decipher(std::span<uint8_t>(buffer, buffer_size), packet_size);
}

void CClientTcpSocket::didReciveData() {
  if (sock_ == -1) return;
  // The order matters: the connect must finish before anything is sent, and held output goes
  // before new input is handled. Each step may close the socket, and then the call ends.
  if (async_connect_ && !ProgressConnect()) return;
  if (connect_state_ != 2) return;
  if (!FlushPending()) return;

  const std::span<uint8_t> room = reassembler_.WritableSpace();
  // With the buffer full (a stream that stopped framing) this reads 0 bytes and closes.
  const long n = Recv(room.data(), room.size(), 0);
  if (n < 0) {
    // Copied at once, before other calls can change errno. The three values below only mean that
    // there is nothing to read now.
    const int err = errno;
    if (err == EINTR || err == EAGAIN || err == EWOULDBLOCK) return;
    FailHard(err);
    return;
  }
  if (n == 0) {
    // Zero bytes is the peer's orderly close, reported to the delegate as error 0.
    FailHard(0);
    return;
  }
  reassembler_.Commit(static_cast<size_t>(n));

  uint8_t packet[DECRYPT_BUFFER_SIZE];
  size_t size = 0;
  using Status = CPacketReassembler::Status;
  Status status = Status::kNeedMore;
  // One read may hold several packets or only part of one: with one and a half, the first is
  // delivered and the half waits for a later poll. sock_ is tested in each round because the
  // delegate may close the socket while handling a packet.
  while (sock_ != -1 && (status = reassembler_.Next(packet, &size)) == Status::kPacket) {
    // The check byte is not looked at: servers of this protocol rely on that.
    cipher_.Decipher(packet, size);
    // Fetched for each packet, since the previous callback may have changed or cleared it. Without
    // a delegate the packet is still deciphered and then dropped.
    if (ClientTcpSocketDelegate* d = delegate_) {
      const tagPacketView view = ViewPacket(std::span<const uint8_t>(packet, size));
      // The delegate gets a pointer into the local packet buffer, past the head; the next packet
      // overwrites it.
      d->OnSocketRead(view.command, packet + PACKET_MIN_SIZE,
                      static_cast<uint16_t>(size - PACKET_MIN_SIZE));
    }
  }
  // A stream that cannot be framed any more never recovers: close now, so the owner
  // can reconnect, instead of waiting for the buffer to fill.
  if (sock_ != -1 && (status == Status::kBadMarker || status == Status::kBadSize)) {
    FailHard(EPROTO);
  }
}

// getaddrinfo may wait for the network, so this can hold up the calling thread. The first IPv4
// entry wins, and address may be null if only the result code matters.
int CClientTcpSocket::ResolveIPv4(const char* host, uint32_t* address) {
  if (host == nullptr || host[0] == '\0') return EAI_NONAME;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  const int rc = ::getaddrinfo(host, nullptr, &hints, &result);
  if (rc != 0) return rc;
  int out = EAI_NONAME;
  for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in sa;
      // Copied rather than read through a cast pointer, which avoids alignment and aliasing
      // trouble.
      std::memcpy(&sa, ai->ai_addr, sizeof sa);
      if (address) *address = static_cast<uint32_t>(sa.sin_addr.s_addr);
      out = 0;
      break;
    }
  }
  ::freeaddrinfo(result);
  return out;
}

const char* CClientTcpSocket::DnsParse(const char* host) {
  static char text[16];
  uint32_t address = 0;
  if (ResolveIPv4(host, &address) != 0) {
    // The caller cannot tell this fallback from a host that really resolves to it; ResolveIPv4
    // reports the failure itself.
    std::snprintf(text, sizeof text, "%s", "127.0.0.1");
    return text;
  }
  // Network order puts the first part of the address in the lowest byte in memory, so reading byte
  // by byte prints it correctly on any machine.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(b[0]),
                static_cast<unsigned>(b[1]), static_cast<unsigned>(b[2]),
                static_cast<unsigned>(b[3]));
  return text;
}
