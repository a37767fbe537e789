#pragma once
// A loopback address of its own for each test, so tests that must use the fixed
// ports (9005, 9002, ...) run in parallel without meeting. All of 127.0.0.0/8 is
// loopback on Linux. ctest runs every test in its own process, so the pid keeps
// concurrent tests apart and the counter keeps the addresses of one test apart.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace mjtest {

// Up to four distinct addresses per test process; never 127.0.x.x.
inline std::string UniqueLoopback() {
  static std::atomic<unsigned> counter{0};
  const unsigned pid = static_cast<unsigned>(getpid());
  const unsigned n = counter.fetch_add(1) % 4;
  const unsigned a = 1 + (pid >> 14) % 254;
  const unsigned b = pid & 0xFF;
  const unsigned c = ((pid >> 8) & 0x3F) * 4 + n;
  char buf[32];
  std::snprintf(buf, sizeof buf, "127.%u.%u.%u", a, b, c);
  return buf;
}

}  // namespace mjtest
