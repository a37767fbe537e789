#pragma once
// Wire records of the room server protocol and of the room <-> table view channel.
//
// Every record is read and written field by field in little-endian at the offsets of
// its layout; nothing is cast onto a buffer. Read() checks the size first and returns
// false (leaving the record as it was) for a payload that is too short or, where the
// layout is exact, of the wrong size. Texts are GB2312; every text handed out is
// bounded by its field or by the payload and NUL-terminated.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Classes/net/PacketHelper.h"
#include "Classes/room/UserData.h"

using ByteSpan = std::span<const std::uint8_t>;

// Main commands of the room protocol.
inline constexpr std::uint16_t MDM_GR_LOGON = 1;
inline constexpr std::uint16_t MDM_GR_USER = 2;
inline constexpr std::uint16_t MDM_GR_INFO = 3;
inline constexpr std::uint16_t MDM_GR_STATUS = 4;
inline constexpr std::uint16_t MDM_GR_MATCH = 7;
inline constexpr std::uint16_t MDM_GR_HIDE = 8;
inline constexpr std::uint16_t MDM_GR_MATCH_REQUEST = 9;
inline constexpr std::uint16_t MDM_GR_SYSTEM = 10;
inline constexpr std::uint16_t MDM_GR_SERVER_INFO = 11;
inline constexpr std::uint16_t MDM_GF_GAME = 100;
inline constexpr std::uint16_t MDM_GF_FRAME = 101;
inline constexpr std::uint16_t MDM_GF_PRESENT = 102;

// Largest game payload passed through the room in either direction.
inline constexpr std::size_t MAX_GAME_PAYLOAD = 8176;

// Client version carried by the room logon.
inline constexpr std::uint32_t ROOM_CLIENT_VERSION = 0x0009000A;

// Main 1, sub 2: room logon request.
struct CMD_GR_RoomLogon {
  static constexpr std::size_t kSize = 52;
  std::uint32_t client_version = ROOM_CLIENT_VERSION;
  std::uint32_t user_id = 0;
  char server_password[33] = {};  // NUL-terminated
  std::uint16_t client_kind = 2;
  std::uint8_t logon_flag = 0;
  std::vector<std::uint8_t> Write() const;
};

// Main 1, sub 101: at least 8 bytes; the text runs from offset 8 to the payload's
// last byte, which is overwritten by a NUL.
struct CMD_GR_RoomLogonRefused {
  static constexpr std::size_t kMinSize = 8;
  std::string text;  // GB2312; empty for an 8-byte refusal
  [[nodiscard]] bool Read(ByteSpan payload);
};

// Main 3, sub 100.
struct CMD_GR_RoomConfig {
  static constexpr std::size_t kMinSize = 24;
  std::uint16_t table_count = 0;
  std::uint16_t room_genre = 0;
  std::uint8_t hide_users = 0;
  std::uint32_t heartbeat_interval_ms = 0;
  [[nodiscard]] bool Read(ByteSpan payload);
};

// Main 11, sub 100: a payload that is a whole number of 8-byte entries.
struct CMD_GR_KindOnline {
  static constexpr std::size_t kEntrySize = 8;
  struct Entry {
    std::uint16_t kind_id = 0;
    std::uint32_t online_count = 0;
  };
  std::vector<Entry> entries;
  [[nodiscard]] bool Read(ByteSpan payload);
};

inline constexpr std::uint16_t SMT_SHOW_TEXT = 0x0002;
inline constexpr std::uint16_t SMT_CLOSE_ROOM = 0x1000;
inline constexpr std::uint16_t SMT_CLOSE_ROOM_ALT = 0x4000;

// Main 10, sub 100 (more than 8 bytes) and frame sub 300.
struct CMD_GR_SystemNotice {
  static constexpr std::size_t kMinSize = 9;
  static constexpr std::size_t kTextOffset = 4;
  std::uint16_t notice_type = 0;
  std::uint16_t text_length = 0;
  // The declared text, bounded by the payload, up to its first NUL.
  std::string text;
  // `cut_last` puts a NUL over the last byte of the declared text (the frame form);
  // `min_size` is the record's minimum (9 for main 10; 4 in the frame form).
  [[nodiscard]] bool Read(ByteSpan payload, bool cut_last = false, std::size_t min_size = kMinSize);
};

// Main 8, sub 502: exactly 4 bytes.
struct CMD_GR_HiddenRoomNotice {
  static constexpr std::size_t kSize = 4;
  std::uint32_t value = 0;
  [[nodiscard]] bool Read(ByteSpan payload);
};

// One extension block behind a fixed record; `data` points into the payload.
struct UserRecordBlock {
  std::uint16_t type = 0;
  ByteSpan data;
};

// Main 2, sub 100: a 148-byte fixed part followed by extension blocks. The same
// layout carries a table user to the table view (WriteTableUserRecord).
struct CMD_GR_UserEnter {
  static constexpr std::size_t kFixedSize = 148;
  std::uint16_t info_word = 0;
  std::uint32_t user_id = 0;
  std::uint32_t game_id = 0;
  std::uint32_t user_value_b = 0;
  std::uint32_t user_right = 0;
  std::uint32_t charm = 0;
  std::uint32_t user_value_c = 0;
  std::uint8_t gender = 0;
  std::uint8_t member_order = 0;
  std::uint8_t master_order = 0;
  std::uint16_t table_id = INVALID_TABLE;
  std::uint16_t chair_id = INVALID_CHAIR;
  std::uint8_t user_status = 0;
  std::uint32_t score = 0;
  std::uint32_t score_extra = 0;
  std::uint32_t bank_deposit = 0;
  std::uint32_t score_values[5] = {};
  std::uint32_t lottery_tickets = 0;
  std::uint32_t user_value_a = 0;
  // Blocks in payload order, walked until the first one that does not fit.
  std::vector<UserRecordBlock> blocks;
  [[nodiscard]] bool Read(ByteSpan payload);
};

// Copies a text block into a 32-byte user text field when it is at most 32 bytes
// (its last byte is then forced to NUL); false and the field untouched otherwise.
bool CopyUserText(char (&field)[32], ByteSpan block);

// The table-user record (channel user/1) of a user: the fixed part with bytes 80-147
// zero, then blocks 3 nickname, 304 (one zero byte), 9 text_9, 301 text_301.
std::vector<std::uint8_t> WriteTableUserRecord(const tagUserData& user);
// Rebuilds a user from a table-user record (more than 147 bytes): every fixed field,
// blocks 3 and 9; everything else cleared.
[[nodiscard]] bool ReadTableUserRecord(ByteSpan record, tagUserData& user);

// Main 2, sub 102: at least 48 bytes.
struct CMD_GR_UserScoreUpdate {
  static constexpr std::size_t kMinSize = 48;
  static constexpr std::size_t kScoreOffset = 12;
  std::uint32_t charm = 0;
  std::uint32_t user_id = 0;
  tagUserScore score;
  [[nodiscard]] bool Read(ByteSpan payload);
};

// Main 2, sub 104: exactly 8 bytes.
struct CMD_GR_UserRightUpdate {
  static constexpr std::size_t kSize = 8;
  std::uint32_t user_id = 0;
  std::uint32_t user_right = 0;
  [[nodiscard]] bool Read(ByteSpan payload);
};

// Main 2, sub 105: exactly 8 bytes.
struct CMD_GR_MemberOrderUpdate {
  static constexpr std::size_t kSize = 8;
  std::uint32_t user_id = 0;
  std::uint8_t member_order = 0;
  [[nodiscard]] bool Read(ByteSpan payload);
};

// Main 2, sub 1: 5 + n bytes; the password is cut to 32 bytes and sent without a NUL.
struct CMD_GR_SeatRequest {
  static constexpr std::size_t kFixedSize = 5;
  static constexpr std::size_t kMaxPassword = 32;
  std::uint16_t table_id = INVALID_TABLE;
  std::uint16_t chair_id = INVALID_CHAIR;
  std::string table_password;
  std::vector<std::uint8_t> Write() const;
};

// Main 2, sub 101: at least 12 bytes.
struct CMD_GR_UserStatusUpdate {
  static constexpr std::size_t kMinSize = 12;
  std::uint32_t user_id = 0;
  std::uint16_t table_id = INVALID_TABLE;
  std::uint16_t chair_id = INVALID_CHAIR;
  std::uint8_t user_status = 0;
  [[nodiscard]] bool Read(ByteSpan payload);
};

// Main 2, sub 103 (seat refused), and any other whole-payload text: up to the first
// NUL or the end of the payload.
std::string ReadPayloadText(ByteSpan payload);

// Main 4, sub 100: table_count at 0; table i's flag at 5 + 16 * i. Only entries the
// payload holds, and only tables below `max_tables`, are reported.
struct CMD_GR_TableStatusList {
  static constexpr std::size_t kMinSize = 2;
  static constexpr std::size_t kEntryStride = 16;
  static constexpr std::size_t kFlagOffset = 5;
  std::uint16_t table_count = 0;
  std::vector<std::uint8_t> flags;
  [[nodiscard]] bool Read(ByteSpan payload, std::size_t max_tables);
};

// Main 4, sub 101: at least 16 bytes.
struct CMD_GR_TableStatusUpdate {
  static constexpr std::size_t kMinSize = 16;
  std::uint16_t table_id = INVALID_TABLE;
  std::uint8_t play_flag = 0;
  [[nodiscard]] bool Read(ByteSpan payload);
};

// Channel config/1: 88 bytes, all zero before filling.
struct BridgeGameInfo {
  static constexpr std::size_t kSize = 88;
  std::uint32_t user_id = 0;
  std::uint16_t table_id = INVALID_TABLE;
  std::uint16_t chair_id = INVALID_CHAIR;
  std::uint16_t kind_id = 0;
  std::uint16_t server_id = 0;
  std::uint16_t room_genre = 0;
  std::uint16_t chairs_per_table = CHAIRS_PER_TABLE;
  std::uint8_t hide_users = 0;
  char reserved_text_a[32] = {};
  char reserved_text_b[32] = {};
  std::vector<std::uint8_t> Write() const;
  [[nodiscard]] bool Read(ByteSpan record);
};

// Channel user/2: 8 bytes.
struct BridgeUserStatus {
  static constexpr std::size_t kSize = 8;
  std::uint32_t user_id = 0;
  std::uint8_t user_status = 0;
  std::vector<std::uint8_t> Write() const;
  [[nodiscard]] bool Read(ByteSpan record);
};

// Channel user/3: 44 bytes.
struct BridgeUserScore {
  static constexpr std::size_t kSize = 44;
  std::uint32_t charm = 0;
  std::uint32_t user_id = 0;
  tagUserScore score;
  std::vector<std::uint8_t> Write() const;
  [[nodiscard]] bool Read(ByteSpan record);
};

// Channel control/3: 4 bytes.
struct BridgeJoinTable {
  static constexpr std::size_t kSize = 4;
  std::uint16_t table_id = INVALID_TABLE;
  std::uint16_t chair_id = INVALID_CHAIR;
  std::vector<std::uint8_t> Write() const;
  [[nodiscard]] bool Read(ByteSpan record);
};

// Writes/reads a tagUserScore as its nine little-endian words (36 bytes).
inline constexpr std::size_t USER_SCORE_SIZE = 36;
void WriteUserScore(const tagUserScore& score, std::uint8_t* out);
tagUserScore ReadUserScore(const std::uint8_t* in);
