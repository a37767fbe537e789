/*
 * Converts room messages, and the records exchanged over the bridge to a game, between bytes and
 * structs. Fields are moved one by one in wire order, so the layout of the structs in memory does
 * not matter; the static assertions tie the listed widths to the declared sizes. Read functions
 * test the size before they store anything, and many also check that the reader ended where the
 * fixed part ends. Scores share one pair of helpers, and user records consist of a fixed part
 * followed by typed blocks of varying number.
 */
#include "Classes/room/RoomRecords.h"

#include <algorithm>
#include <cstring>

#include "Classes/net/TextField.h"
#include "protocol/WireCodec.h"

namespace {

// Text of at most `max` bytes at `off`, up to its first NUL and its last whole GB2312
// character (the NUL forced over a text's last byte may cut one); never past the payload.
std::string BoundedText(ByteSpan p, std::size_t off, std::size_t max) {
  // Text that would start at or after the end of the payload is empty; this also keeps the
  // subtraction below from wrapping around.
  if (off >= p.size()) return {};
  std::string text = TextFieldRaw(p.data() + off, std::min(max, p.size() - off));
  // Drops a lone first byte of a double-byte character at the end.
  text.resize(Gb2312Prefix(text, text.size()));
  return text;
}

// Must take the fields in the same order as WriteScore writes them. The nine 32-bit words make 36
// bytes.
void ReadScore(CWireReader& r, tagUserScore& s) {
  s.score = r.U32();
  s.score_extra = r.U32();
  s.bank_deposit = r.U32();
  for (std::uint32_t& v : s.score_values) v = r.U32();
  s.lottery_tickets = r.U32();
}

void WriteScore(CWireWriter& w, const tagUserScore& s) {
  w.U32(s.score);
  w.U32(s.score_extra);
  w.U32(s.bank_deposit);
  for (std::uint32_t v : s.score_values) w.U32(v);
  w.U32(s.lottery_tickets);
}

// Room for the blocks of a table-user record: four descriptors, three texts, one byte.
constexpr std::size_t kTableUserBlocks = 4 * DATA_DESCRIBE_SIZE + 3 * 32 + 1;

// Each layout's field widths add up to its size.
static_assert(4 + 4 + 4 + 33 + 1 + 2 + 1 + 3 == CMD_GR_RoomLogon::kSize);
// A width changed here without the matching change in Read or Write, or the other way round, puts
// every later field at the wrong offset. The sums guard the sizes, not the order.
static_assert(2 + 2 + 8 + 2 + 1 + 1 + 4 + 4 == CMD_GR_RoomConfig::kMinSize);
static_assert(2 + 2 + 4 == CMD_GR_KindOnline::kEntrySize);
static_assert(2 + 2 + 4 + 4 + 4 + 4 + 4 + 4 + 1 + 1 + 1 + 1 + 2 + 2 + 1 + 3 + 4 + 4 + 4 + 20 + 4 +
                  4 + 68 ==
              CMD_GR_UserEnter::kFixedSize);
static_assert(9 * 4 == USER_SCORE_SIZE);
static_assert(4 + 4 + 4 + USER_SCORE_SIZE == CMD_GR_UserScoreUpdate::kMinSize);
static_assert(4 + 4 == CMD_GR_UserRightUpdate::kSize);
static_assert(4 + 1 + 3 == CMD_GR_MemberOrderUpdate::kSize);
static_assert(2 + 2 + 1 == CMD_GR_SeatRequest::kFixedSize);
static_assert(4 + 2 + 2 + 1 + 3 == CMD_GR_UserStatusUpdate::kMinSize);
static_assert(2 + 1 + 1 + 12 == CMD_GR_TableStatusUpdate::kMinSize);
static_assert(4 + 2 + 2 + 2 + 2 + 2 + 2 + 1 + 3 + 4 + 32 + 32 == BridgeGameInfo::kSize);
static_assert(4 + 2 + 1 + 1 == BridgeUserStatus::kSize);
static_assert(4 + 4 + USER_SCORE_SIZE == BridgeUserScore::kSize);
static_assert(2 + 2 == BridgeJoinTable::kSize);

}  // namespace

// The caller must provide USER_SCORE_SIZE writable bytes; the pointer carries no length to check.
void WriteUserScore(const tagUserScore& score, std::uint8_t* out) {
  CWireWriter w(out, USER_SCORE_SIZE);
  WriteScore(w, score);
}

// Needs USER_SCORE_SIZE readable bytes at the pointer.
tagUserScore ReadUserScore(const std::uint8_t* in) {
  CWireReader r(in, USER_SCORE_SIZE);
  tagUserScore s;
  ReadScore(r, s);
  return s;
}

std::vector<std::uint8_t> CMD_GR_RoomLogon::Write() const {
  std::vector<std::uint8_t> out(kSize, 0);
  CWireWriter w(out.data(), out.size());
  w.U32(client_version);
  w.Zeros(4);
  w.U32(user_id);
  // Stops at the NUL or one byte short of the field, so the password on the wire keeps a
  // terminator.
  w.Bytes(server_password, strnlen(server_password, sizeof server_password - 1));
  // The count depends on what has been written: after a password of 6 bytes the position is 18 and
  // 28 zeros follow, so client_kind always starts at 46.
  w.Zeros(12 + 33 + 1 - w.position());  // NUL padding to 45, then one byte of padding
  w.U16(client_kind);
  w.U8(logon_flag);
  w.Zeros(3);
  return out;
}

// A refusal with no text after the fixed part is valid and gives an empty text.
bool CMD_GR_RoomLogonRefused::Read(ByteSpan p) {
  if (p.size() < kMinSize) return false;
  // The payload's last byte terminates the text, whatever it held.
  text = p.size() > kMinSize ? BoundedText(p, kMinSize, p.size() - kMinSize - 1) : std::string();
  return true;
}

bool CMD_GR_RoomConfig::Read(ByteSpan p) {
  if (p.size() < kMinSize) return false;
  CWireReader r(p);
  r.Skip(2);
  table_count = r.U16();
  r.Skip(8);
  room_genre = r.U16();
  hide_users = r.U8();
  r.Skip(1);
  heartbeat_interval_ms = r.U32();
  r.Skip(4);
  // The fields end at byte 24. Longer payloads are accepted and the extra bytes are left unread.
  return r.ok() && r.position() == kMinSize;
}

bool CMD_GR_KindOnline::Read(ByteSpan p) {
  // The payload must be a whole number of 8-byte entries. An empty one passes and leaves the list
  // empty.
  if (p.size() % kEntrySize != 0) return false;
  CWireReader r(p);
  // The entries replace those of an earlier Read instead of adding to them.
  entries.clear();
  while (r.remaining() >= kEntrySize) {
    Entry e;
    e.kind_id = r.U16();
    r.Skip(2);
    e.online_count = r.U32();
    entries.push_back(e);
  }
  return r.ok();
}

bool CMD_GR_SystemNotice::Read(ByteSpan p, bool cut_last, std::size_t min_size) {
  // The caller may demand more than the header, but never less: the text offset is the lower
  // limit, which keeps the subtraction below from wrapping.
  if (p.size() < std::max<std::size_t>(min_size, kTextOffset)) return false;
  CWireReader r(p);
  notice_type = r.U16();
  text_length = r.U16();
  // The declared length is only the sender's word: never read past the payload.
  std::size_t n = std::min<std::size_t>(text_length, p.size() - kTextOffset);
  // Drops the last byte of the text on request. A declared length of 10 with 6 bytes present gives
  // 6, and then 5.
  if (cut_last && n > 0) --n;
  text = BoundedText(p, kTextOffset, n);
  return r.ok();
}

bool CMD_GR_HiddenRoomNotice::Read(ByteSpan p) {
  if (p.size() != kSize) return false;
  CWireReader r(p);
  value = r.U32();
  return r.ok();
}

// Reads the 148 fixed bytes, then collects the blocks behind them. A record without blocks is
// valid.
bool CMD_GR_UserEnter::Read(ByteSpan p) {
  if (p.size() < kFixedSize) return false;
  CWireReader r(p);
  info_word = r.U16();
  r.Skip(2);
  user_id = r.U32();
  game_id = r.U32();
  user_value_b = r.U32();
  user_right = r.U32();
  charm = r.U32();
  user_value_c = r.U32();
  gender = r.U8();
  member_order = r.U8();
  master_order = r.U8();
  r.Skip(1);
  table_id = r.U16();
  chair_id = r.U16();
  user_status = r.U8();
  r.Skip(3);
  score = r.U32();
  score_extra = r.U32();
  bank_deposit = r.U32();
  for (std::uint32_t& v : score_values) v = r.U32();
  lottery_tickets = r.U32();
  user_value_a = r.U32();
  r.Skip(68);
  // Checked before the blocks are replaced: they start at kFixedSize, so the reader must have
  // stopped exactly there.
  if (!r.ok() || r.position() != kFixedSize) return false;

  // The stored blocks point into the payload and copy nothing. They may be used only as long as
  // the packet's buffer exists.
  blocks.clear();
  const ByteSpan rest = p.subspan(kFixedSize);
  // Blocks live within one packet's payload, so their length fits 16 bits.
  CRecvPacketHelper helper(rest.data(),
                           static_cast<std::uint16_t>(std::min<std::size_t>(rest.size(), 0xFFFF)));
  tagDataDescribe d;
  // Each call yields the next block and fills in its descriptor; DTP_NULL ends the walk. Block
  // types are kept as they come, and it is up to the user of the record to pick the known ones.
  for (const void* data = helper.GetData(d); d.type != DTP_NULL; data = helper.GetData(d))
    blocks.push_back({d.type, ByteSpan(static_cast<const std::uint8_t*>(data), d.size)});
  return true;
}

// Refuses a block of more than 32 bytes and leaves the field untouched. A shorter block is padded
// with zeros; one of exactly 32 bytes loses its last byte to the NUL.
bool CopyUserText(char (&field)[32], ByteSpan block) {
  if (block.size() > sizeof field) return false;
  std::memset(field, 0, sizeof field);
  if (!block.empty()) std::memcpy(field, block.data(), block.size());
  field[sizeof field - 1] = '\0';
  return true;
}

// Produces the layout that CMD_GR_UserEnter::Read accepts, so the fixed fields must stay in the
// same order in both functions.
std::vector<std::uint8_t> WriteTableUserRecord(const tagUserData& u) {
  // Allocated for the largest possible set of blocks and trimmed at the end to what was added.
  std::vector<std::uint8_t> out(CMD_GR_UserEnter::kFixedSize + kTableUserBlocks, 0);
  CWireWriter w(out.data(), CMD_GR_UserEnter::kFixedSize);
  w.U16(u.info_word);
  w.Zeros(2);
  w.U32(u.user_id);
  w.U32(u.game_id);
  w.U32(u.user_value_b);
  w.U32(u.user_right);
  w.U32(u.charm);
  w.U32(u.user_value_c);
  w.U8(u.gender);
  w.U8(u.member_order);
  w.U8(u.master_order);
  w.Zeros(1);
  w.U16(u.table_id);
  w.U16(u.chair_id);
  w.U8(u.user_status);
  w.Zeros(3);
  w.U32(u.score);
  w.U32(u.score_extra);
  w.U32(u.bank_deposit);
  for (std::uint32_t v : u.score_values) w.U32(v);
  w.U32(u.lottery_tickets);
  w.U32(u.user_value_a);
  // Brings the fixed part to its full 148 bytes; the blocks start directly after it.
  w.Zeros(68);

  CSendPacketHelper blocks(out.data() + CMD_GR_UserEnter::kFixedSize, kTableUserBlocks);
  const std::uint8_t zero = 0;
  // Texts are sent as whole fields, including the zeros after their NUL.
  blocks.AddPacket(u.nickname, sizeof u.nickname, DTP_NICKNAME);
  blocks.AddPacket(&zero, 1, DTP_USER_BYTE_304);
  blocks.AddPacket(u.text_9, sizeof u.text_9, DTP_USER_TEXT_9);
  blocks.AddPacket(u.text_301, sizeof u.text_301, DTP_USER_TEXT_301);
  // Cuts off the unused room, so a reader does not take leftover zeros for further blocks.
  out.resize(CMD_GR_UserEnter::kFixedSize + blocks.GetDataSize());
  return out;
}

// Fills a local copy and assigns it at the end, so the caller's user is unchanged when the record
// is rejected. Members not set here get their default values, not the caller's earlier ones.
bool ReadTableUserRecord(ByteSpan record, tagUserData& user) {
  CMD_GR_UserEnter in;
  if (!in.Read(record)) return false;
  tagUserData u;
  u.info_word = in.info_word;
  u.user_value_a = in.user_value_a;
  u.user_id = in.user_id;
  u.user_value_b = in.user_value_b;
  u.game_id = in.game_id;
  u.user_right = in.user_right;
  u.charm = in.charm;
  u.user_value_c = in.user_value_c;
  u.gender = in.gender;
  u.member_order = in.member_order;
  u.master_order = in.master_order;
  u.bank_deposit = in.bank_deposit;
  u.score_extra = in.score_extra;
  u.score = in.score;
  std::memcpy(u.score_values, in.score_values, sizeof u.score_values);
  u.lottery_tickets = in.lottery_tickets;
  u.table_id = in.table_id;
  u.chair_id = in.chair_id;
  u.user_status = in.user_status;
  // Unknown block types are passed over. When a type occurs twice, the later block wins if it
  // fits; one that is too long leaves the text as it was.
  for (const UserRecordBlock& b : in.blocks) {
    if (b.type == DTP_NICKNAME) CopyUserText(u.nickname, b.data);
    if (b.type == DTP_USER_TEXT_9) CopyUserText(u.text_9, b.data);
  }
  user = u;
  return true;
}

// The fields take 4 + 4 + 4 + 36 = 48 bytes. The user id comes after a skipped word, unlike in
// BridgeUserScore, where it follows charm directly.
bool CMD_GR_UserScoreUpdate::Read(ByteSpan p) {
  if (p.size() < kMinSize) return false;
  CWireReader r(p);
  charm = r.U32();
  r.Skip(4);
  user_id = r.U32();
  ReadScore(r, score);
  return r.ok() && r.position() == kMinSize;
}

bool CMD_GR_UserRightUpdate::Read(ByteSpan p) {
  if (p.size() != kSize) return false;
  CWireReader r(p);
  user_id = r.U32();
  user_right = r.U32();
  return r.ok();
}

// The size must match exactly, although the 3 bytes after member_order are padding and not read.
bool CMD_GR_MemberOrderUpdate::Read(ByteSpan p) {
  if (p.size() != kSize) return false;
  CWireReader r(p);
  user_id = r.U32();
  member_order = r.U8();
  return r.ok();
}

std::vector<std::uint8_t> CMD_GR_SeatRequest::Write() const {
  // The message is as long as its password: 6 bytes give 5 + 6 = 11 in total. The length goes out
  // in one byte and no NUL follows the text.
  const std::size_t n = std::min(table_password.size(), kMaxPassword);
  std::vector<std::uint8_t> out(kFixedSize + n, 0);
  CWireWriter w(out.data(), out.size());
  w.U16(table_id);
  w.U16(chair_id);
  w.U8(static_cast<std::uint8_t>(n));
  w.Bytes(table_password.data(), n);
  return out;
}

// The 3 padding bytes after user_status are required by the size check but not read.
bool CMD_GR_UserStatusUpdate::Read(ByteSpan p) {
  if (p.size() < kMinSize) return false;
  CWireReader r(p);
  user_id = r.U32();
  table_id = r.U16();
  chair_id = r.U16();
  user_status = r.U8();
  return r.ok();
}

std::string ReadPayloadText(ByteSpan payload) { return BoundedText(payload, 0, payload.size()); }

// table_count keeps the number the server declared, while flags may hold fewer entries. Callers
// should go by the size of flags.
bool CMD_GR_TableStatusList::Read(ByteSpan p, std::size_t max_tables) {
  if (p.size() < kMinSize) return false;
  CWireReader r(p);
  table_count = r.U16();
  flags.clear();
  // Bounded by the declared count, by the caller's limit and, below, by the end of the payload. A
  // list cut short is still accepted with the flags that were present.
  for (std::size_t i = 0; i < table_count && i < max_tables; ++i) {
    const std::size_t off = kFlagOffset + kEntryStride * i;
    if (off >= p.size()) break;
    flags.push_back(p[off]);
  }
  return r.ok();
}

// play_flag is the byte at offset 3. The other 12 bytes of the minimum size are not read.
bool CMD_GR_TableStatusUpdate::Read(ByteSpan p) {
  if (p.size() < kMinSize) return false;
  CWireReader r(p);
  table_id = r.U16();
  r.Skip(1);
  play_flag = r.U8();
  return r.ok();
}

// The record takes 88 bytes: 24 for the numbers and padding, then two texts of 32 each.
std::vector<std::uint8_t> BridgeGameInfo::Write() const {
  std::vector<std::uint8_t> out(kSize, 0);
  CWireWriter w(out.data(), out.size());
  w.U32(user_id);
  w.U16(table_id);
  w.U16(chair_id);
  w.U16(kind_id);
  w.U16(server_id);
  w.U16(room_genre);
  w.U16(chairs_per_table);
  w.U8(hide_users);
  w.Zeros(3 + 4);
  // Both arrays are sent whole, whatever follows a NUL inside them.
  w.Bytes(reserved_text_a, sizeof reserved_text_a);
  w.Bytes(reserved_text_b, sizeof reserved_text_b);
  return out;
}

bool BridgeGameInfo::Read(ByteSpan p) {
  if (p.size() < kSize) return false;
  CWireReader r(p);
  user_id = r.U32();
  table_id = r.U16();
  chair_id = r.U16();
  kind_id = r.U16();
  server_id = r.U16();
  room_genre = r.U16();
  chairs_per_table = r.U16();
  hide_users = r.U8();
  r.Skip(3 + 4);
  // The copy takes its bytes from the payload directly and does not move the reader, so each text
  // needs the Skip after it. Without it the second text would be read from the first one's place.
  CopyTextField(reserved_text_a, sizeof reserved_text_a, p.data() + r.position(), 32);
  r.Skip(32);
  CopyTextField(reserved_text_b, sizeof reserved_text_b, p.data() + r.position(), 32);
  r.Skip(32);
  // Confirms that reads and skips together cover the whole record; bytes beyond it are ignored.
  return r.ok() && r.position() == kSize;
}

// Zeros at 4-5 and 7 keep user_status at offset 6, where Read looks for it.
std::vector<std::uint8_t> BridgeUserStatus::Write() const {
  std::vector<std::uint8_t> out(kSize, 0);
  CWireWriter w(out.data(), out.size());
  w.U32(user_id);
  w.Zeros(2);
  w.U8(user_status);
  w.Zeros(1);
  return out;
}

bool BridgeUserStatus::Read(ByteSpan p) {
  if (p.size() < kSize) return false;
  CWireReader r(p);
  user_id = r.U32();
  r.Skip(2);
  user_status = r.U8();
  return r.ok();
}

std::vector<std::uint8_t> BridgeUserScore::Write() const {
  std::vector<std::uint8_t> out(kSize, 0);
  CWireWriter w(out.data(), out.size());
  w.U32(charm);
  w.U32(user_id);
  WriteScore(w, score);
  return out;
}

// Charm comes first, then the user id, then the 36 score bytes, which makes 44. The order must
// match Write.
bool BridgeUserScore::Read(ByteSpan p) {
  if (p.size() < kSize) return false;
  CWireReader r(p);
  charm = r.U32();
  user_id = r.U32();
  ReadScore(r, score);
  return r.ok() && r.position() == kSize;
}

std::vector<std::uint8_t> BridgeJoinTable::Write() const {
  std::vector<std::uint8_t> out(kSize, 0);
  CWireWriter w(out.data(), out.size());
  w.U16(table_id);
  w.U16(chair_id);
  return out;
}

// Takes the first 4 bytes and accepts a longer payload. The ids are handed on as received, so
// checking their range is left to the caller.
bool BridgeJoinTable::Read(ByteSpan p) {
  if (p.size() < kSize) return false;
  CWireReader r(p);
  table_id = r.U16();
  chair_id = r.U16();
  return r.ok();
}
