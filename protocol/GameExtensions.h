#pragma once
// Game messages (main 100) that our server and client add beside the platform's own.
//
// This is the one table of them: every sub below is ours, and each avoids the subs the
// platform uses or reserves (2-11, 41-65, 200, and the ignored 3, 4, 5, 7, 44, 61-64). A
// client that does not know them ignores them; a server that does not send them leaves our
// client working as before. Each record is read and written field by field, little-endian,
// at the offsets given, with an exact size; chairs and counts are range-checked by the reader.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/ByteIo.h"

namespace mjext {

inline constexpr std::size_t kChairs = 4;
inline constexpr std::size_t kSeedBytes = 32;
using Seed = std::array<std::uint8_t, kSeedBytes>;

// ---- sub commands ----------------------------------------------------------------------
// Server -> client.
inline constexpr std::uint16_t SUB_S_SHUFFLE_COMMIT = 120;  // before the deal
inline constexpr std::uint16_t SUB_S_SHUFFLE_REVEAL = 122;  // after the round's end
inline constexpr std::uint16_t SUB_S_SEAT_LINK = 123;       // a player dropped or is back
inline constexpr std::uint16_t SUB_S_AWAY_SUMMARY = 124;    // what was played for you
// Client -> server.
inline constexpr std::uint16_t SUB_C_SHUFFLE_VALUE = 121;  // answer to the commitment

inline constexpr std::uint16_t kAllSubs[] = {SUB_S_SHUFFLE_COMMIT, SUB_C_SHUFFLE_VALUE,
                                             SUB_S_SHUFFLE_REVEAL, SUB_S_SEAT_LINK,
                                             SUB_S_AWAY_SUMMARY};

// Sub 120: 0 commitment [32] (the hash of the server's seed for this round).
struct ShuffleCommit {
  static constexpr std::size_t kSize = 32;
  Seed commitment = {};

  bool Read(std::span<const std::uint8_t> p) {
    if (p.size() != kSize) return false;
    std::copy(p.begin(), p.end(), commitment.begin());
    return true;
  }
  std::vector<std::uint8_t> Write() const {
    return std::vector<std::uint8_t>(commitment.begin(), commitment.end());
  }
};

// Sub 121: 0 the chair's own random value [32].
struct ShuffleValue {
  static constexpr std::size_t kSize = 32;
  Seed value = {};

  bool Read(std::span<const std::uint8_t> p) {
    if (p.size() != kSize) return false;
    std::copy(p.begin(), p.end(), value.begin());
    return true;
  }
  std::vector<std::uint8_t> Write() const {
    return std::vector<std::uint8_t>(value.begin(), value.end());
  }
};

// Sub 122: 0 server seed [32], 32 every chair's value [4][32] (by chair).
struct ShuffleReveal {
  static constexpr std::size_t kSize = kSeedBytes * (1 + kChairs);
  Seed server_seed = {};
  std::array<Seed, kChairs> values = {};

  bool Read(std::span<const std::uint8_t> p) {
    if (p.size() != kSize) return false;
    std::copy_n(p.begin(), kSeedBytes, server_seed.begin());
    for (std::size_t c = 0; c < kChairs; ++c)
      std::copy_n(p.begin() + kSeedBytes * (1 + c), kSeedBytes, values[c].begin());
    return true;
  }
  std::vector<std::uint8_t> Write() const {
    std::vector<std::uint8_t> out(server_seed.begin(), server_seed.end());
    for (const Seed& v : values) out.insert(out.end(), v.begin(), v.end());
    return out;
  }
};

// Sub 123: 0 chair, 1 state (1 dropped, 0 back), 2 reserved [2], 4 seconds the seat is kept.
struct SeatLink {
  static constexpr std::size_t kSize = 8;
  static constexpr std::uint8_t kBack = 0;
  static constexpr std::uint8_t kDropped = 1;
  std::uint8_t chair = 0;
  std::uint8_t state = kBack;
  std::uint32_t seconds_kept = 0;

  bool Read(std::span<const std::uint8_t> p) {
    if (p.size() != kSize) return false;
    ByteReader r(p);
    chair = r.U8(0);
    state = r.U8(1);
    seconds_kept = r.U32(4);
    return chair < kChairs && (state == kBack || state == kDropped);
  }
  std::vector<std::uint8_t> Write() const {
    ByteWriter w(kSize);
    w.U8(0, chair).U8(1, state).U32(4, seconds_kept);
    return w.Take();
  }
};

// Sub 124: 0 count (+3), 4 entries [24] of 8 bytes: 0 kind, 1 tile, 2 reserved [2],
// 4 action bits (for a claim). Entries past the count are zero.
struct AwaySummary {
  static constexpr std::size_t kMaxEntries = 24;
  static constexpr std::size_t kEntrySize = 8;
  static constexpr std::size_t kSize = 4 + kMaxEntries * kEntrySize;
  enum Kind : std::uint8_t { kDiscard = 1, kClaim = 2, kPass = 3 };
  struct Entry {
    std::uint8_t kind = kDiscard;
    std::uint8_t tile = 0;
    std::uint32_t action = 0;
  };
  std::vector<Entry> entries;

  bool Read(std::span<const std::uint8_t> p) {
    if (p.size() != kSize) return false;
    ByteReader r(p);
    const std::size_t count = r.U8(0);
    if (count > kMaxEntries) return false;
    entries.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = 4 + i * kEntrySize;
      Entry e;
      e.kind = r.U8(at);
      e.tile = r.U8(at + 1);
      e.action = r.U32(at + 4);
      if (e.kind < kDiscard || e.kind > kPass) return false;
      entries.push_back(e);
    }
    return true;
  }
  // Keeps the last kMaxEntries when there are more.
  std::vector<std::uint8_t> Write() const {
    ByteWriter w(kSize);
    const std::size_t skip = entries.size() > kMaxEntries ? entries.size() - kMaxEntries : 0;
    const std::size_t count = entries.size() - skip;
    w.U8(0, static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
      const Entry& e = entries[skip + i];
      const std::size_t at = 4 + i * kEntrySize;
      w.U8(at, e.kind).U8(at + 1, e.tile).U32(at + 4, e.action);
    }
    return w.Take();
  }
};

}  // namespace mjext
