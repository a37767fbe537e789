#pragma once
// Levelled logging. Error-level lines are what the client calls its error log
// (on Android they would go to logcat at error priority).
#include <functional>
#include <string_view>

namespace eng {

enum class LogLevel { Debug, Info, Warn, Error };

// printf-style; the formatted line is handed to the sink without a trailing newline.
void Log(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Receives every line at or above the minimum level. Called on the logging thread,
// under the log lock: a sink must not log itself.
using LogSink = std::function<void(LogLevel, std::string_view line)>;

// An empty sink sends lines back to stderr.
void SetLogSink(LogSink sink);

// Lines below this level are dropped before formatting. Default: Info.
void SetMinLogLevel(LogLevel level);

// "D", "I", "W", "E".
const char* LogLevelTag(LogLevel level);

}  // namespace eng

#define ENG_LOGD(...) ::eng::Log(::eng::LogLevel::Debug, __VA_ARGS__)
#define ENG_LOGI(...) ::eng::Log(::eng::LogLevel::Info, __VA_ARGS__)
#define ENG_LOGW(...) ::eng::Log(::eng::LogLevel::Warn, __VA_ARGS__)
#define ENG_LOGE(...) ::eng::Log(::eng::LogLevel::Error, __VA_ARGS__)
