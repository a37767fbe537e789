/*
 * Enciphers and deciphers packets in place, one 32-bit word at a time from offset 4, and cuts a
 * received byte stream into packets. Sending substitutes the bytes through a map at a running
 * offset, then xors the word with a key derived from the previous cipher word; receiving undoes
 * the two steps in reverse. Block kernels chosen for the CPU take the bulk of a packet and hand
 * offset, key and byte sum on to a scalar loop for the rest. Offsets and keys carry over between
 * packets, so a connection's packets must be deciphered exactly once and in the order they were
 * enciphered.
 */
#include "protocol/PacketCipher.h"

#include <cstring>

#include "protocol/PacketCipherKernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MJ_CIPHER_X86 1
#else
#define MJ_CIPHER_X86 0
#endif

namespace {

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);  // may be unaligned
  return w;
}

inline void StoreWord(uint8_t* p, uint32_t w) {
  std::memcpy(p, &w, 4);
}

inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t LoadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The outer modulo turns a pad of 4 into 0: a length of 13 gives 3, a length of 16 gives 0.
inline size_t PadOf(size_t len) {
  return (4 - len % 4) % 4;
}

// Works out the room needed by the same rule as EncipherPacketWith, so nothing is written to out
// when it is too small. A 5-byte payload makes plain_len 13, which needs 16 bytes with padding, or
// 17 as a first packet with its key. Bytes 0 to 3 are left for the transform to fill.
size_t BuildAndEncipher(tagCipherState& state, uint16_t main_cmd, uint16_t sub_cmd,
                        std::span<const uint8_t> payload, std::span<uint8_t> out, bool insert_key) {
  if (payload.size() > MAX_PAYLOAD_SIZE) return 0;
  const size_t plain_len = PACKET_MIN_SIZE + payload.size();
  const bool first = insert_key && state.send_count == 0;
  const size_t need = first ? plain_len + PACKET_KEY_SIZE : plain_len + PadOf(plain_len);
  if (out.size() < need) return 0;
  StoreU16(out.data() + 4, main_cmd);
  StoreU16(out.data() + 6, sub_cmd);
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!payload.empty()) std::memcpy(out.data() + 8, payload.data(), payload.size());
  return EncipherPacket(state, out, plain_len, insert_key);
}

}  // namespace

void tagCipherState::ResetForConnect() {
  send_map_offset = 0;
  recv_map_offset = 0;
  send_key = PLACEHOLDER_KEY;
  recv_key = PLACEHOLDER_KEY;
  // A count of zero is what makes the next packet sent with insert_key restart both keys and carry
  // the key.
  send_count = 0;
}

namespace {

using mjnet_detail::CipherImpl;

// The search for the best implementation runs once per process and is then remembered. An explicit
// request is checked on each call, so a kernel is not entered on a CPU that lacks its
// instructions.
CipherImpl Resolve(CipherImpl impl) {
  if (impl == CipherImpl::kBest) {
    static const CipherImpl best =
        mjnet_detail::CipherImplAvailable(CipherImpl::kAvx512Vbmi) ? CipherImpl::kAvx512Vbmi
        : mjnet_detail::CipherImplAvailable(CipherImpl::kAvx2)     ? CipherImpl::kAvx2
        : mjnet_detail::CipherImplAvailable(CipherImpl::kSsse3)    ? CipherImpl::kSsse3
                                                                   : CipherImpl::kScalar;
    return best;
  }
  return mjnet_detail::CipherImplAvailable(impl) ? impl : CipherImpl::kScalar;
}

// The send transform from q (offset 4) on: full_words words, then tail (0..3) plain bytes
// of a last word whose pad bytes are zero. The key runs unmasked (the mask goes on the
// substituted word instead) and as its two 16-bit halves, which never mix: that leaves
// multiply, add, shift and xor on each serial chain.
void EncipherScalar(uint8_t* q, size_t full_words, size_t tail, uint8_t& off, uint32_t& sum,
                    uint32_t& lo, uint32_t& hi) {
  // lo and hi hold the key already xored with KEY_MASK, so masking s here gives the same cipher
  // word as s ^ key. The products wrap at 32 bits and the shift leaves each half below 0x10000,
  // which the next xor and the join into one word rely on.
  auto chain = [&](uint8_t* at, uint32_t s) {
    s ^= KEY_MASK;
    const uint32_t wl = (s & 0xFFFFu) ^ lo;
    const uint32_t wh = (s >> 16) ^ hi;
    StoreWord(at, wl | wh << 16);
    lo = (wl * KEY_MULTIPLIER + KEY_ADDEND) >> 16;
    hi = (wh * KEY_MULTIPLIER + KEY_ADDEND) >> 16;
  };
  for (size_t i = 0; i < full_words; ++i, q += 4) {
    // The plain bytes are read out before chain overwrites them in place, and the sum for the
    // check byte is taken over them.
    const uint8_t b0 = q[0], b1 = q[1], b2 = q[2], b3 = q[3];
    sum += b0 + b1 + b2 + b3;
    // Map positions step by 3 per byte and wrap at 256. With off at 250 the four bytes are shifted
    // by 250, 253, 0 and 3, and off becomes 6 for the next word.
    const uint32_t s =
        static_cast<uint32_t>(SEND_BYTE_MAP[static_cast<uint8_t>(b0 + off)]) |
        static_cast<uint32_t>(SEND_BYTE_MAP[static_cast<uint8_t>(b1 + off + 3)]) << 8 |
        static_cast<uint32_t>(SEND_BYTE_MAP[static_cast<uint8_t>(b2 + off + 6)]) << 16 |
        static_cast<uint32_t>(SEND_BYTE_MAP[static_cast<uint8_t>(b3 + off + 9)]) << 24;
    off = static_cast<uint8_t>(off + 12);
    chain(q, s);
  }
  if (tail != 0) {
    // Plain bytes substituted, pad bytes zero (and enciphered as zero).
    uint32_t s = 0;
    // Pad bytes skip the map, the sum and the offset, so a tail of 1 moves off by 3 rather than
    // 12. The receiver has to count the same way or the next packet starts at the wrong offset.
    for (size_t j = 0; j < tail; ++j) {
      sum += q[j];
      s |= static_cast<uint32_t>(SEND_BYTE_MAP[static_cast<uint8_t>(q[j] + off)]) << (8 * j);
      off = static_cast<uint8_t>(off + 3);
    }
    // Writes a whole word, pad bytes included, which is why the buffer needs room past plain_len.
    // The next key depends on all four cipher bytes.
    chain(q, s);
  }
}

// The receive transform from q (offset 4) on: full_words words, then a last word of tail
// (0..3) bytes whose pad bytes are rebuilt from the key.
void DecipherScalar(uint8_t* q, size_t full_words, size_t tail, uint8_t& off, uint32_t& k) {
  // Each key depends only on the previous cipher word, so this loop has no long chain.
  for (size_t i = 0; i < full_words; ++i, q += 4) {
    const uint32_t c = LoadWord(q);
    const uint32_t w = c ^ k;
    k = NextKey(c);
    // Undoes the sender's steps backwards: map first, then subtract the offset. With off at 250, a
    // plain byte 10 was sent as map position 4; here the map returns 4, and 4 - 250 wraps to 10.
    q[0] = static_cast<uint8_t>(RECV_BYTE_MAP[w & 0xFF] - off);
    q[1] = static_cast<uint8_t>(RECV_BYTE_MAP[(w >> 8) & 0xFF] - (off + 3));
    q[2] = static_cast<uint8_t>(RECV_BYTE_MAP[(w >> 16) & 0xFF] - (off + 6));
    q[3] = static_cast<uint8_t>(RECV_BYTE_MAP[w >> 24] - (off + 9));
    off = static_cast<uint8_t>(off + 12);
  }
  if (tail != 0) {
    // The sender enciphered zero pad bytes, so its cipher text there is the key's top bytes.
    for (size_t j = tail; j < 4; ++j) q[j] = static_cast<uint8_t>(k >> (8 * j));
    // With the pad bytes restored this is the sender's full cipher word. NextKey needs it whole,
    // or the key for the next packet would differ from the sender's.
    const uint32_t c = LoadWord(q);
    const uint32_t w = c ^ k;
    k = NextKey(c);
    StoreWord(q, w);
    for (size_t j = 0; j < tail; ++j) {
      q[j] = static_cast<uint8_t>(RECV_BYTE_MAP[q[j]] - off);
      off = static_cast<uint8_t>(off + 3);
    }
  }
}

}  // namespace

bool mjnet_detail::CipherImplAvailable(CipherImpl impl) {
  switch (impl) {
    case CipherImpl::kBest:
    case CipherImpl::kScalar:
      return true;
    case CipherImpl::kAvx2:
#if MJ_CIPHER_X86
      return HasAvx2();
#else
      return false;
#endif
    case CipherImpl::kAvx512Vbmi:
#if MJ_CIPHER_X86
      return HasAvx512Vbmi() && HasAvx2();
#else
      return false;
#endif
    case CipherImpl::kSsse3:
#if MJ_CIPHER_X86
      return HasSsse3();
#else
      return false;
#endif
  }
  // Reached for a value outside the enumerators; Resolve then falls back to the scalar code.
  return false;
}

size_t mjnet_detail::EncipherPacketWith(CipherImpl impl, tagCipherState& state,
                                        std::span<uint8_t> buffer, size_t plain_len,
                                        bool insert_key) {
  if (plain_len < PACKET_MIN_SIZE || plain_len > MAX_PACKET_SIZE) return 0;
  const size_t pad = PadOf(plain_len);
  const bool first = insert_key && state.send_count == 0;
  // The first packet is moved up by the key; its pad bytes are never transmitted.
  const size_t need = first ? plain_len + PACKET_KEY_SIZE : plain_len + pad;
  if (buffer.size() < need) return 0;
  uint8_t* const p = buffer.data();

  // Comes after the size checks, so a refused packet leaves the keys alone. recv_key is set as
  // well because the server uses the key it receives for both directions.
  if (first) {
    state.send_key = INITIAL_KEY;
    state.recv_key = INITIAL_KEY;
  }

  uint8_t off = state.send_map_offset;
  uint32_t sum = 0;
  const uint32_t unmasked = state.send_key ^ KEY_MASK;
  uint32_t lo = unmasked & 0xFFFFu, hi = unmasked >> 16;
  // The 4 header bytes stay in clear. Being one whole word, they do not change the remainder, so
  // the pad of plain_len also gives the tail.
  size_t full_words = (plain_len - 4) / 4;
  uint8_t* q = p + 4;
  const CipherImpl use = Resolve(impl);
#if MJ_CIPHER_X86
  // The kernels continue one key chain, so they must run front to back. A plain_len of 109 leaves
  // 26 full words and a tail of 1: one AVX-512 block of 16, one AVX2 block of 8, then 2 words and
  // the tail for the scalar loop.
  if (use == CipherImpl::kAvx512Vbmi) {
    const size_t blocks = full_words / 16;
    mjnet_detail::EncipherBlocksAvx512Vbmi(q, blocks, &off, &sum, &lo, &hi);
    q += 64 * blocks;
    full_words -= 16 * blocks;
  }
  if (use == CipherImpl::kAvx2 || use == CipherImpl::kAvx512Vbmi) {
    const size_t blocks = full_words / 8;
    mjnet_detail::EncipherBlocksAvx2(q, blocks, &off, &sum, &lo, &hi);
    q += 32 * blocks;
    full_words -= 8 * blocks;
  } else if (use == CipherImpl::kSsse3) {
    const size_t blocks = full_words / 4;
    mjnet_detail::EncipherBlocksSsse3(q, blocks, &off, &sum, &lo, &hi);
    q += 16 * blocks;
    full_words -= 4 * blocks;
  }
#else
  (void)use;  // only the scalar implementation here
#endif
  EncipherScalar(q, full_words, pad == 0 ? 0 : 4 - pad, off, sum, lo, hi);
  state.send_map_offset = off;

  p[0] = PACKET_MARKER;
  // Makes the plain bytes and the check add up to 0 modulo 256: a sum of 0x1F4 gives 0x0C. The
  // inserted key is not part of it.
  p[1] = static_cast<uint8_t>(0u - sum);
  size_t sent = plain_len;
  if (first) {
    // Opens a 4-byte gap after the command once enciphering is done, so the key itself stays in
    // clear. The ranges overlap, hence memmove. send_key still holds the starting key at this
    // point and is replaced further down.
    std::memmove(p + 12, p + 8, plain_len - 8);
    StoreWord(p + 8, state.send_key);
    sent += PACKET_KEY_SIZE;
  }
  // The size counts the inserted key but not the pad bytes: a 5-byte payload gives 17 for a first
  // packet and 13 for a later one.
  StoreU16(p + 2, static_cast<uint16_t>(sent));
  state.send_count += 1;
  // Puts the mask back, so the stored key has the form NextKey returns and the next packet
  // continues from it.
  state.send_key = (hi << 16 | lo) ^ KEY_MASK;
  return sent;
}

// Splits the packet into blocks, words and tail just as the sender's side does. Up to three bytes
// behind packet_size are overwritten when the pad is rebuilt, so a following packet must not lie
// there.
size_t mjnet_detail::DecipherPacketWith(CipherImpl impl, tagCipherState& state,
                                        std::span<uint8_t> buffer, size_t packet_size) {
  if (packet_size < PACKET_MIN_SIZE || packet_size > MAX_PACKET_SIZE) return 0;
  const size_t pad = PadOf(packet_size);
  if (buffer.size() < packet_size + pad) return 0;

  uint32_t k = state.recv_key;
  uint8_t off = state.recv_map_offset;
  size_t full_words = (packet_size - 4) / 4;
  uint8_t* q = buffer.data() + 4;
  const CipherImpl use = Resolve(impl);
#if MJ_CIPHER_X86
  if (use == CipherImpl::kAvx512Vbmi) {
    const size_t blocks = full_words / 16;
    mjnet_detail::DecipherBlocksAvx512Vbmi(q, blocks, &off, &k);
    q += 64 * blocks;
    full_words -= 16 * blocks;
  }
  if (use == CipherImpl::kAvx2 || use == CipherImpl::kAvx512Vbmi) {
    const size_t blocks = full_words / 8;  // after AVX-512: the one half block left, if any
    mjnet_detail::DecipherBlocksAvx2(q, blocks, &off, &k);
    q += 32 * blocks;
    full_words -= 8 * blocks;
  } else if (use == CipherImpl::kSsse3) {
    const size_t blocks = full_words / 4;
    mjnet_detail::DecipherBlocksSsse3(q, blocks, &off, &k);
    q += 16 * blocks;
    full_words -= 4 * blocks;
  }
#else
  (void)use;  // only the scalar implementation here
#endif
  DecipherScalar(q, full_words, pad == 0 ? 0 : 4 - pad, off, k);
  state.recv_key = k;
  state.recv_map_offset = off;
  return packet_size;
}

size_t EncipherPacket(tagCipherState& state, std::span<uint8_t> buffer, size_t plain_len,
                      bool insert_key) {
  return mjnet_detail::EncipherPacketWith(CipherImpl::kBest, state, buffer, plain_len, insert_key);
}

size_t DecipherPacket(tagCipherState& state, std::span<uint8_t> buffer, size_t packet_size) {
  return mjnet_detail::DecipherPacketWith(CipherImpl::kBest, state, buffer, packet_size);
}

// Expects the key of a client's first packet to be removed already, since everything from offset 4
// on is summed.
uint8_t PacketCheck(std::span<const uint8_t> plain_packet) {
  uint32_t sum = 0;
  for (size_t i = PACKET_HEADER_SIZE; i < plain_packet.size(); ++i) sum += plain_packet[i];
  return static_cast<uint8_t>(0u - sum);
}

// A packet under 8 bytes gives command 0/0 and an empty payload, which looks the same as a real
// 0/0 packet without payload.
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
    // Takes the key out and closes the gap before deciphering, because the key was inserted after
    // enciphering. For a size of 17, 5 bytes move from offset 12 to 8 and the size becomes 13; the
    // 4 bytes freed leave room for up to 3 pad bytes.
    const uint32_t key = LoadWord(p + 8);
    std::memmove(p + 8, p + 12, size - 12);
    size -= PACKET_KEY_SIZE;
    StoreU16(p + 2, static_cast<uint16_t>(size));
    state_.recv_key = key;
    state_.send_key = key;
    has_key_ = true;
  }
  if (DecipherPacket(state_, buffer, size) == 0) return Result::kMalformed;
  // Set before the check is compared, so the caller gets the size on kBadCheck too. On kMalformed
  // it is left as it was.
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

// The storage starts uninitialised; begin_ and end_ mark the bytes that count. capacity must cover
// the largest accepted packet, or a larger one can never become whole and Next keeps answering
// kNeedMore.
CPacketReassembler::CPacketReassembler(size_t capacity, size_t first_limit, size_t limit)
    : buffer_(new uint8_t[capacity]),
      capacity_(capacity),
      first_limit_(first_limit),
      limit_(limit) {}

// With begin_ 10 and end_ 30, the 20 held bytes move to the front and end_ becomes 20. Do not call
// Next between writing here and Commit: it may set end_ back to 0, and Commit would then count the
// wrong bytes.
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

// May take less than it is given when the buffer is full. The caller then has to drain packets
// with Next and feed the rest again.
size_t CPacketReassembler::Feed(std::span<const uint8_t> data) {
  std::span<uint8_t> room = WritableSpace();
  const size_t n = data.size() < room.size() ? data.size() : room.size();
  if (n != 0) std::memcpy(room.data(), data.data(), n);
  Commit(n);
  return n;
}

CPacketReassembler::Status CPacketReassembler::Next(std::span<uint8_t> out, size_t* size) {
  // Eight bytes are awaited even to test the marker; no valid packet is shorter, so this delays
  // none.
  if (Size() < PACKET_MIN_SIZE) return Status::kNeedMore;
  const uint8_t* p = buffer_.get() + begin_;
  if (p[0] != PACKET_MARKER) return Status::kBadMarker;
  const size_t packet_size = LoadU16(p + 2);
  const size_t limit = taken_any_ ? limit_ : first_limit_;
  // Judged before the whole packet has arrived, so an oversized one is refused at once instead of
  // being waited for.
  if (packet_size < PACKET_MIN_SIZE || packet_size > limit) return Status::kBadSize;
  if (Size() < packet_size) return Status::kNeedMore;
  if (out.size() < packet_size) return Status::kBadSize;
  std::memcpy(out.data(), p, packet_size);
  begin_ += packet_size;
  // Rewinding an empty buffer spares WritableSpace the move.
  if (begin_ == end_) begin_ = end_ = 0;
  taken_any_ = true;
  if (size) *size = packet_size;
  return Status::kPacket;
}

// Keeps the allocation; the old bytes merely fall outside begin_ to end_.
void CPacketReassembler::Clear() {
  begin_ = end_ = 0;
  taken_any_ = false;
}
