#pragma once
// Wire records of the game channel (main 100) and the table's frame records.
//
// Every record is read and written field by field in little-endian at the offsets given at
// it; nothing is cast onto a buffer. Read() takes a payload of exactly kSize bytes (the
// caller checks the size first, see ReadRecord) and only decodes: counts, places and chairs
// are range-checked by TableState before anything is indexed with them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Classes/table/TileModel.h"

using ByteSpan = std::span<const std::uint8_t>;

// ---- sub commands of main 100 --------------------------------------------------------
// Server -> table.
inline constexpr std::uint16_t SUB_S_GAME_END = 2;
inline constexpr std::uint16_t SUB_S_MESSAGE = 3;      // ignored
inline constexpr std::uint16_t SUB_S_REQ_KANPAI = 4;   // ignored
inline constexpr std::uint16_t SUB_S_RESP_KANPAI = 5;  // ignored
inline constexpr std::uint16_t SUB_S_GAME_CLOCK = 6;
inline constexpr std::uint16_t SUB_S_USER_OFF = 7;  // ignored
inline constexpr std::uint16_t SUB_S_GIFT_TIME = 10;
inline constexpr std::uint16_t SUB_S_GAME_START = 41;
inline constexpr std::uint16_t SUB_S_WALL_MAH = 42;
inline constexpr std::uint16_t SUB_S_HAND_MAH = 43;
inline constexpr std::uint16_t SUB_S_PLAYED_MAH = 44;  // ignored
inline constexpr std::uint16_t SUB_S_COMBO_MAH = 45;
inline constexpr std::uint16_t SUB_S_BANKER = 47;
inline constexpr std::uint16_t SUB_S_MING_MAH = 48;
inline constexpr std::uint16_t SUB_S_ACTION_TYPE = 49;
inline constexpr std::uint16_t SUB_S_ACTION_POWER = 50;
inline constexpr std::uint16_t SUB_S_PLAYING_MAH = 51;
inline constexpr std::uint16_t SUB_S_OPEN_MAH = 54;
inline constexpr std::uint16_t SUB_S_BACK_MAH = 55;
inline constexpr std::uint16_t SUB_S_BASE_POINT = 56;
inline constexpr std::uint16_t SUB_S_JIANG_QUAN = 57;
inline constexpr std::uint16_t SUB_S_NORMAL_JIANG_QUAN = 58;
inline constexpr std::uint16_t SUB_S_TRUSTEESHIP = 61;  // 61..64: ignored
inline constexpr std::uint16_t SUB_S_TRUSTEESHIP_HU = 62;
inline constexpr std::uint16_t SUB_S_TRUSTEESHIP_PLAY = 63;
inline constexpr std::uint16_t SUB_S_OFFLINE_NEW = 64;
inline constexpr std::uint16_t SUB_S_PLAYED_MAH2 = 65;
// Table -> server.
inline constexpr std::uint16_t SUB_C_REQUEST_GIFT = 11;
inline constexpr std::uint16_t SUB_C_PLAY_MAH = 51;
inline constexpr std::uint16_t SUB_C_ACTION = 52;
inline constexpr std::uint16_t SUB_C_TRUSTEE = 59;
// Both ways.
inline constexpr std::uint16_t SUB_GAME_MSG = 200;

// Frame (main 101) sub commands the table handles.
inline constexpr std::uint16_t SUB_GF_SCORE_CHOICE = 102;
inline constexpr std::uint16_t SUB_GF_SCORE_CHOICE_DONE = 103;

// How a payload met a record's size.
enum class RecordRead {
  kOk,         // decoded
  kWrongSize,  // not the record's size: nothing decoded
  kNoData,     // the right size but no payload: nothing to do
};

// Checks the exact size, then decodes.
template <class Record>
RecordRead ReadRecord(Record& record, const void* data, std::size_t size) {
  if (size != Record::kSize) return RecordRead::kWrongSize;
  if (data == nullptr) return RecordRead::kNoData;
  record.Read(ByteSpan(static_cast<const std::uint8_t*>(data), size));
  return RecordRead::kOk;
}

// ---- server -> table ------------------------------------------------------------------

// Sub 2: 0 scores int64[4], 32 extra bytes[3] (+1), 36 extra values int32[3], 48 hand[14],
// 62 hand count, 63 padding, 64 melds[4] (12 each), 112 meld count (+3), 116 column a
// int32[4], 132 column b int32[4], 148 reserved 20.
struct CMD_S_GameEnd {
  static constexpr std::size_t kSize = 168;
  std::int64_t scores[4] = {};
  std::uint8_t extra_bytes[3] = {};
  std::int32_t extra_values[3] = {};
  std::uint8_t hand_tiles[14] = {};
  std::uint8_t hand_count = 0;
  tagComboMahjong melds[4] = {};
  std::uint8_t meld_count = 0;
  std::int32_t column_a[4] = {};
  std::int32_t column_b[4] = {};
  void Read(ByteSpan p);
};

// Sub 6: 0 timer type, 1 seconds, 2 chair.
struct CMD_S_GameClock {
  static constexpr std::size_t kSize = 3;
  std::uint8_t timer_type = 0;
  std::uint8_t seconds = 0;
  std::uint8_t chair = 0;
  void Read(ByteSpan p);
};

// Sub 10: 0 user id, 4 seconds left.
struct CMD_S_GiftTime {
  static constexpr std::size_t kSize = 8;
  std::uint32_t user_id = 0;
  std::int32_t seconds = 0;
  void Read(ByteSpan p);
};

// Sub 41: 0 dice[2].
struct CMD_S_GameStart {
  static constexpr std::size_t kSize = 2;
  std::uint8_t dice[2] = {};
  void Read(ByteSpan p);
};

// Sub 42: 0 first wall place, 1 last wall place.
struct CMD_S_WallMah {
  static constexpr std::size_t kSize = 2;
  std::uint8_t begin = 0;
  std::uint8_t end = 0;
  void Read(ByteSpan p);
};

// Sub 43: 0 hand counts by chair [4], 4 the own hand [14].
struct CMD_S_HandMah {
  static constexpr std::size_t kSize = 18;
  std::uint8_t counts[4] = {};
  std::uint8_t own[kMaxHandTiles] = {};
  void Read(ByteSpan p);
};

// Sub 45: 0 melds by chair [4][4] (12 bytes each), 192 meld counts by chair [4].
struct CMD_S_ComboMah {
  static constexpr std::size_t kSize = 196;
  tagComboMahjong melds[4][4] = {};
  std::uint8_t counts[4] = {};
  void Read(ByteSpan p);
};

// Sub 47: 0 banker chair.
struct CMD_S_Banker {
  static constexpr std::size_t kSize = 1;
  std::uint8_t chair = 0;
  void Read(ByteSpan p);
};

// Sub 48: 0 every hand shown [4][14], 56 reserved 160, 216 hand counts [4].
struct CMD_S_MingMah {
  static constexpr std::size_t kSize = 220;
  std::uint8_t hands[4][kMaxHandTiles] = {};
  std::uint8_t counts[4] = {};
  void Read(ByteSpan p);
};

// Sub 49: 0 chair (+3), 4 action bits of the claim made.
struct CMD_S_ActionType {
  static constexpr std::size_t kSize = 8;
  std::uint8_t chair = 0;
  std::uint32_t action = 0;
  void Read(ByteSpan p);
};

// Sub 50: 0 may discard (+3), 4 offered action bits, 8 kong tiles [4], 12 kong count (+3).
struct CMD_S_ActionPower {
  static constexpr std::size_t kSize = 16;
  std::uint8_t may_discard = 0;
  std::uint32_t actions = 0;
  std::uint8_t kong_tiles[4] = {};
  std::uint8_t kong_count = 0;
  void Read(ByteSpan p);
};

// Sub 51: 0 chair, 1 tile played.
struct CMD_S_PlayingMah {
  static constexpr std::size_t kSize = 2;
  std::uint8_t chair = 0;
  std::uint8_t tile = 0;
  void Read(ByteSpan p);
};

// Sub 54: 0 wall place, 1 tile shown there.
struct CMD_S_OpenMah {
  static constexpr std::size_t kSize = 2;
  std::uint8_t place = 0;
  std::uint8_t tile = 0;
  void Read(ByteSpan p);
};

// Sub 55: 0 the two replacement tiles.
struct CMD_S_BackMah {
  static constexpr std::size_t kSize = 2;
  std::uint8_t tiles[2] = {};
  void Read(ByteSpan p);
};

// Sub 56: 0 base score.
struct CMD_S_BasePoint {
  static constexpr std::size_t kSize = 4;
  std::int32_t base_score = 0;
  void Read(ByteSpan p);
};

// Sub 57: 0 task picture 1, 1 task picture 2 (+2), 4 value 1, 8 value 2.
struct CMD_S_JiangQuan {
  static constexpr std::size_t kSize = 12;
  std::uint8_t task[2] = {};
  std::int32_t values[2] = {};
  void Read(ByteSpan p);
};

// Sub 58: 0 tickets, 4 the third value.
struct CMD_S_NormalJiangQuan {
  static constexpr std::size_t kSize = 8;
  std::int32_t tickets = 0;
  std::int32_t value = 0;
  void Read(ByteSpan p);
};

// Sub 65: 0 discards by chair [4][54], 216 their marks [4][54], 432 counts [4].
struct CMD_S_PlayedMah2 {
  static constexpr std::size_t kSize = 436;
  std::uint8_t discards[4][kDiscardPlaces] = {};
  std::uint8_t marks[4][kDiscardPlaces] = {};
  std::uint8_t counts[4] = {};
  void Read(ByteSpan p);
};

// Scene of a free table (frame sub 101 with status 0): 8 bytes, not read.
inline constexpr std::size_t kFreeSceneSize = 8;

// Frame sub 102: 0 the three base scores to choose from, 12 reserved 12.
struct CMD_GF_ScoreChoice {
  static constexpr std::size_t kSize = 24;
  std::int32_t choices[3] = {};
  void Read(ByteSpan p);
};

// ---- table -> server -------------------------------------------------------------------

// Sub 11: 0 own user id.
struct CMD_C_RequestGift {
  static constexpr std::size_t kSize = 4;
  std::uint32_t user_id = 0;
  std::vector<std::uint8_t> Write() const;
};

// Sub 51: 0 the tile discarded.
struct CMD_C_PlayMah {
  static constexpr std::size_t kSize = 1;
  std::uint8_t tile = 0;
  std::vector<std::uint8_t> Write() const;
};

// Sub 52: 0 one action bit (or 0 to pass), 4 tile (+3).
struct CMD_C_Action {
  static constexpr std::size_t kSize = 8;
  std::uint32_t action = 0;
  std::uint8_t tile = 0;
  std::vector<std::uint8_t> Write() const;
};

// Sub 59: 0 own chair, 4 1 on / 0 off (+3).
struct CMD_C_Trustee {
  static constexpr std::size_t kSize = 8;
  std::uint32_t chair = 0;
  std::uint8_t on = 0;
  std::vector<std::uint8_t> Write() const;
};

// Frame sub 102 from the table: 0 reserved, 4 the chosen base score.
struct CMD_GF_SetTableScore {
  static constexpr std::size_t kSize = 8;
  std::int32_t base_score = 0;
  std::vector<std::uint8_t> Write() const;
};

// ---- chat (sub 200, both ways) ---------------------------------------------------------

// Kinds of chat line.
inline constexpr std::uint32_t kMsgQuickPhrase = 1;
inline constexpr std::uint32_t kMsgExpression = 2;
inline constexpr std::uint32_t kMsgText = 3;
inline constexpr int kQuickPhraseCount = 18;
inline constexpr int kExpressionCount = 40;

// 0 kind, 4 index, 8 sender chair, 12 text[64].
struct CMD_C_SendMsg {
  static constexpr std::size_t kSize = 76;
  std::uint32_t msg_kind = 0;   // 1 quick phrase, 2 expression, 3 free text
  std::uint32_t msg_index = 0;  // phrase row 0..17 or expression 0..39
  std::uint32_t sender_chair = 0;
  char msg_text[64] = {};  // UTF-8, NUL-terminated within the field
  // The text's last byte is forced to NUL.
  void Read(ByteSpan p);
  std::vector<std::uint8_t> Write() const;
};
inline constexpr std::uint16_t kSendMsgSize = CMD_C_SendMsg::kSize;

// ---- the round-end record handed to the result window ------------------------------------

struct tagEndInfo {
  char names[4][32] = {};
  std::uint8_t extra_bytes[3] = {};
  std::int32_t extra_values[3] = {};
  std::uint8_t hand_tiles[14] = {};
  std::uint8_t hand_count = 0;
  tagComboMahjong melds[4] = {};
  std::uint8_t meld_count = 0;
  std::int32_t column_a[4] = {};
  std::int32_t column_b[4] = {};
  std::int64_t scores[4] = {};
  void reset();
};
