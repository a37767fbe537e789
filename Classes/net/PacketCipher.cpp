/*
 * Builds and enciphers packets, deciphers them in place, and cuts a received byte stream into
 * whole packets. The first four bytes stay clear; behind them each byte goes through a table
 * shifted by a running offset, and each 32-bit cipher word yields the key for the next. Both ends
 * must therefore process a direction's packets in the same order without gaps. The client's first
 * packet carries the starting key at offset 8, which the server needs before it can send.
 */
#include "Classes/net/PacketCipher.h"

#include <cstring>

namespace {

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);  // may be unaligned
  return w;
}

inline void StoreWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t LoadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Bytes missing up to the next multiple of 4: length 10 gives 2, length 12 gives 0 through the
// outer modulo.
inline size_t PadOf(size_t len) { return (4 - len % 4) % 4; }

// NextKey(c) ^ KEY_MASK, written so the high half needs no second shift.
constexpr uint32_t UnmaskedNextKey(uint32_t c) {
  // Each half is multiplied on its own and keeps the top 16 bits of its result: those of the high
  // half stay in place, those of the low half move down.
  return (((c >> 16) * KEY_MULTIPLIER + KEY_ADDEND) & 0xFFFF0000u) |
         (((c & 0xFFFFu) * KEY_MULTIPLIER + KEY_ADDEND) >> 16);
}
static_assert(UnmaskedNextKey(0x12345678u) == (NextKey(0x12345678u) ^ KEY_MASK));

size_t BuildAndEncipher(tagCipherState& state, uint16_t main_cmd, uint16_t sub_cmd,
                        std::span<const uint8_t> payload, std::span<uint8_t> out,
                        bool insert_key) {
  if (payload.size() > MAX_PAYLOAD_SIZE) return 0;
  const size_t plain_len = PACKET_MIN_SIZE + payload.size();
  const bool first = insert_key && state.send_count == 0;
  const size_t need = first ? plain_len + PACKET_KEY_SIZE : plain_len + PadOf(plain_len);
  if (out.size() < need) return 0;
  StoreU16(out.data() + 4, main_cmd);
  StoreU16(out.data() + 6, sub_cmd);
  if (!payload.empty()) std::memcpy(out.data() + 8, payload.data(), payload.size());
  return EncipherPacket(state, out, plain_len, insert_key);
}

}  // namespace

// A send_count of 0 makes the next packet enciphered with insert_key load the starting key over
// these placeholders. The map offsets are not reset there, so they have to be reset here.
void tagCipherState::ResetForConnect() {
  send_map_offset = 0;
  recv_map_offset = 0;
  send_key = PLACEHOLDER_KEY;
  recv_key = PLACEHOLDER_KEY;
  send_count = 0;
}

// Returns the number of bytes to transmit, which leaves out pad bytes but counts an inserted key.
// A 10-byte plain packet needs 14 bytes of buffer and sends 14 with the key; without it, it needs
// 12 and sends 10. A refusal returns 0 before the state changes, so the key stream stays in step.
size_t EncipherPacket(tagCipherState& state, std::span<uint8_t> buffer, size_t plain_len,
                      bool insert_key) {
  if (plain_len < PACKET_MIN_SIZE || plain_len > MAX_PACKET_SIZE) return 0;
  const size_t pad = PadOf(plain_len);
  const bool first = insert_key && state.send_count == 0;
  // The first packet is moved up by the key; its pad bytes are never transmitted.
  const size_t need = first ? plain_len + PACKET_KEY_SIZE : plain_len + pad;
  if (buffer.size() < need) return 0;
  uint8_t* const p = buffer.data();

  if (first) {
    state.send_key = INITIAL_KEY;
    state.recv_key = INITIAL_KEY;
  }

  // One pass: substitute a word's bytes, then chain it into the key stream. The key chain
  // is serial, so the substitution of the next word overlaps it.
  uint8_t off = state.send_map_offset;
  uint32_t sum = 0;
  // The key is carried without its mask, which is applied to the plain side instead: that
  // takes one step off the serial chain of NextKey.
  uint32_t k = state.send_key ^ KEY_MASK;
  // The clear header is 4 bytes, so the length modulo 4 is also the remainder of the enciphered
  // part: 14 bytes give (14 - 4) / 4 = 2 full words and a 2-byte tail.
  const size_t full_words = (plain_len - 4) / 4;
  uint8_t* q = p + 4;
  for (size_t i = 0; i < full_words; ++i, q += 4) {
    const uint8_t b0 = q[0], b1 = q[1], b2 = q[2], b3 = q[3];
    // The check byte covers plain bytes, so they are summed before the cipher word overwrites
    // them.
    sum += b0 + b1 + b2 + b3;
    uint32_t w = static_cast<uint32_t>(SEND_BYTE_MAP[static_cast<uint8_t>(b0 + off)]) |
                 static_cast<uint32_t>(SEND_BYTE_MAP[static_cast<uint8_t>(b1 + off + 3)]) << 8 |
                 static_cast<uint32_t>(SEND_BYTE_MAP[static_cast<uint8_t>(b2 + off + 6)]) << 16 |
                 static_cast<uint32_t>(SEND_BYTE_MAP[static_cast<uint8_t>(b3 + off + 9)]) << 24;
    off = static_cast<uint8_t>(off + 12);
    w = (w ^ KEY_MASK) ^ k;
    StoreWord(q, w);
    k = UnmaskedNextKey(w);
  }
  if (pad != 0) {
    // The last word: plain bytes substituted, pad bytes zero (and enciphered as zero).
    const size_t tail = 4 - pad;
    uint32_t w = 0;
    for (size_t j = 0; j < tail; ++j) {
      sum += q[j];
      w |= static_cast<uint32_t>(SEND_BYTE_MAP[static_cast<uint8_t>(q[j] + off)]) << (8 * j);
      off = static_cast<uint8_t>(off + 3);
    }
    w = (w ^ KEY_MASK) ^ k;
    StoreWord(q, w);
    k = UnmaskedNextKey(w);
  }
  k ^= KEY_MASK;
  state.send_map_offset = off;

  p[0] = PACKET_MARKER;
  p[1] = static_cast<uint8_t>(0u - sum);
  size_t sent = plain_len;
  if (first) {
    // The key goes in after enciphering, so it is part of neither the check byte nor the chain.
    // Source and target overlap, hence memmove.
    std::memmove(p + 12, p + 8, plain_len - 8);
    // send_key still holds the starting key here; it must be written out before k replaces it
    // below.
    StoreWord(p + 8, state.send_key);
    sent += PACKET_KEY_SIZE;
  }
  StoreU16(p + 2, static_cast<uint16_t>(sent));
  state.send_count += 1;
  state.send_key = k;
  return sent;
}

// Expects a packet whose inserted key, if any, is already cut out. Up to three bytes behind the
// packet are overwritten, so the next packet must not lie there. The check byte is left to the
// caller.
size_t DecipherPacket(tagCipherState& state, std::span<uint8_t> buffer, size_t packet_size) {
  if (packet_size < PACKET_MIN_SIZE || packet_size > MAX_PACKET_SIZE) return 0;
  const size_t pad = PadOf(packet_size);
  if (buffer.size() < packet_size + pad) return 0;
  uint8_t* const p = buffer.data();

  uint32_t k = state.recv_key;
  uint8_t off = state.recv_map_offset;
  const size_t full_words = (packet_size - 4) / 4;
  uint8_t* q = p + 4;
  // Each key depends only on the previous cipher word, so this loop has no long chain.
  for (size_t i = 0; i < full_words; ++i, q += 4) {
    const uint32_t c = LoadWord(q);
    const uint32_t w = c ^ k;
    k = NextKey(c);
    // Takes the sender's offset off after the table lookup, modulo 256: a looked-up 5 with offset
    // 12 gives 249, as 249 + 12 wraps to 5.
    q[0] = static_cast<uint8_t>(RECV_BYTE_MAP[w & 0xFF] - off);
    q[1] = static_cast<uint8_t>(RECV_BYTE_MAP[(w >> 8) & 0xFF] - (off + 3));
    q[2] = static_cast<uint8_t>(RECV_BYTE_MAP[(w >> 16) & 0xFF] - (off + 6));
    q[3] = static_cast<uint8_t>(RECV_BYTE_MAP[w >> 24] - (off + 9));
    off = static_cast<uint8_t>(off + 12);
  }
  if (pad != 0) {
    // The sender enciphered zero pad bytes, so its cipher text there is the key's top bytes.
    const size_t tail = 4 - pad;
    // NextKey needs the whole cipher word, yet the pad bytes were not sent. With tail 2, q[2] and
    // q[3] become bits 16 to 23 and 24 to 31 of k, which the xor below turns into zeros.
    for (size_t j = tail; j < 4; ++j) q[j] = static_cast<uint8_t>(k >> (8 * j));
    const uint32_t c = LoadWord(q);
    const uint32_t w = c ^ k;
    k = NextKey(c);
    StoreWord(q, w);
    for (size_t j = 0; j < tail; ++j) {
      q[j] = static_cast<uint8_t>(RECV_BYTE_MAP[q[j]] - off);
      off = static_cast<uint8_t>(off + 3);
    }
  }
  state.recv_key = k;
  state.recv_map_offset = off;
  return packet_size;
}

// Gives the byte that brings the sum behind the header to 0 modulo 256: a sum of 300 gives 212,
// and 300 + 212 = 512.
uint8_t PacketCheck(std::span<const uint8_t> plain_packet) {
  uint32_t sum = 0;
  for (size_t i = PACKET_HEADER_SIZE; i < plain_packet.size(); ++i) sum += plain_packet[i];
  return static_cast<uint8_t>(0u - sum);
}

// The payload points into plain_packet, so that memory must outlive the view.
tagPacketView ViewPacket(std::span<const uint8_t> plain_packet) {
  tagPacketView view;
  if (plain_packet.size() < PACKET_MIN_SIZE) return view;
  view.command.main_cmd = LoadU16(plain_packet.data() + 4);
  view.command.sub_cmd = LoadU16(plain_packet.data() + 6);
  view.payload = plain_packet.subspan(PACKET_MIN_SIZE);
  return view;
}

size_t CClientCipher::EncodePacket(uint16_t main_cmd, uint16_t sub_cmd,
                                   std::span<const uint8_t> payload, std::span<uint8_t> out) {
  return BuildAndEncipher(state_, main_cmd, sub_cmd, payload, out, true);
}

// Cuts the key out of the first packet so that the rest is handled like a later one: 18 received
// bytes become 14. On kBadCheck the receive key and offset have already advanced and plain_size is
// set.
CServerCipher::Result CServerCipher::Decipher(std::span<uint8_t> buffer, size_t packet_size,
                                              bool verify_check, size_t* plain_size) {
  uint8_t* const p = buffer.data();
  size_t size = packet_size;
  if (!has_key_) {
    // The shortened packet must still be a valid one, with room for its pad bytes.
    if (size < PACKET_MIN_SIZE + PACKET_KEY_SIZE || size > MAX_FIRST_PACKET_SIZE ||
        buffer.size() < size) {
      return Result::kMalformed;
    }
    const uint32_t key = LoadWord(p + 8);
    std::memmove(p + 8, p + 12, size - 12);
    size -= PACKET_KEY_SIZE;
    StoreU16(p + 2, static_cast<uint16_t>(size));
    state_.recv_key = key;
    state_.send_key = key;
    has_key_ = true;
  }
  if (DecipherPacket(state_, buffer, size) == 0) return Result::kMalformed;
  if (plain_size) *plain_size = size;
  if (verify_check && PacketCheck(std::span<const uint8_t>(p, size)) != p[1]) {
    return Result::kBadCheck;
  }
  return Result::kOk;
}

size_t CServerCipher::EncodePacket(uint16_t main_cmd, uint16_t sub_cmd,
                                   std::span<const uint8_t> payload, std::span<uint8_t> out) {
  if (!has_key_) return 0;
  return BuildAndEncipher(state_, main_cmd, sub_cmd, payload, out, false);
}

CPacketReassembler::CPacketReassembler(size_t capacity, size_t first_limit, size_t limit)
    : buffer_(new uint8_t[capacity]),
      capacity_(capacity),
      first_limit_(first_limit),
      limit_(limit) {}

// Moves the unread bytes to the front so that the free room is one stretch. A span from an earlier
// call must not be used after this.
std::span<uint8_t> CPacketReassembler::WritableSpace() {
  if (begin_ != 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  return {buffer_.get() + end_, capacity_ - end_};
}

void CPacketReassembler::Commit(size_t n) {
  const size_t room = capacity_ - end_;
  end_ += n < room ? n : room;
}

// May take fewer bytes than given; the caller draws packets with Next and then feeds the rest.
size_t CPacketReassembler::Feed(std::span<const uint8_t> data) {
  std::span<uint8_t> room = WritableSpace();
  const size_t n = data.size() < room.size() ? data.size() : room.size();
  if (n != 0) std::memcpy(room.data(), data.data(), n);
  Commit(n);
  return n;
}

// Consumes bytes only when it returns kPacket, so a bad marker stays in front and is reported
// again until Clear.
CPacketReassembler::Status CPacketReassembler::Next(std::span<uint8_t> out, size_t* size) {
  if (Size() < PACKET_MIN_SIZE) return Status::kNeedMore;
  const uint8_t* p = buffer_.get() + begin_;
  if (p[0] != PACKET_MARKER) return Status::kBadMarker;
  const size_t packet_size = LoadU16(p + 2);
  const size_t limit = taken_any_ ? limit_ : first_limit_;
  // The length is judged before waiting for the body, so an impossible one is refused at once.
  // first_limit_ holds until a packet has been taken.
  if (packet_size < PACKET_MIN_SIZE || packet_size > limit) return Status::kBadSize;
  if (Size() < packet_size) return Status::kNeedMore;
  if (out.size() < packet_size) return Status::kBadSize;
  std::memcpy(out.data(), p, packet_size);
  begin_ += packet_size;
  if (begin_ == end_) begin_ = end_ = 0;
  taken_any_ = true;
  if (size) *size = packet_size;
  return Status::kPacket;
}

void CPacketReassembler::Clear() {
  begin_ = end_ = 0;
  taken_any_ = false;
}
