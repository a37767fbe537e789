#pragma once
// Replay codes: a round as a short text to share, "MJ1" followed by base64url (no padding)
// of the zlib-compressed compact record below; at most kMaxCodeChars characters.
//
// The compact record (all integers little-endian):
//   0  version (1)
//   1  own chair (0..3)
//   2  flags: bit 0 the seeds follow
//   3  [flags bit 0] server seed [32], then every chair's value [4][32]
//   .. the round's messages in order, each: sub (1 byte), then exactly that sub's record
//      size of bytes. The messages that carry one action are kept as they are (the start, banker,
//      base score, wall ends, a discard as chair and tile, a claim as chair and action bits, a
//      shown wall tile, the replacement tiles); the board records (hand, melds, shown hands,
//      offers, discards, the end record) are predicted (the previous record of the sub; for the
//      discards, with the last discard added and marked) and stored as one byte, 0 when the
//      prediction holds, else 1 and the record XOR the prediction, so that the compressor sees
//      mostly zeros.
// Chat, tasks, gifts, the clock and our own extension messages are left out: a code carries
// no words of anybody and no names, and the viewer runs no clock.
#include <cstddef>
#include <optional>
#include <string>

#include "Classes/table/ReplayRound.h"

inline constexpr std::size_t kMaxCodeChars = 2000;

enum class ReplayCodeError {
  kNone,
  kTooLong,    // the round needs more than kMaxCodeChars characters (encode)
  kEmpty,      // nothing to encode or decode
  kNotACode,   // no "MJ1" prefix, a character outside base64url, longer than a code
  kDamaged,    // does not inflate, or inflates to more than a round can be
  kBadRecord,  // inflates, but is not a round: unknown version, sub, chair, size
};
// The player's text for an error.
const char* ReplayCodeErrorText(ReplayCodeError e);

// The code of a round, or the error (kTooLong, kEmpty).
ReplayCodeError EncodeReplayCode(const ReplayRound& round, std::string* code);
// The round of a code; names are left empty and times are the messages' order.
ReplayCodeError DecodeReplayCode(const std::string& code, ReplayRound* round);
