/*
 * Turns login requests into fixed-layout byte records and reads the server's replies back out. The
 * builders write field by field through a CWireWriter and return a byte count, with 0 meaning
 * nothing usable to send; account logon and registration then get a serial block appended. On the
 * reply side, a logon success fills the caller's CGlobalUnits from fixed offsets and then from
 * typed blocks, while the other two readers only extract a text. The functions keep no state
 * between calls, so sending and the order of the exchange are up to the caller.
 */
#include "Classes/login/LogonRecords.h"

#include <algorithm>
#include <cstring>

#include "Classes/net/MD5Encrypt.h"
#include "Classes/net/PacketHelper.h"
#include "Classes/net/TextField.h"
#include "Classes/shell/Encoding.h"
#include "Classes/shell/RecordLog.h"
#include "engine/services/Log.h"
#include "protocol/WireCodec.h"

namespace {

// Null text is written as an empty field, so the fields after it keep their offsets.
void WriteGb2312(CWireWriter& w, const char* utf8, size_t field) {
  w.Text(u2a(utf8 ? utf8 : ""), field);
}

// Writes the whole digest buffer, terminator included: 33 bytes, the share that makes the account
// record add up to 4 + 32 + 33 + 65 + 2 + 4 = 140.
void WriteDigest(CWireWriter& w, const char* password) {
  char digest[CMD5Encrypt::DIGEST_TEXT_SIZE];
  CMD5Encrypt::EncryptData(password, digest);
  w.Bytes(digest, sizeof digest);
}

// The type-1003 block behind a fixed record; 0 when it does not fit.
size_t AppendSerialBlock(uint8_t* out, size_t out_size, size_t record_size,
                         const tagClientSerial& serial) {
  // Must come before the subtraction below, which is unsigned and would wrap to a huge room when
  // out is shorter than the record.
  if (out_size < record_size) return 0;
  // The room is bounded both by the caller's buffer and by what one send may carry after the
  // record: with out_size 200 and a 140-byte record it is at most 60.
  const size_t room = std::min<size_t>(out_size - record_size, SEND_BLOCK_ROOM - record_size);
  CSendPacketHelper blocks(out + record_size, static_cast<uint16_t>(room));
  if (!blocks.AddPacket(&serial, sizeof serial, DTP_CLIENT_SERIAL)) return 0;
  return record_size + blocks.GetDataSize();
}

// Copies a received text block into its field: skipped when longer than the field; the
// field's last byte is forced to 0.
template <size_t N>
void CopyBlockText(char (&field)[N], const void* data, uint16_t size) {
  if (size > N) return;
  // Clearing first keeps the tail of a longer earlier value from showing behind a shorter new one.
  std::memset(field, 0, N);
  if (data != nullptr && size > 0) std::memcpy(field, data, size);
  field[N - 1] = '\0';
}

}  // namespace

size_t BuildLogonAccount(uint8_t* out, size_t out_size, const char* account_utf8,
                         const char* password, const tagClientSerial& serial) {
  CWireWriter w(out, out_size);
  w.U32(CGlobalUnits::kClientVersion);
  WriteGb2312(w, account_utf8, 32);
  WriteDigest(w, password);
  w.Zeros(65);
  w.U16(kClientKind);
  w.Zeros(4);
  // The position check catches a field edit that changes the record's length, which would shift
  // the block behind it.
  if (!w.ok() || w.position() != kLogonAccountSize) return 0;
  return AppendSerialBlock(out, out_size, kLogonAccountSize, serial);
}

size_t BuildLogonGuest(uint8_t* out, size_t out_size, const char* serial) {
  CWireWriter w(out, out_size);
  w.U32(CGlobalUnits::kClientVersion);
  // The serial stands in for a password here: its digest goes first, then the serial itself as
  // text.
  WriteDigest(w, serial);
  w.Text(serial ? serial : "", 33);
  w.Zeros(12);
  w.U16(kClientKind);
  w.Zeros(4);
  return w.ok() && w.position() == kLogonGuestSize ? kLogonGuestSize : 0;
}

size_t BuildRegisterAccount(uint8_t* out, size_t out_size, uint8_t gender, const char* account_utf8,
                            const char* nickname_utf8, const char* password,
                            const tagClientSerial& serial) {
  CWireWriter w(out, out_size);
  w.U16(1);
  w.U8(gender);
  w.Zeros(1);
  w.U32(CGlobalUnits::kClientVersion);
  w.Zeros(32);
  WriteGb2312(w, account_utf8, 32);
  WriteGb2312(w, nickname_utf8, 32);
  // The same digest fills two adjacent fields, at offsets 104 and 137.
  WriteDigest(w, password);
  WriteDigest(w, password);
  w.Zeros(32 + 19 + 16 + 64 + 1);
  w.U16(kClientKind);
  w.Zeros(4);
  if (!w.ok() || w.position() != kRegisterAccountSize) return 0;
  return AppendSerialBlock(out, out_size, kRegisterAccountSize, serial);
}

size_t BuildCheckAccount(uint8_t* out, size_t out_size, const char* account_utf8) {
  CWireWriter w(out, out_size);
  WriteGb2312(w, account_utf8, kCheckAccountSize);
  return w.ok() ? kCheckAccountSize : 0;
}

bool ApplyLogonSuccess(CGlobalUnits& units, const void* data, size_t size) {
  if (data == nullptr || size < kLogonSuccessMinSize) {
    MJ_RECORD_ERROR();
    return false;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  CWireReader r(p, kLogonSuccessMinSize);
  r.Skip(4);
  units.gender = r.U8();
  units.member_order = r.U8();
  r.Skip(2);
  units.user_id = r.U32();
  units.game_id = r.U32();
  units.aux_score = r.U32();
  r.Skip(8);
  units.lobby_counter = r.I32();
  units.gold = r.I32();
  units.lottery_tickets = r.I32();
  // Copied by absolute offset because the reader stands at 40 here; the Skip below moves it past
  // the field to 72, where charm starts.
  CopyTextField(units.account, sizeof units.account, p + 40, 32);
  r.Skip(32);
  units.charm = r.I32();
  units.bank_deposit = r.I32();

  // The payload never exceeds a packet, so the rest fits the helper's 16-bit size.
  const size_t rest = size - kLogonSuccessMinSize;
  // Blocks start at byte 324, although the last fixed field read ends at 80.
  CRecvPacketHelper blocks(p + kLogonSuccessMinSize,
                           static_cast<uint16_t>(rest > 0xFFFF ? 0xFFFF : rest));
  tagDataDescribe d;
  // GetData fills d on each call, so d.type is only meaningful after the first one; DTP_NULL ends
  // the walk. A field whose block does not arrive keeps its earlier value.
  for (const void* b = blocks.GetData(d); d.type != DTP_NULL; b = blocks.GetData(d)) {
    switch (d.type) {
      case DTP_NICKNAME:
        CopyBlockText(units.nickname, b, d.size);
        break;
      case DTP_SERVER_PASSWORD:
        CopyBlockText(units.server_password, b, d.size);
        break;
      case DTP_SHOW_MODIFY_TIP: {
        units.show_modify_tip = false;
        if (d.size <= 4) {
          uint8_t word[4] = {};
          if (b != nullptr && d.size > 0) std::memcpy(word, b, d.size);
          // Little-endian, with missing high bytes as zero: 01 00 gives 1 and sets the flag, 00 01
          // gives 256 and does not. A block over four bytes leaves it false.
          const uint32_t v = word[0] | (word[1] << 8) | (word[2] << 16) | (uint32_t{word[3]} << 24);
          units.show_modify_tip = v == 1;
        }
        break;
      }
      default:  // 9, 301, 305 and anything unknown: not used
        break;
    }
  }
  return true;
}

bool ReadLogonError(const void* data, size_t size, std::string* text_utf8) {
  if (data == nullptr || size < kLogonErrorMinSize) {
    MJ_RECORD_ERROR();
    return false;
  }
  // Cleared even when only the code arrived, so a 4-byte record returns true with empty text; a
  // 10-byte one yields up to 5 text bytes.
  text_utf8->clear();
  if (size > kLogonErrorMinSize) {
    // The text runs to the end of the payload; its last byte is taken as the end.
    const auto* p = static_cast<const uint8_t*>(data) + kLogonErrorMinSize;
    *text_utf8 = TextFieldUtf8(p, size - kLogonErrorMinSize - 1);
  }
  return true;
}

bool ReadCheckAccountResult(const void* data, size_t size, std::string* text_utf8) {
  if (data == nullptr || size != kCheckAccountResultSize) {
    MJ_RECORD_ERROR();
    return false;
  }
  // The text field spans the remaining 131 bytes.
  const auto* p = static_cast<const uint8_t*>(data) + kCheckAccountResultTextOffset;
  *text_utf8 = TextFieldUtf8(p, kCheckAccountResultSize - kCheckAccountResultTextOffset);
  return true;
}
