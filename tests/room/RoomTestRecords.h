/*
 * Builds the payloads that the room tests deliver as if a server had sent them. The main and sub
 * numbers are not part of a payload; a test passes them along with it. The fixed-size records
 * start zero-filled and get their fields at fixed offsets, so bytes that are not written stay
 * zero. Variable parts such as the nickname blocks and the notice text are appended after the
 * fixed part, so that part must have its full size first.
 */
#pragma once
// Server-side records for the room tests, written byte by byte at the layouts' offsets
// (independently of the client's codecs, so a wrong offset there is caught here).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/Bytes.h"

namespace roomtest {

using mjtest::AppendBlock;
using mjtest::Bytes;
using mjtest::Get16;
using mjtest::Get32;
using mjtest::Put16;
using mjtest::Put32;

// Passing false for nul gives a text without its terminator, for tests of the read limit.
inline Bytes Text(const std::string& s, bool nul = true) {
  Bytes b(s.begin(), s.end());
  if (nul) b.push_back(0);
  return b;
}

// Main 3, sub 100.
inline Bytes RoomConfig(std::uint16_t table_count, std::uint16_t genre, std::uint8_t hide,
                        std::uint32_t heartbeat_ms) {
  Bytes b(24, 0);
  Put16(b, 2, table_count);
  Put16(b, 12, genre);
  b[14] = hide;
  Put32(b, 16, heartbeat_ms);
  return b;
}

// The defaults describe a user who is in the room but not seated: table and chair 0xFFFF, status
// 1.
struct UserFields {
  std::uint32_t user_id = 0;
  std::uint32_t game_id = 0;
  std::uint16_t table = 0xFFFF;
  std::uint16_t chair = 0xFFFF;
  std::uint8_t status = 1;
  std::uint8_t gender = 1;
  std::uint8_t master_order = 0;
  std::uint32_t charm = 0;
  std::uint32_t score = 0;
  std::uint32_t right = 0;
  std::string nickname = "nick";
};

// Main 2, sub 100: 148 bytes and the nickname (3), 301 and 9 blocks.
inline Bytes UserEnter(const UserFields& u) {
  Bytes b(148, 0);
  Put16(b, 0, 0x55);
  Put32(b, 4, u.user_id);
  Put32(b, 8, u.game_id);
  Put32(b, 12, 0xB);
  Put32(b, 16, u.right);
  Put32(b, 20, u.charm);
  Put32(b, 24, 0xC);
  b[28] = u.gender;
  b[29] = 1;
  b[30] = u.master_order;
  Put16(b, 32, u.table);
  Put16(b, 34, u.chair);
  b[36] = u.status;
  Put32(b, 40, u.score);
  Put32(b, 44, 44);
  Put32(b, 48, 48);
  // Many filler words equal their own offset, so a value read from the wrong place is
  // recognisable. These five hold 52 to 56, so the last one, at offset 68, reads as 56.
  for (int i = 0; i < 5; ++i) Put32(b, 52 + 4 * i, 52 + i);
  Put32(b, 72, 72);
  Put32(b, 76, 76);
  AppendBlock(b, 3, u.nickname + std::string(1, '\0'));
  AppendBlock(b, 301, std::string("t301") + std::string(1, '\0'));
  AppendBlock(b, 9, std::string("t9") + std::string(1, '\0'));
  return b;
}

// Main 2, sub 101.
inline Bytes UserStatus(std::uint32_t user_id, std::uint16_t table, std::uint16_t chair,
                        std::uint8_t status) {
  Bytes b(12, 0);
  Put32(b, 0, user_id);
  Put16(b, 4, table);
  Put16(b, 6, chair);
  b[8] = status;
  return b;
}

// Main 2, sub 102: charm, 4 unused bytes, user id, nine score words.
inline Bytes UserScore(std::uint32_t user_id, std::uint32_t charm, std::uint32_t score,
                       std::uint32_t bank, std::uint32_t tickets, std::uint32_t fifth_value) {
  Bytes b(48, 0);
  Put32(b, 0, charm);
  // The unused word is all ones, so a reader that takes it for a field gets a conspicuous value.
  Put32(b, 4, 0xFFFFFFFF);
  Put32(b, 8, user_id);
  Put32(b, 12, score);
  Put32(b, 16, 0x16);
  Put32(b, 20, bank);
  for (int i = 0; i < 5; ++i) Put32(b, 24 + 4 * i, 24 + i);
  // The loop above also wrote offset 40 (24 + 4 * 4), so the fifth value has to be stored after
  // it.
  Put32(b, 40, fifth_value);
  Put32(b, 44, tickets);
  return b;
}

// Main 10, sub 100 (and frame 300): type, length, text.
inline Bytes SystemNotice(std::uint16_t type, const std::string& text) {
  Bytes b(4, 0);
  Put16(b, 0, type);
  // The length includes the terminator: "abcdef" is sent as 7.
  Put16(b, 2, static_cast<std::uint16_t>(text.size() + 1));
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  return b;
}

// Main 4, sub 100.
inline Bytes TableList(const std::vector<std::uint8_t>& flags) {
  Bytes b(2 + 16 * flags.size(), 0);
  Put16(b, 0, static_cast<std::uint16_t>(flags.size()));
  // Entries of 16 bytes follow the 2-byte count, each with its flag at byte 3. Table 0 has it at 5
  // and table 1 at 21.
  for (std::size_t i = 0; i < flags.size(); ++i) b[5 + 16 * i] = flags[i];
  return b;
}

// Main 4, sub 101.
inline Bytes TableStatus(std::uint16_t table, std::uint8_t flag) {
  Bytes b(16, 0);
  Put16(b, 0, table);
  b[3] = flag;
  return b;
}

}  // namespace roomtest
