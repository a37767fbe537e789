/*
 * Formats a message on the calling thread and passes it to the sink, or to stderr when none is
 * set. The level check reads an atomic, so dropped lines need no lock. The mutex guards the sink
 * while it is called or replaced.
 */
#include "engine/services/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace eng {
namespace {

std::mutex g_mutex;
LogSink g_sink;
std::atomic<int> g_min_level{static_cast<int>(LogLevel::Info)};

}  // namespace

const char* LogLevelTag(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "D";
    case LogLevel::Info: return "I";
    case LogLevel::Warn: return "W";
    case LogLevel::Error: return "E";
  }
  return "?";
}

void Log(LogLevel level, const char* fmt, ...) {
  if (static_cast<int>(level) < g_min_level.load(std::memory_order_relaxed) || fmt == nullptr) {
    return;
  }
  char small[512];
  std::string line;
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  // The first vsnprintf uses up ap, so a second pass over the arguments needs its own copy.
  va_copy(again, ap);
  const int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) {
    line = "(bad log format)";
  } else if (static_cast<size_t>(n) < sizeof small) {
    line.assign(small, static_cast<size_t>(n));
  } else {
    // The returned length excludes the terminator: 511 characters fit in small, while 512 need a
    // buffer of 513.
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, again);
    line.assign(big.data(), static_cast<size_t>(n));
  }
  va_end(again);

  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_sink) {
    g_sink(level, line);
  } else {
    std::fprintf(stderr, "[%s] %s\n", LogLevelTag(level), line.c_str());
  }
}

void SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

void SetMinLogLevel(LogLevel level) {
  g_min_level.store(static_cast<int>(level), std::memory_order_relaxed);
}

}  // namespace eng
