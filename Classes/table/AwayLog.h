#pragma once
// AwayLog: what was played for the player without the player's hand on it: each discard,
// claim and pass made by trusteeship or a time-out, as this client saw it go out, and what a
// server reports it played while the link was down. Screen-less; AwayList shows it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/GameExtensions.h"

// The tile's name as the voices say it ("三万", "红中"); "" for a byte that is no tile kind.
std::string TileName(std::uint8_t tile);

class AwayLog {
 public:
  enum class Kind : std::uint8_t { kDiscard, kClaim, kPass };
  struct Entry {
    Kind kind = Kind::kDiscard;
    std::uint8_t tile = 0;
    std::uint32_t action = 0;  // the claim's action bit
    bool from_server = false;
  };
  // At most this many of each side are kept (the latest).
  static constexpr std::size_t kMaxEntries = mjext::AwaySummary::kMaxEntries;

  // A record the client sent on its own (sub 51 discard, sub 52 claim or pass); other subs
  // and short records are not noted. `offered_tile` names what a pass let go by.
  void NoteSent(std::uint16_t sub, std::span<const std::uint8_t> bytes, std::uint8_t offered_tile);
  // The server's summary (sub 124); false, nothing kept, for a record that does not read.
  bool NoteSummary(std::span<const std::uint8_t> bytes);
  void Clear() { entries_.clear(); }
  bool Empty() const { return entries_.empty(); }
  const std::vector<Entry>& Entries() const { return entries_; }

  // One line per entry: "打出 三万", "碰 五条", "过 三万", "补牌 七筒".
  static std::string Line(const Entry& e);

 private:
  void Add(const Entry& e);
  std::vector<Entry> entries_;
};
