/*
 * Translates the private-table and match messages between wire bytes and records, and builds the
 * two match texts shown to the player. Each Read tests the payload size before touching a member,
 * then takes numbers through a bounded reader and texts by their offsets. GB2312 texts from the
 * server pass through one helper, while outgoing texts are UTF-8 and cut by Utf8Prefix.
 */
#include "Classes/room/PrivateTableRecords.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Classes/net/TextField.h"
#include "protocol/WireCodec.h"

namespace {

// A GB2312 field as text, cut (never inside a double-byte character) to fit max_bytes.
std::string Gb2312Field(const std::uint8_t* field, std::size_t field_size, std::size_t max_bytes) {
  const std::string raw = TextFieldRaw(field, field_size);
  return raw.substr(0, Gb2312Prefix(raw, max_bytes));
}

}  // namespace

bool CMD_GR_CreateTableInfo::Read(ByteSpan p) {
  if (p.size() < kSize) return false;
  CWireReader r(p);
  const std::uint8_t end = r.U8();
  // The end marker resets the other members, so no values of an earlier row survive in a reused
  // record.
  if (end != 0) {
    *this = CMD_GR_CreateTableInfo{};
    list_end = end;
    return true;
  }
  list_end = 0;
  has_password = r.U8();
  r.Skip(2);
  table_id = r.U32();
  shown_value_1 = r.I32();
  shown_value_2 = r.I32();
  // The name starts at 16, after 1 + 1 + 2 + 4 + 4 + 4 bytes. At most 31 bytes are taken, which
  // keeps the last byte of the cleared field as its NUL.
  const std::string name = Gb2312Field(p.data() + 16, sizeof table_name, sizeof table_name - 1);
  std::memset(table_name, 0, sizeof table_name);
  std::memcpy(table_name, name.data(), name.size());
  return r.ok();
}

std::size_t Utf8Prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  // The text is longer than max_bytes here, so text[n] exists. Two three-byte characters cut at 4:
  // byte 4 is a continuation byte, byte 3 starts the second character, and the result is 3.
  std::size_t n = max_bytes;
  // Step back over continuation bytes to the start of the cut sequence.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::vector<std::uint8_t> CMD_GR_CreateTableRequest::Write() const {
  std::vector<std::uint8_t> out(kSize, 0);
  if (request_kind == 0) return out;  // a list request is all zeros
  CWireWriter w(out.data(), out.size());
  w.U8(request_kind);
  // One byte of each field is held back for the NUL: at most 31 name bytes and 32 password bytes.
  // The zeros fill each field, giving 1 + 32 + 33 = 66.
  const std::size_t name_len = Utf8Prefix(table_name, kNameField - 1);
  w.Bytes(table_name.data(), name_len);
  w.Zeros(kNameField - name_len);
  const std::size_t pass_len = Utf8Prefix(table_password, kPasswordField - 1);
  w.Bytes(table_password.data(), pass_len);
  w.Zeros(kPasswordField - pass_len);
  return out;
}

bool CMD_GR_MatchRanking::Read(ByteSpan p) {
  if (p.size() != kSize) return false;
  for (int i = 0; i < 4; ++i) {
    // Row 3 reads its rank at 48 and its name at 256. The limits of 15 and 63 leave out the last
    // byte of each field.
    rank_text[i] = Gb2312Field(p.data() + 16 * i, 16, 15);
    name_text[i] = Gb2312Field(p.data() + 64 + 64 * i, 64, 63);
  }
  return true;
}

bool CMD_GR_MatchStatus::Read(ByteSpan p) {
  if (p.size() != kSize) return false;
  CWireReader r(p);
  r.Skip(6);
  match_status = r.U16();
  return r.ok();
}

bool CMD_GR_MatchResult::Read(ByteSpan p) {
  if (p.size() < kMinSize) return false;
  CWireReader r(p);
  match_rank = r.U32();
  // A payload of exactly 4 bytes gives an empty name.
  match_name = Gb2312Field(p.data() + kMinSize, p.size() - kMinSize, kMaxName);
  return r.ok();
}

const char* MatchStatusText(std::uint16_t match_status) {
  switch (match_status) {
    case 0:
      return "比赛还未开始,正在报名中...";
    case 1:
    case 2:
      return "正在为您配桌，请稍后...";
    case 3:
      return "比赛已结束";
    default:
      return nullptr;
  }
}

std::string FormatMatchResult(const std::string& match_name_utf8, std::uint32_t match_rank) {
  // A name of kMaxName GB2312 bytes is at most 1.5 times that in UTF-8.
  char text[CMD_GR_MatchResult::kMaxName * 2 + 64];
  // The longest name takes 384 bytes in UTF-8, and the fixed text with a ten-digit rank fits in
  // the remaining space.
  std::snprintf(text, sizeof text, "恭喜您在 %s 比赛中,获得第 %" PRIu32 " 名!",
                match_name_utf8.c_str(), match_rank);
  return text;
}
