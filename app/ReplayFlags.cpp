/*
 * Splits the command line in two: the replay and history flags are read into ReplayFlags with
 * their values, and every other argument is passed on untouched for the common parser.
 */
#include "app/ReplayFlags.h"

#include <cstdlib>

namespace {

// The whole text must be a number in lo..hi: "12x" stops at the x and an empty text has no digits,
// so both are refused and `out` keeps its value.
bool Number(const char* text, long long lo, long long hi, long long* out) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

bool TakeReplayFlags(int argc, char** argv, ReplayFlags* out, std::vector<char*>* rest,
                     std::string* error) {
  // Filled locally, so a bad flag leaves `out` unchanged; `rest` may be partly filled by then.
  ReplayFlags f;
  rest->clear();
  if (argc > 0) rest->push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool ours = a == "--replay" || a == "--round" || a == "--replay-code" ||
                      a == "--history-max-mb" || a == "--history-dir";
    if (!ours) {
      rest->push_back(argv[i]);
      continue;
    }
    if (i + 1 >= argc) {
      *error = a + " needs a value";
      return false;
    }
    // Taken as it stands, even when it begins with "--".
    const char* v = argv[++i];
    long long n = 0;
    if (a == "--replay") {
      f.replay_file = v;
    } else if (a == "--replay-code") {
      f.replay_code = v;
    } else if (a == "--history-dir") {
      f.history_dir = v;
    } else if (a == "--round") {
      if (!Number(v, 1, 1000000, &n)) {
        *error = "--round wants a round number from 1";
        return false;
      }
      f.round = static_cast<int>(n);
    } else {
      if (!Number(v, 1, 1 << 20, &n)) {
        *error = "--history-max-mb wants a size in MB from 1";
        return false;
      }
      // Widened before multiplying: the top value, 2^20 MB, is 2^40 bytes and would overflow 32
      // bits.
      f.history_max_bytes = static_cast<std::uint64_t>(n) * 1024 * 1024;
    }
  }
  // Ends the list with null as argv does, so the argument count is rest->size() - 1.
  rest->push_back(nullptr);
  *out = std::move(f);
  return true;
}

std::vector<FlagHelp> ReplayFlagHelp() {
  return {{"--replay FILE", "play back a round of a hand history file"},
          {"--round N", "with --replay: the round (1 the first; default the last)"},
          {"--replay-code CODE", "play back the round of a replay code"},
          {"--history-max-mb N", "bound of the hand history (default 50)"},
          {"--history-dir DIR", "where the hand history is kept (default: XDG data dir)"}};
}
