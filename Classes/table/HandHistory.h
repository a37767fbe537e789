#pragma once
// HandHistory: every round the player plays, kept on disk as JSON Lines (one file a day)
// for looking back and for the replay viewer.
//
//   recording  the room's tap: a round opens at the shuffle commitment (sub 120) or the
//              game start (sub 41) and is written, whole, as one line when its game end
//              (sub 2) arrives; a reveal of the seeds (sub 122) after the end is written as
//              a line of its own naming the round.
//   files      <dir>/YYYY-MM-DD.jsonl (local date), append-only, each line fsync'd, so a
//              crash loses at most the round in play; a torn last line is skipped on read
//              and ended before the next append. Oldest files (and then oldest lines of the
//              newest file) are dropped to keep the directory under its byte bound.
//   reading    ReadHistoryFile: the rounds of one file with their reveals joined in.
//
// The format is in the README ("Hand history"). It keeps other players' chat lines too:
// they are game messages of the round.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Classes/room/GameMessageTap.h"
#include "protocol/GameExtensions.h"

// One message of a round, in order.
struct HistoryEvent {
  std::int64_t t_ms = 0;  // since the round opened
  bool sent = false;      // client -> server
  std::uint16_t main = 0, sub = 0;
  std::vector<std::uint8_t> bytes;
};

struct HistoryRound {
  std::string id;                    // unique within the directory: start time and a counter
  std::int64_t start_ms = 0;         // Unix time in ms
  int own_chair = -1;                // 0..3, -1 unknown
  std::array<std::string, 4> names;  // UTF-8, by chair; empty for an empty chair
  bool complete = false;             // its game end was seen
  std::vector<HistoryEvent> events;
  std::optional<mjext::ShuffleReveal> reveal;  // the seeds, when the server revealed them
};

// One JSON line of a round (no newline) and back. FromJson refuses (false) anything that is
// not a round of this format, with every chair, sub and size checked.
std::string RoundToJson(const HistoryRound& round);
bool RoundFromJson(const std::string& line, HistoryRound* round, std::string* error);

struct HistoryFile {
  std::vector<HistoryRound> rounds;  // in file order
  int skipped_lines = 0;             // torn or foreign lines
};
// False (with the reason) only when the file cannot be read at all.
bool ReadHistoryFile(const std::string& path, HistoryFile* out, std::string* error);

class HandHistory : public IGameMessageTap {
 public:
  static constexpr std::uint64_t kDefaultMaxBytes = 50ull * 1024 * 1024;

  // `dir` is created when missing; `max_bytes` bounds every *.jsonl file in it together.
  HandHistory(std::string dir, std::uint64_t max_bytes = kDefaultMaxBytes);

  // $XDG_DATA_HOME/mahjong/history, or ~/.local/share/mahjong/history.
  static std::string DefaultDirectory();

  // The room's tap: times from the system clock, names and chair from the room.
  void OnTableMessage(const CRoomSession& room, bool sent, std::uint16_t main, std::uint16_t sub,
                      std::span<const std::uint8_t> payload) override;

  // The same with everything given (tests, and the tap above). `people` fills the names and
  // the own chair of a round that opens with this message.
  struct People {
    int own_chair = -1;
    std::array<std::string, 4> names;
  };
  void Record(bool sent, std::uint16_t main, std::uint16_t sub,
              std::span<const std::uint8_t> payload, std::int64_t now_ms, const People& people);

  // The round written last (with its reveal once that came), or null.
  const HistoryRound* LastRound() const { return last_ ? &*last_ : nullptr; }
  const std::string& Directory() const { return dir_; }
  // The file rounds starting at `unix_ms` go to.
  std::string FileFor(std::int64_t unix_ms) const;
  // False after a write failed (logged once; recording goes on in memory).
  bool Healthy() const { return healthy_; }


 private:
  void Open(std::int64_t now_ms, const People& people);
  void Close();
  void Append(const std::string& path, const std::string& line);
  void KeepWithinBound();

  std::string dir_;
  std::uint64_t max_bytes_;
  std::optional<HistoryRound> open_;
  std::optional<HistoryRound> last_;
  std::string last_path_;
  int counter_ = 0;
  bool healthy_ = true;
};
