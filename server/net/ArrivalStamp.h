#pragma once
// The kernel's arrival stamps (SO_TIMESTAMPNS): when the bytes of a read reached
// this host, on CLOCK_REALTIME. Header-only, so a test client can use it too.
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace mjserver {

// CLOCK_REALTIME in ns, the clock the kernel stamps arrivals with.
inline int64_t RealtimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Asks the kernel to stamp what arrives on fd.
inline bool StampArrivals(int fd) {
  const int on = 1;
  return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

// recv(2) that also sets *arrival_ns to the stamp of the bytes read, when the
// kernel gave one (it stays as it was otherwise). Retries on EINTR.
inline ssize_t RecvStamped(int fd, void* data, size_t size, int64_t* arrival_ns) {
  iovec io{data, size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &m, 0);
  } while (n < 0 && errno == EINTR);
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); n > 0 && c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec ts{};
    std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
    *arrival_ns = static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }
  return n;
}

}  // namespace mjserver
