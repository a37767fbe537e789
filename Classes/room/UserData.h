#pragma once
// The room's user record, shared by the room session and the table view.
#include <cstdint>

// Table and chair numbers are 16-bit; this value means "none" for both.
inline constexpr std::uint16_t INVALID_TABLE = 0xFFFF;
inline constexpr std::uint16_t INVALID_CHAIR = 0xFFFF;
// Chairs of a table (0..3).
inline constexpr std::uint16_t CHAIRS_PER_TABLE = 4;

// User status codes (tagUserData::user_status).
inline constexpr std::uint8_t STATUS_NONE = 0;     // left the room
inline constexpr std::uint8_t STATUS_FREE = 1;     // in the room, not at a table
inline constexpr std::uint8_t STATUS_SIT = 2;      // seated, not ready
inline constexpr std::uint8_t STATUS_READY = 3;    // seated and ready
inline constexpr std::uint8_t STATUS_LOOKON = 4;   // watching; never placed in a chair
inline constexpr std::uint8_t STATUS_PLAYING = 5;  // playing in a running game

// user_right bit: signed up for the match.
inline constexpr std::uint32_t USER_RIGHT_MATCH_SIGNED_UP = 0x10000000;

// Texts are GB2312 and always NUL-terminated within their field.
struct tagUserData {
  std::uint16_t info_word = 0;
  std::uint32_t user_value_a = 0;
  std::uint32_t user_id = 0;
  std::uint32_t user_value_b = 0;
  std::uint32_t game_id = 0;
  std::uint32_t user_right = 0;
  std::uint32_t charm = 0;
  std::uint32_t user_value_c = 0;
  char nickname[32] = {};
  char text_301[32] = {};
  char text_9[32] = {};
  std::uint8_t gender = 0;
  std::uint8_t member_order = 0;
  std::uint8_t master_order = 0;
  std::uint32_t bank_deposit = 0;
  std::uint32_t score_extra = 0;
  std::uint32_t score = 0;
  std::uint32_t score_values[5] = {};
  std::uint32_t lottery_tickets = 0;
  std::uint16_t table_id = INVALID_TABLE;
  std::uint16_t chair_id = INVALID_CHAIR;
  std::uint8_t user_status = STATUS_NONE;
};

// Nine 32-bit words, in this order on the wire.
struct tagUserScore {
  std::uint32_t score = 0;
  std::uint32_t score_extra = 0;
  std::uint32_t bank_deposit = 0;
  std::uint32_t score_values[5] = {};
  std::uint32_t lottery_tickets = 0;
};

struct tagUserStatus {
  std::uint16_t table_id = INVALID_TABLE;
  std::uint16_t chair_id = INVALID_CHAIR;
  std::uint8_t user_status = STATUS_NONE;
};
