#pragma once
// The server's log lines on stderr. When stderr is the journal's stream (systemd
// sets JOURNAL_STREAM to its device and inode), each line starts with its syslog
// priority, "<3>" for an error and so on, so the journal files it rightly.
namespace mjserver {

enum class LogPriority { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

// One line: "mahjong-server: " and the formatted text; the newline is added.
void ServerLog(LogPriority priority, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Whether stderr is the stream JOURNAL_STREAM names (read once).
bool LogToJournal();

}  // namespace mjserver
