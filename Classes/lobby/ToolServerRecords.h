#pragma once
// The tool server's records (main command 4): rank list, bank, name check and account
// change. Each request is encoded and each reply decoded explicitly, little-endian, at the
// offsets of its table; decoded text fields are always NUL-terminated inside their field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/Ports.h"

inline constexpr uint16_t kToolServerPort = mjproto::kToolPort;
inline constexpr uint16_t MDM_GR_TOOL = 4;
inline constexpr uint32_t kToolKindId = 17;

inline constexpr uint16_t SUB_GR_QUERY_USER_RANK = 163;
inline constexpr uint16_t SUB_GR_USER_RANK_ITEM = 164;
inline constexpr uint16_t SUB_GR_BANK_OPERATE = 165;
inline constexpr uint16_t SUB_GR_BANK_RESULT = 166;
inline constexpr uint16_t SUB_GR_CHECK_NAME = 174;
inline constexpr uint16_t SUB_GR_CHECK_NAME_RESULT = 175;
inline constexpr uint16_t SUB_GR_MODIFY_ACCOUNT = 176;
inline constexpr uint16_t SUB_GR_MODIFY_ACCOUNT_RESULT = 177;

// The `form` byte of the account form (any nonzero value; the server echoes the kind).
inline constexpr uint8_t kFormNickname = 0;
inline constexpr uint8_t kFormAccount = 1;

// ---- requests ----------------------------------------------------------------------------
struct CMD_GR_QueryUserRank {
  static constexpr size_t kSize = 8;
  uint32_t kind_id = kToolKindId;
  uint32_t user_id = 0;
  std::array<uint8_t, kSize> Encode() const;
};

struct CMD_GR_BankOperate {
  static constexpr size_t kSize = 52;
  uint8_t mode = 1;  // 1 withdraw, 0 deposit
  uint32_t user_id = 0;
  uint32_t kind_id = kToolKindId;
  int32_t amount = 0;
  char password_md5[33] = {};  // withdraw only; all zero for a deposit
  std::array<uint8_t, kSize> Encode() const;
};

struct CMD_GR_CheckName {
  static constexpr size_t kSize = 33;
  uint8_t form = kFormNickname;
  char name[32] = {};  // GB2312 (nickname) or as typed (account)
  std::array<uint8_t, kSize> Encode() const;
};

struct CMD_GR_ModifyAccount {
  static constexpr size_t kSize = 80;
  uint8_t form = kFormNickname;
  uint32_t user_id = 0;
  char name[32] = {};
  char password_md5[33] = {};
  uint32_t gender = 1;
  std::array<uint8_t, kSize> Encode() const;
};

// ---- replies (Decode: false when the record is too small or, where fixed, of another size) --
struct CMD_GR_UserRankItem {
  static constexpr size_t kSize = 48;  // at least
  uint8_t end_flag = 0;
  uint32_t item_id = 0;
  int32_t own_rank = 0;
  int32_t score = 0;
  char nickname[32] = {};  // the field's 32 bytes as sent (may lack a NUL)
  bool Decode(const void* data, size_t size);
};

// A stored rank row; one allocation per row, owned by g_GlobalUnits.rank_list.
struct CMD_GR_UserRankInfo {
  uint32_t item_id = 0;
  char nickname[32] = {};  // 32 bytes as sent: read it only through the bounded helpers
  int32_t score = 0;
};

struct CMD_GR_BankResult {
  static constexpr size_t kSize = 272;  // at least
  int32_t result_code = 0;
  uint32_t user_id = 0;
  int32_t score = 0;
  int32_t bank_score = 0;
  std::string message;  // GB2312, up to the field's first NUL
  bool Decode(const void* data, size_t size);
};

struct CMD_GR_CheckNameResult {
  static constexpr size_t kSize = 136;  // exactly
  std::string message;  // GB2312, from offset 5
  bool Decode(const void* data, size_t size);
};

struct CMD_GR_ModifyAccountResult {
  static constexpr size_t kSize = 200;  // exactly
  uint8_t form = 0;
  uint8_t success = 0;
  char name[32] = {};          // always NUL-terminated
  char password_md5[33] = {};  // always NUL-terminated
  uint32_t gender = 0;
  std::string message;  // GB2312
  bool Decode(const void* data, size_t size);
};

// Frees every stored rank row and empties the list.
void ClearRankList();
