/*
 * Writes formatted log lines to stderr; ServerLog asks LogToJournal whether to put the priority in
 * front.
 */
#include "server/base/ServerLog.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace mjserver {

bool LogToJournal() {
  // Worked out on the first call and kept, so a later change of stderr goes unnoticed.
  static const bool journal = [] {
    const char* v = std::getenv("JOURNAL_STREAM");
    unsigned long long dev = 0, ino = 0;
    if (!v || std::sscanf(v, "%llu:%llu", &dev, &ino) != 2) return false;
    struct stat st {};
    // A child whose stderr was redirected inherits the variable, not the stream.
    return ::fstat(2, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == dev &&
           static_cast<unsigned long long>(st.st_ino) == ino;
  }();
  return journal;
}

void ServerLog(LogPriority priority, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 1023 characters and still ends in a NUL.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (LogToJournal())
    std::fprintf(stderr, "<%d>mahjong-server: %s\n", static_cast<int>(priority), text);
  else
    std::fprintf(stderr, "mahjong-server: %s\n", text);
}

}  // namespace mjserver
