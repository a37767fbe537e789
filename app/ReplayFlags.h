#pragma once
// The client's flags for the hand history and the replay viewer. They are taken out of the
// arguments before the common ones are parsed.
#include <cstdint>
#include <string>
#include <vector>

#include "Classes/shell/ClientOptions.h"

struct ReplayFlags {
  std::string replay_file;  // --replay FILE
  int round = 0;            // --round N (1-based; 0: the file's last round)
  std::string replay_code;  // --replay-code CODE
  std::uint64_t history_max_bytes = 50ull * 1024 * 1024;  // --history-max-mb N
  std::string history_dir;                                // --history-dir DIR
};

// Takes the flags above out of argv (the rest stays, in order, in `rest`, program first).
// False with a message for a flag without its value or a bad number.
bool TakeReplayFlags(int argc, char** argv, ReplayFlags* out, std::vector<char*>* rest,
                     std::string* error);
// Their lines of --help.
std::vector<FlagHelp> ReplayFlagHelp();
