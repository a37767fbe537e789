/*
 * Builders of raw payloads for feeding the table's record handlers in tests. A builder returns a
 * buffer of the record's full length with its fields placed by index or through the Put helpers,
 * and PutMeld is shared by the two records that carry melds. Lists are cut to the room the record
 * has, while count bytes are stored as given, so a test can state a count the record cannot hold.
 */
#pragma once
// Game records (main 100) built byte by byte, little-endian at the offsets the server uses,
// and read back from what the table sends. Written apart from the client's own records, so
// a wrong offset on either side shows.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/common/Bytes.h"

namespace tabletest {

using mjtest::Bytes;

// ---- game records, little-endian at the offsets the server uses --------------------------

using mjtest::Get32;
using mjtest::Put32;
using mjtest::Put64;
inline Bytes Clock(std::uint8_t type, std::uint8_t seconds, std::uint8_t chair) {
  return {type, seconds, chair};
}
inline Bytes Wall(std::uint8_t begin, std::uint8_t end) {
  return {begin, end};
}
inline Bytes OpenMah(std::uint8_t place, std::uint8_t tile) {
  return {place, tile};
}
// Four counts, then 14 tile places from byte 4, with 255 where no tile is given. The counts are
// not checked against the tiles.
inline Bytes Hand(std::array<std::uint8_t, 4> counts, const std::vector<std::uint8_t>& own) {
  Bytes b(18, 255);
  for (int i = 0; i < 4; ++i) b[i] = counts[i];
  for (std::size_t i = 0; i < own.size() && i < 14; ++i) b[4 + i] = own[i];
  return b;
}
// A kong_count of -1 takes the number of tiles; another value goes to byte 12 as it is, so {0x31}
// with 5 claims five tiles while one is written.
inline Bytes ActionPower(bool may_discard, std::uint32_t actions,
                         const std::vector<std::uint8_t>& kong_tiles = {}, int kong_count = -1) {
  Bytes b(16, 0);
  b[0] = may_discard ? 1 : 0;
  Put32(b, 4, actions);
  for (std::size_t i = 0; i < kong_tiles.size() && i < 4; ++i) b[8 + i] = kong_tiles[i];
  b[12] = static_cast<std::uint8_t>(kong_count >= 0 ? kong_count : kong_tiles.size());
  return b;
}
inline Bytes PlayingMah(std::uint8_t chair, std::uint8_t tile) {
  return {chair, tile};
}
inline Bytes ActionType(std::uint8_t chair, std::uint32_t action) {
  Bytes b(8, 0);
  b[0] = chair;
  Put32(b, 4, action);
  return b;
}
// A meld takes 12 bytes: type, count at +4, tiles at +5 to +8. At most four tiles may be passed,
// since the first loop has no bound.
inline void PutMeld(Bytes& b, std::size_t off, std::uint32_t type,
                    std::initializer_list<std::uint8_t> tiles) {
  Put32(b, off, type);
  b[off + 4] = static_cast<std::uint8_t>(tiles.size());
  std::size_t i = 0;
  for (std::uint8_t t : tiles) b[off + 5 + i++] = t;
  for (; i < 4; ++i) b[off + 5 + i] = 255;
}
// Melds of one chair (the others empty).
inline Bytes Combo(int chair, std::uint8_t count, std::uint32_t type,
                   std::initializer_list<std::uint8_t> tiles) {
  // 48 bytes a chair, counts from 192: chair 1 with two melds fills bytes 48 and 60 onwards and
  // sets byte 193.
  Bytes b(196, 0);
  for (std::uint8_t j = 0; j < count && j < 4; ++j) PutMeld(b, chair * 48 + j * 12, type, tiles);
  b[192 + chair] = count;
  return b;
}
inline Bytes Discards(std::array<std::uint8_t, 4> counts, std::uint8_t tile = 0x11) {
  // 54 places a chair make 216 bytes; the next 216 are zeroed and the counts follow at 432.
  Bytes b(436, 255);
  std::memset(b.data() + 216, 0, 216);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < counts[c] && i < 54; ++i) b[c * 54 + i] = tile;
  for (int c = 0; c < 4; ++c) b[432 + c] = counts[c];
  return b;
}
struct End {
  std::int64_t scores[4] = {};
  std::vector<std::uint8_t> hand;
  std::uint8_t meld_count = 0;
  std::int32_t column_a[4] = {};
  std::int32_t column_b[4] = {};
  int hand_count = -1;  // default: hand.size()
};
inline Bytes GameEnd(const End& e) {
  Bytes b(168, 0);
  for (int c = 0; c < 4; ++c) Put64(b, c * 8, static_cast<std::uint64_t>(e.scores[c]));
  for (int i = 0; i < 14; ++i) b[48 + i] = i < static_cast<int>(e.hand.size()) ? e.hand[i] : 255;
  b[62] = static_cast<std::uint8_t>(e.hand_count >= 0 ? e.hand_count : e.hand.size());
  for (int j = 0; j < e.meld_count && j < 4; ++j) PutMeld(b, 64 + 12 * j, 4, {0x31, 0x31, 0x31});
  b[112] = e.meld_count;
  for (int c = 0; c < 4; ++c) {
    Put32(b, 116 + 4 * c, static_cast<std::uint32_t>(e.column_a[c]));
    Put32(b, 132 + 4 * c, static_cast<std::uint32_t>(e.column_b[c]));
  }
  return b;
}
inline Bytes ChatMsg(std::uint32_t kind, std::uint32_t index, std::uint32_t chair,
                     const std::string& text = {}) {
  Bytes b(76, 0);
  Put32(b, 0, kind);
  Put32(b, 4, index);
  Put32(b, 8, chair);
  // A text of 64 bytes or more fills the field and leaves no terminating zero.
  std::memcpy(b.data() + 12, text.data(), std::min<std::size_t>(text.size(), 64));
  return b;
}
inline Bytes GiftTime(std::uint32_t user_id, std::int32_t seconds) {
  Bytes b(8, 0);
  Put32(b, 0, user_id);
  Put32(b, 4, static_cast<std::uint32_t>(seconds));
  return b;
}
inline Bytes Int32(std::int32_t v) {
  Bytes b(4, 0);
  Put32(b, 0, static_cast<std::uint32_t>(v));
  return b;
}

}  // namespace tabletest
