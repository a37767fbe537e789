/*
 * Converts the table's records between payload bytes and structs, one field at a time. Each Read
 * walks the payload front to back with a CWireReader, so the order of its calls is the layout, and
 * the skips step over padding and reserved bytes. Most Write methods do the reverse into a zeroed
 * buffer of kSize bytes. The static assertions tie the field widths to kSize, so a changed field
 * needs its Read or Write, its assertion and its size changed together.
 */
#include "Classes/table/TableRecords.h"

#include <cstring>

#include "protocol/WireCodec.h"

namespace {

// Takes 12 bytes: type 4, count 1, tiles 4, padding 3. Skipping the padding leaves the reader at
// the next meld.
tagComboMahjong ReadMeld(CWireReader& r) {
  tagComboMahjong m{};
  m.type = r.U32();
  m.tile_count = r.U8();
  r.Bytes(m.tiles, sizeof m.tiles);
  r.Skip(3);
  return m;
}

// Zero-filled, so bytes a Write leaves out, such as trailing padding, go out as 0.
std::vector<std::uint8_t> Sized(std::size_t n) {
  return std::vector<std::uint8_t>(n, 0);
}

// Each layout's field widths add up to its size.
static_assert(4 + 1 + 4 + 3 == kComboMahjongSize);
// 32 + 3 + 1 + 12 + 14 + 1 + 1 + 48 + 1 + 3 + 16 + 16 + 20 = 168.
static_assert(4 * 8 + 3 + 1 + 3 * 4 + 14 + 1 + 1 + 4 * kComboMahjongSize + 1 + 3 + 4 * 4 + 4 * 4 +
                  20 ==
              CMD_S_GameEnd::kSize);
static_assert(1 + 1 + 1 == CMD_S_GameClock::kSize);
static_assert(4 + 4 == CMD_S_GiftTime::kSize);
static_assert(2 == CMD_S_GameStart::kSize);
static_assert(1 + 1 == CMD_S_WallMah::kSize);
static_assert(4 + kMaxHandTiles == CMD_S_HandMah::kSize);
static_assert(4 * 4 * kComboMahjongSize + 4 == CMD_S_ComboMah::kSize);
static_assert(1 == CMD_S_Banker::kSize);
static_assert(4 * kMaxHandTiles + 160 + 4 == CMD_S_MingMah::kSize);
static_assert(1 + 3 + 4 == CMD_S_ActionType::kSize);
static_assert(1 + 3 + 4 + 4 + 1 + 3 == CMD_S_ActionPower::kSize);
static_assert(1 + 1 == CMD_S_PlayingMah::kSize);
static_assert(1 + 1 == CMD_S_OpenMah::kSize);
static_assert(2 == CMD_S_BackMah::kSize);
static_assert(4 == CMD_S_BasePoint::kSize);
static_assert(1 + 1 + 2 + 4 + 4 == CMD_S_JiangQuan::kSize);
static_assert(4 + 4 == CMD_S_NormalJiangQuan::kSize);
static_assert(4 * kDiscardPlaces * 2 + 4 == CMD_S_PlayedMah2::kSize);
static_assert(3 * 4 + 12 == CMD_GF_ScoreChoice::kSize);
static_assert(4 == CMD_C_RequestGift::kSize);
static_assert(1 == CMD_C_PlayMah::kSize);
static_assert(4 + 1 + 3 == CMD_C_Action::kSize);
static_assert(4 + 1 + 3 == CMD_C_Trustee::kSize);
static_assert(4 + 4 == CMD_GF_SetTableScore::kSize);
static_assert(4 + 4 + 4 + 64 == CMD_C_SendMsg::kSize);

}  // namespace

void CMD_S_GameEnd::Read(ByteSpan p) {
  CWireReader r(p);
  for (std::int64_t& v : scores) v = r.I64();
  r.Bytes(extra_bytes, sizeof extra_bytes);
  // One byte of padding takes the reader from 35 to 36, where the 32-bit values begin.
  r.Skip(1);
  for (std::int32_t& v : extra_values) v = r.I32();
  r.Bytes(hand_tiles, sizeof hand_tiles);
  hand_count = r.U8();
  r.Skip(1);
  for (tagComboMahjong& m : melds) m = ReadMeld(r);
  meld_count = r.U8();
  // Moves from 113 to 116, the start of column a. The 20 reserved bytes after column b are left
  // unread.
  r.Skip(3);
  for (std::int32_t& v : column_a) v = r.I32();
  for (std::int32_t& v : column_b) v = r.I32();
}

void CMD_S_GameClock::Read(ByteSpan p) {
  CWireReader r(p);
  timer_type = r.U8();
  seconds = r.U8();
  chair = r.U8();
}

void CMD_S_GiftTime::Read(ByteSpan p) {
  CWireReader r(p);
  user_id = r.U32();
  seconds = r.I32();
}

void CMD_S_GameStart::Read(ByteSpan p) {
  CWireReader r(p);
  r.Bytes(dice, sizeof dice);
}

void CMD_S_WallMah::Read(ByteSpan p) {
  CWireReader r(p);
  begin = r.U8();
  end = r.U8();
}

void CMD_S_HandMah::Read(ByteSpan p) {
  CWireReader r(p);
  r.Bytes(counts, sizeof counts);
  r.Bytes(own, sizeof own);
}

void CMD_S_ComboMah::Read(ByteSpan p) {
  CWireReader r(p);
  // The payload has all sixteen melds whatever the counts say, so the counts start at 4 * 4 * 12 =
  // 192.
  for (auto& chair : melds)
    for (tagComboMahjong& m : chair) m = ReadMeld(r);
  r.Bytes(counts, sizeof counts);
}

void CMD_S_Banker::Read(ByteSpan p) {
  CWireReader r(p);
  chair = r.U8();
}

void CMD_S_MingMah::Read(ByteSpan p) {
  CWireReader r(p);
  r.Bytes(hands, sizeof hands);
  // Steps over the reserved block from 56 to 216, where the counts are.
  r.Skip(160);
  r.Bytes(counts, sizeof counts);
}

void CMD_S_ActionType::Read(ByteSpan p) {
  CWireReader r(p);
  chair = r.U8();
  r.Skip(3);
  action = r.U32();
}

void CMD_S_ActionPower::Read(ByteSpan p) {
  CWireReader r(p);
  may_discard = r.U8();
  // The chair's flag byte is padded to 4 so that the action bits start on a 32-bit boundary.
  r.Skip(3);
  actions = r.U32();
  r.Bytes(kong_tiles, sizeof kong_tiles);
  kong_count = r.U8();
}

void CMD_S_PlayingMah::Read(ByteSpan p) {
  CWireReader r(p);
  chair = r.U8();
  tile = r.U8();
}

void CMD_S_OpenMah::Read(ByteSpan p) {
  CWireReader r(p);
  place = r.U8();
  tile = r.U8();
}

void CMD_S_BackMah::Read(ByteSpan p) {
  CWireReader r(p);
  r.Bytes(tiles, sizeof tiles);
}

void CMD_S_BasePoint::Read(ByteSpan p) {
  CWireReader r(p);
  base_score = r.I32();
}

void CMD_S_JiangQuan::Read(ByteSpan p) {
  CWireReader r(p);
  r.Bytes(task, sizeof task);
  // The two task bytes are followed by two of padding, so the values start at 4.
  r.Skip(2);
  for (std::int32_t& v : values) v = r.I32();
}

void CMD_S_NormalJiangQuan::Read(ByteSpan p) {
  CWireReader r(p);
  tickets = r.I32();
  value = r.I32();
}

void CMD_S_PlayedMah2::Read(ByteSpan p) {
  CWireReader r(p);
  r.Bytes(discards, sizeof discards);
  r.Bytes(marks, sizeof marks);
  r.Bytes(counts, sizeof counts);
}

void CMD_GF_ScoreChoice::Read(ByteSpan p) {
  CWireReader r(p);
  // Reads the first 12 bytes; the reserved 12 after them are ignored.
  for (std::int32_t& v : choices) v = r.I32();
}

std::vector<std::uint8_t> CMD_C_RequestGift::Write() const {
  std::vector<std::uint8_t> out = Sized(kSize);
  CWireWriter w(out.data(), out.size());
  w.U32(user_id);
  return out;
}

std::vector<std::uint8_t> CMD_C_PlayMah::Write() const {
  // The record is a single byte, so it needs no writer.
  return {tile};
}

std::vector<std::uint8_t> CMD_C_Action::Write() const {
  std::vector<std::uint8_t> out = Sized(kSize);
  CWireWriter w(out.data(), out.size());
  w.U32(action);
  // Fills byte 4; bytes 5 to 7 keep the zeros from Sized.
  w.U8(tile);
  return out;
}

std::vector<std::uint8_t> CMD_C_Trustee::Write() const {
  std::vector<std::uint8_t> out = Sized(kSize);
  CWireWriter w(out.data(), out.size());
  w.U32(chair);
  w.U8(on);
  return out;
}

std::vector<std::uint8_t> CMD_GF_SetTableScore::Write() const {
  std::vector<std::uint8_t> out = Sized(kSize);
  CWireWriter w(out.data(), out.size());
  // The reserved first four bytes must be written to bring the score to offset 4.
  w.Zeros(4);
  w.I32(base_score);
  return out;
}

void CMD_C_SendMsg::Read(ByteSpan p) {
  CWireReader r(p);
  msg_kind = r.U32();
  msg_index = r.U32();
  sender_chair = r.U32();
  r.Bytes(msg_text, sizeof msg_text);
  // Text that fills the field has no terminator of its own; this keeps later string use inside the
  // 64 bytes, at the cost of the last byte.
  msg_text[sizeof msg_text - 1] = '\0';
}

std::vector<std::uint8_t> CMD_C_SendMsg::Write() const {
  std::vector<std::uint8_t> out = Sized(kSize);
  CWireWriter w(out.data(), out.size());
  w.U32(msg_kind);
  w.U32(msg_index);
  w.U32(sender_chair);
  // The whole field is sent whatever the text's length, which keeps the record at 4 + 4 + 4 + 64 =
  // 76 bytes.
  w.Bytes(msg_text, sizeof msg_text);
  return out;
}

// Tile and extra bytes become 255, while counts, scores and the other values become 0. The names
// are left as they are, so a caller may fill them before or after.
void tagEndInfo::reset() {
  std::memset(extra_bytes, 255, sizeof extra_bytes);
  std::memset(extra_values, 0, sizeof extra_values);
  std::memset(hand_tiles, 255, sizeof hand_tiles);
  hand_count = 0;
  meld_count = 0;
  std::memset(column_a, 0, sizeof column_a);
  std::memset(column_b, 0, sizeof column_b);
  std::memset(scores, 0, sizeof scores);
}
