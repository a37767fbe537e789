/*
 * Turns the tool server's requests into fixed-size byte records and its replies back into structs.
 * Encode writes the fields in wire order into a zeroed array, with explicit padding; Decode checks
 * pointer and size before it reads, then reports through the reader's ok(). The rank rows built
 * from replies are raw pointers in g_GlobalUnits, freed by ClearRankList.
 */
#include "Classes/lobby/ToolServerRecords.h"

#include <cstring>

#include "Classes/net/TextField.h"
#include "Classes/shell/CGlobalUnits.h"
#include "protocol/WireCodec.h"

std::array<uint8_t, CMD_GR_QueryUserRank::kSize> CMD_GR_QueryUserRank::Encode() const {
  std::array<uint8_t, kSize> out{};
  CWireWriter w(out.data(), out.size());
  w.U32(kind_id);
  w.U32(user_id);
  return out;
}

// Three zeros after mode put user_id at 4; kind_id is at 8, amount at 12, the digest at 16 to 48,
// and three more zeros fill the 52 bytes.
std::array<uint8_t, CMD_GR_BankOperate::kSize> CMD_GR_BankOperate::Encode() const {
  std::array<uint8_t, kSize> out{};
  CWireWriter w(out.data(), out.size());
  w.U8(mode);
  w.Zeros(3);
  w.U32(user_id);
  w.U32(kind_id);
  w.I32(amount);
  // Starts zeroed, so bytes the copy leaves alone go out as zeros.
  char digest[33] = {};
  CopyTextField(digest, sizeof digest, password_md5, sizeof password_md5);
  w.Bytes(digest, sizeof digest);
  w.Zeros(3);
  return out;
}

std::array<uint8_t, CMD_GR_CheckName::kSize> CMD_GR_CheckName::Encode() const {
  std::array<uint8_t, kSize> out{};
  CWireWriter w(out.data(), out.size());
  w.U8(form);
  w.Text(TextFieldRaw(name, sizeof name), sizeof name);
  return out;
}

std::array<uint8_t, CMD_GR_ModifyAccount::kSize> CMD_GR_ModifyAccount::Encode() const {
  std::array<uint8_t, kSize> out{};
  CWireWriter w(out.data(), out.size());
  w.U8(form);
  w.Zeros(3);
  w.U32(user_id);
  w.Text(TextFieldRaw(name, sizeof name), sizeof name);
  char digest[33] = {};
  CopyTextField(digest, sizeof digest, password_md5, sizeof password_md5);
  w.Bytes(digest, sizeof digest);
  w.Zeros(3);
  w.U32(gender);
  return out;
}

// A longer record is accepted, but the reader is limited to the first 48 bytes.
bool CMD_GR_UserRankItem::Decode(const void* data, size_t size) {
  if (data == nullptr || size < kSize) return false;
  CWireReader r(data, kSize);
  end_flag = r.U8();
  r.Skip(3);
  item_id = r.U32();
  own_rank = r.I32();
  score = r.I32();
  r.Bytes(nickname, sizeof nickname);
  return r.ok();
}

bool CMD_GR_BankResult::Decode(const void* data, size_t size) {
  if (data == nullptr || size < kSize) return false;
  CWireReader r(data, kSize);
  result_code = r.I32();
  user_id = r.U32();
  score = r.I32();
  bank_score = r.I32();
  message = r.Text(256);
  return r.ok();
}

bool CMD_GR_CheckNameResult::Decode(const void* data, size_t size) {
  if (data == nullptr || size != kSize) return false;
  CWireReader r(data, size);
  r.Skip(5);
  message = r.Text(131);
  return r.ok();
}

bool CMD_GR_ModifyAccountResult::Decode(const void* data, size_t size) {
  if (data == nullptr || size != kSize) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  CWireReader r(data, size);
  form = r.U8();
  success = r.U8();
  // The two texts are copied by offset, past the reader, which then skips the same 65 bytes and
  // one pad byte: 2 + 66 = 68, where gender starts.
  CopyTextField(name, sizeof name, p + 2, 32);
  CopyTextField(password_md5, sizeof password_md5, p + 34, 33);
  r.Skip(32 + 33 + 1);
  gender = r.U32();
  message = r.Text(128);
  return r.ok();
}

void ClearRankList() {
  // The list holds raw pointers, so clearing it alone would leak the rows.
  for (CMD_GR_UserRankInfo* row : g_GlobalUnits.rank_list) delete row;
  g_GlobalUnits.rank_list.clear();
}
