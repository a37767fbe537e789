#pragma once
// Wire records of private tables (main 2, subs 7 and 308) and of matches (main 7, subs
// 408-410), read and written field by field at their offsets. Read() checks the size
// first and leaves the record as it was when it fails; every text handed out is bounded
// by its field (or the payload) and NUL-terminated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/room/RoomRecords.h"

inline constexpr std::uint16_t SUB_GR_CREATE_TABLE_REQUEST = 7;  // client -> server
inline constexpr std::uint16_t SUB_GR_CREATE_TABLE_INFO = 308;   // server -> client
inline constexpr std::uint16_t SUB_GR_MATCH_RANKING = 408;
inline constexpr std::uint16_t SUB_GR_MATCH_STATUS = 409;
inline constexpr std::uint16_t SUB_GR_MATCH_RESULT = 410;
inline constexpr std::uint16_t SUB_GR_MATCH_SIGNUP = 600;
inline constexpr std::uint16_t SUB_GR_MATCH_QUIT = 601;

// One private table: a row of the list (main 2, sub 308) and an entry of
// g_GlobalUnits.private_table_list. 48 bytes on the wire:
//   0 list_end, 1 has_password, 2 padding (2), 4 table_id, 8 shown_value_1,
//   12 shown_value_2, 16 table_name (32, GB2312).
struct CMD_GR_CreateTableInfo {
  static constexpr std::size_t kSize = 48;
  std::uint8_t list_end = 0;  // non-zero: the list is complete, nothing else is read
  std::uint8_t has_password = 0;
  std::uint32_t table_id = 0;  // shown as table_id + 1; the low 16 bits seat the player
  std::int32_t shown_value_1 = 0;
  std::int32_t shown_value_2 = 0;
  char table_name[32] = {};  // GB2312, always NUL-terminated inside the field

  // At least 48 bytes; an end-of-list record reads only list_end.
  [[nodiscard]] bool Read(ByteSpan payload);
};

// Client to server, main 2, sub 7, always 66 bytes:
//   0 request_kind (0 list, 1 create), 1 table_name (32), 33 table_password (33).
// Texts go as typed (UTF-8), cut at a character boundary so that a NUL always ends them.
struct CMD_GR_CreateTableRequest {
  static constexpr std::size_t kSize = 66;
  static constexpr std::size_t kNameField = 32;
  static constexpr std::size_t kPasswordField = 33;
  std::uint8_t request_kind = 0;
  std::string table_name;      // UTF-8
  std::string table_password;  // UTF-8; empty: no password
  std::vector<std::uint8_t> Write() const;
};

// Length of the longest prefix of at most max_bytes bytes that does not end inside a UTF-8
// sequence.
std::size_t Utf8Prefix(std::string_view text, std::size_t max_bytes);

// Main 7, sub 408, exactly 832 bytes: rank texts (16 bytes) at 0, 16, 32, 48, names
// (64 bytes) at 64, 128, 192, 256; bytes 320-831 are not read.
struct CMD_GR_MatchRanking {
  static constexpr std::size_t kSize = 832;
  std::string rank_text[4];  // GB2312, empty when the row has none
  std::string name_text[4];
  [[nodiscard]] bool Read(ByteSpan payload);
};

// Main 7, sub 409, exactly 8 bytes: match_status (uint16) at 6.
struct CMD_GR_MatchStatus {
  static constexpr std::size_t kSize = 8;
  std::uint16_t match_status = 0;
  [[nodiscard]] bool Read(ByteSpan payload);
};

// Main 7, sub 410: match_rank (uint32) at 0, then the GB2312 match name up to a NUL or
// the end of the payload. At least the 4 bytes of the rank.
struct CMD_GR_MatchResult {
  static constexpr std::size_t kMinSize = 4;
  static constexpr std::size_t kMaxName = 256;  // longer names are cut (never mid-character)
  std::uint32_t match_rank = 0;
  std::string match_name;  // GB2312
  [[nodiscard]] bool Read(ByteSpan payload);
};

// The status line of a match_status: 0 sign-up, 1 and 2 seating, 3 over; null (hidden)
// for anything else.
const char* MatchStatusText(std::uint16_t match_status);

// "恭喜您在 <name> 比赛中,获得第 <rank> 名!" with the name already in UTF-8.
std::string FormatMatchResult(const std::string& match_name_utf8, std::uint32_t match_rank);
