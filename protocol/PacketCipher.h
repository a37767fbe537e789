#pragma once
// Packet framing and cipher shared by the client and the local server.
//
//   layout      tagPacketHeader, CMD_Command and the size limits
//   constants   the byte maps and the key update
//   transforms  EncipherPacket / DecipherPacket over spans (no sockets)
//   sides       CClientCipher (first packet carries the key), CServerCipher (its mirror)
//   framing     CPacketReassembler: bytes in, whole packets out
//
// A packet on the wire: marker (0x66), check, packet_size (uint16, whole packet), then the
// enciphered command (main_cmd, sub_cmd: uint16 each) and payload. Little-endian throughout.
// The client's first packet on a connection has its 32-bit starting key in clear at offset 8.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

static_assert(std::endian::native == std::endian::little,
              "the cipher reads words in host order; port the word access first");

// ---- layout ----------------------------------------------------------------------------

constexpr uint8_t PACKET_MARKER = 0x66;
constexpr size_t PACKET_HEADER_SIZE = 4;   // marker, check, packet_size
constexpr size_t PACKET_COMMAND_SIZE = 4;  // main_cmd, sub_cmd
constexpr size_t PACKET_KEY_SIZE = 4;      // only in the client's first packet
constexpr size_t PACKET_MIN_SIZE = PACKET_HEADER_SIZE + PACKET_COMMAND_SIZE;  // 8
constexpr size_t MAX_PAYLOAD_SIZE = 8192;
constexpr size_t MAX_PACKET_SIZE = PACKET_MIN_SIZE + MAX_PAYLOAD_SIZE;       // 8200
constexpr size_t MAX_FIRST_PACKET_SIZE = MAX_PACKET_SIZE + PACKET_KEY_SIZE;  // 8204
// Room for enciphering one packet: the largest packet, the key and three pad bytes.
constexpr size_t ENCRYPT_BUFFER_SIZE = MAX_PACKET_SIZE + PACKET_KEY_SIZE + 3;  // 8207
// Room for deciphering one packet: the largest packet rounded up to a whole word.
constexpr size_t DECRYPT_BUFFER_SIZE = (MAX_PACKET_SIZE + 3) / 4 * 4;  // 8200
// A server parses the client's first packet (with its key) in a buffer this large.
constexpr size_t SERVER_DECRYPT_BUFFER_SIZE = MAX_FIRST_PACKET_SIZE + 3;  // 8207

struct CMD_Command {
  uint16_t main_cmd = 0;
  uint16_t sub_cmd = 0;
};

struct tagPacketHeader {
  uint8_t marker = 0;
  uint8_t check = 0;
  uint16_t packet_size = 0;
};

// ---- constants ---------------------------------------------------------------------------

constexpr std::array<uint8_t, 256> SEND_BYTE_MAP = {
    0x80, 0x8F, 0xBF, 0x45, 0x3A, 0xA3, 0x25, 0x3D, 0x50, 0x1E, 0xCB, 0x7C, 0xAA, 0xA5, 0x4C, 0x78,
    0x18, 0x69, 0x6F, 0xA0, 0xF5, 0x57, 0xAD, 0x93, 0xA7, 0x7A, 0x98, 0x2B, 0x7D, 0x7F, 0x89, 0x19,
    0x76, 0x46, 0x1C, 0xD8, 0xB9, 0x4F, 0x52, 0x51, 0x70, 0x07, 0xCF, 0x5C, 0x28, 0x56, 0x71, 0x86,
    0x62, 0x23, 0x11, 0x5A, 0xB3, 0x75, 0xEA, 0x39, 0xD4, 0x64, 0xC6, 0x03, 0xDB, 0x41, 0xEF, 0x1A,
    0x8D, 0xA2, 0xF7, 0x6C, 0x31, 0x21, 0x5B, 0xD9, 0xB1, 0xFA, 0x12, 0x0A, 0x60, 0x01, 0x42, 0xDD,
    0xCC, 0x1F, 0x6D, 0x77, 0x0C, 0xE5, 0xB8, 0x7E, 0x43, 0xDC, 0xC7, 0x27, 0x24, 0xAB, 0xED, 0xF4,
    0x5F, 0xA8, 0xC0, 0xD3, 0x54, 0xA4, 0xDA, 0xBA, 0x59, 0x9B, 0xD7, 0x44, 0x63, 0xC1, 0xE3, 0x2C,
    0xA6, 0xB2, 0x4E, 0x10, 0x40, 0xB4, 0x20, 0xD0, 0x29, 0x9D, 0xB6, 0xBC, 0x32, 0x68, 0x02, 0x05,
    0x34, 0x13, 0xB7, 0x90, 0xFC, 0xF0, 0xD5, 0xC4, 0x3F, 0x96, 0x26, 0xBB, 0xA9, 0x35, 0xC8, 0xCE,
    0xFE, 0xC5, 0x73, 0xE6, 0xDF, 0x38, 0xFB, 0x85, 0x04, 0x87, 0x2D, 0x15, 0xE4, 0xE0, 0x47, 0xF2,
    0xEE, 0xFF, 0x4B, 0x00, 0x84, 0xA1, 0xCD, 0x99, 0xBE, 0xF6, 0x95, 0x94, 0x8C, 0x1B, 0xAF, 0x9E,
    0x9C, 0xE7, 0xD6, 0x82, 0x9A, 0x06, 0x4D, 0x5D, 0xC2, 0xD2, 0x5E, 0x6B, 0xE9, 0x7B, 0x2A, 0x1D,
    0xE1, 0xAC, 0x0E, 0x33, 0xB5, 0xE8, 0x6A, 0x49, 0x4A, 0xEB, 0x66, 0x88, 0x16, 0xD1, 0x2F, 0x14,
    0x22, 0x67, 0x81, 0x8B, 0x6E, 0xEC, 0x97, 0x58, 0xDE, 0xF3, 0x55, 0x17, 0x92, 0x61, 0x74, 0x9F,
    0x08, 0x09, 0x36, 0xB0, 0x3B, 0x53, 0xF8, 0x0F, 0xAE, 0xF1, 0x79, 0x8E, 0x0B, 0xE2, 0x83, 0xCA,
    0xBD, 0xC3, 0x72, 0x8A, 0x2E, 0xF9, 0x3C, 0xC9, 0x37, 0x91, 0xFD, 0x0D, 0x48, 0x3E, 0x65, 0x30,
};

constexpr std::array<uint8_t, 256> RECV_BYTE_MAP = {
    0xA3, 0x4D, 0x7E, 0x3B, 0x98, 0x7F, 0xB5, 0x29, 0xE0, 0xE1, 0x4B, 0xEC, 0x54, 0xFB, 0xC2, 0xE7,
    0x73, 0x32, 0x4A, 0x81, 0xCF, 0x9B, 0xCC, 0xDB, 0x10, 0x1F, 0x3F, 0xAD, 0x22, 0xBF, 0x09, 0x51,
    0x76, 0x45, 0xD0, 0x31, 0x5C, 0x06, 0x8A, 0x5B, 0x2C, 0x78, 0xBE, 0x1B, 0x6F, 0x9A, 0xF4, 0xCE,
    0xFF, 0x44, 0x7C, 0xC3, 0x80, 0x8D, 0xE2, 0xF8, 0x95, 0x37, 0x04, 0xE4, 0xF6, 0x07, 0xFD, 0x88,
    0x74, 0x3D, 0x4E, 0x58, 0x6B, 0x03, 0x21, 0x9E, 0xFC, 0xC7, 0xC8, 0xA2, 0x0E, 0xB6, 0x72, 0x25,
    0x08, 0x27, 0x26, 0xE5, 0x64, 0xDA, 0x2D, 0x15, 0xD7, 0x68, 0x33, 0x46, 0x2B, 0xB7, 0xBA, 0x60,
    0x4C, 0xDD, 0x30, 0x6C, 0x39, 0xFE, 0xCA, 0xD1, 0x7D, 0x11, 0xC6, 0xBB, 0x43, 0x52, 0xD4, 0x12,
    0x28, 0x2E, 0xF2, 0x92, 0xDE, 0x35, 0x20, 0x53, 0x0F, 0xEA, 0x19, 0xBD, 0x0B, 0x1C, 0x57, 0x1D,
    0x00, 0xD2, 0xB3, 0xEE, 0xA4, 0x97, 0x2F, 0x99, 0xCB, 0x1E, 0xF3, 0xD3, 0xAC, 0x40, 0xEB, 0x01,
    0x83, 0xF9, 0xDC, 0x17, 0xAB, 0xAA, 0x89, 0xD6, 0x1A, 0xA7, 0xB4, 0x69, 0xB0, 0x79, 0xAF, 0xDF,
    0x13, 0xA5, 0x41, 0x05, 0x65, 0x0D, 0x70, 0x18, 0x61, 0x8C, 0x0C, 0x5D, 0xC1, 0x16, 0xE8, 0xAE,
    0xE3, 0x48, 0x71, 0x34, 0x75, 0xC4, 0x7A, 0x82, 0x56, 0x24, 0x67, 0x8B, 0x7B, 0xF0, 0xA8, 0x02,
    0x62, 0x6D, 0xB8, 0xF1, 0x87, 0x91, 0x3A, 0x5A, 0x8E, 0xF7, 0xEF, 0x0A, 0x50, 0xA6, 0x8F, 0x2A,
    0x77, 0xCD, 0xB9, 0x63, 0x38, 0x86, 0xB2, 0x6A, 0x23, 0x47, 0x66, 0x3C, 0x59, 0x4F, 0xD8, 0x94,
    0x9D, 0xC0, 0xED, 0x6E, 0x9C, 0x55, 0x93, 0xB1, 0xC5, 0xBC, 0x36, 0xC9, 0xD5, 0x5E, 0xA0, 0x3E,
    0x85, 0xE9, 0x9F, 0xD9, 0x5F, 0x14, 0xA9, 0x42, 0xE6, 0xF5, 0x49, 0x96, 0x84, 0xFA, 0x90, 0xA1,
};

namespace mjnet_detail {
constexpr bool IsInverse(const std::array<uint8_t, 256>& a, const std::array<uint8_t, 256>& b) {
  for (size_t i = 0; i < 256; ++i) {
    if (b[a[i]] != i) return false;
  }
  return true;
}
}  // namespace mjnet_detail
static_assert(mjnet_detail::IsInverse(SEND_BYTE_MAP, RECV_BYTE_MAP),
              "RECV_BYTE_MAP must undo SEND_BYTE_MAP");
static_assert(mjnet_detail::IsInverse(RECV_BYTE_MAP, SEND_BYTE_MAP),
              "SEND_BYTE_MAP must be a permutation");

constexpr uint32_t INITIAL_KEY = 0x16171AE6u;
constexpr uint32_t KEY_MULTIPLIER = 0xF62899AFu;
constexpr uint32_t KEY_ADDEND = 0xDEEC01B6u;
constexpr uint32_t KEY_MASK = 0xE964CDE5u;
// Key value between a connect and the first send; every conforming connection overwrites it
// before any word is enciphered or deciphered.
constexpr uint32_t PLACEHOLDER_KEY = 0;

// Key for the next word, computed from the cipher text word c (never the plain text).
constexpr uint32_t NextKey(uint32_t c) {
  const uint32_t h = (((c >> 16) * KEY_MULTIPLIER + KEY_ADDEND) >> 16);
  const uint32_t l = (((c & 0xFFFFu) * KEY_MULTIPLIER + KEY_ADDEND) >> 16);
  return ((h << 16) | l) ^ KEY_MASK;
}

// ---- transforms --------------------------------------------------------------------------

// The cipher state of one connection, on either side.
struct tagCipherState {
  uint8_t send_map_offset = 0;
  uint8_t recv_map_offset = 0;
  uint32_t send_key = 0;
  uint32_t recv_key = 0;
  uint32_t send_count = 0;  // packets enciphered on this connection

  // A new connection: both map offsets 0, both keys the placeholder, nothing sent yet.
  void ResetForConnect();
  // Closed: everything 0.
  void Reset() { *this = tagCipherState{}; }
};

// The send transform. `buffer` holds the header space (4 bytes), the command and the payload:
// plain_len = 8 + payload bytes. With insert_key (the client) the first packet of the
// connection starts both keys at INITIAL_KEY and carries the key in clear at offset 8.
// Returns the number of bytes to transmit from buffer[0], or 0 (state untouched) when
// plain_len is outside 8..MAX_PACKET_SIZE or the buffer cannot hold the pad bytes (and key).
// The buffer needs plain_len rounded up to a word, plus 4 for a first client packet.
size_t EncipherPacket(tagCipherState& state, std::span<uint8_t> buffer, size_t plain_len,
                      bool insert_key);

// The receive transform, in place, of one whole packet of packet_size bytes (from its
// header). Rebuilds the sender's pad bytes from the key, so the buffer needs packet_size
// rounded up to a word. Returns packet_size, or 0 (state untouched) when the size is outside
// 8..MAX_PACKET_SIZE or the buffer is too small. The check byte is not looked at.
size_t DecipherPacket(tagCipherState& state, std::span<uint8_t> buffer, size_t packet_size);

namespace mjnet_detail {
// The implementations behind EncipherPacket and DecipherPacket, so that tests and benchmarks
// can hold them against each other; kBest is the one the two functions use. Asking for one
// the CPU lacks runs the scalar one. kAvx512Vbmi finishes a packet's last half block with
// AVX2, so it needs both.
enum class CipherImpl { kBest, kScalar, kSsse3, kAvx2, kAvx512Vbmi };
bool CipherImplAvailable(CipherImpl impl);
size_t EncipherPacketWith(CipherImpl impl, tagCipherState& state, std::span<uint8_t> buffer,
                          size_t plain_len, bool insert_key);
size_t DecipherPacketWith(CipherImpl impl, tagCipherState& state, std::span<uint8_t> buffer,
                          size_t packet_size);
}  // namespace mjnet_detail

// 8-bit negated sum of bytes 4..size-1 of a plain packet: what its check byte must be.
uint8_t PacketCheck(std::span<const uint8_t> plain_packet);

// A deciphered packet: the command and a view of the payload inside the caller's buffer.
struct tagPacketView {
  CMD_Command command;
  std::span<const uint8_t> payload;
};
// Reads the command and payload of a deciphered packet of `size` bytes (size >= 8).
tagPacketView ViewPacket(std::span<const uint8_t> plain_packet);

// ---- sides -------------------------------------------------------------------------------

// The client's side of one connection.
class CClientCipher {
 public:
  tagCipherState& State() { return state_; }
  const tagCipherState& State() const { return state_; }

  // Builds and enciphers one packet into out (at least ENCRYPT_BUFFER_SIZE is always enough).
  // Returns the bytes to transmit, or 0 when the payload is over MAX_PAYLOAD_SIZE or out is
  // too small (state untouched).
  size_t EncodePacket(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload,
                      std::span<uint8_t> out);
  // Deciphers a whole received packet in place; see DecipherPacket.
  size_t Decipher(std::span<uint8_t> buffer, size_t packet_size) {
    return DecipherPacket(state_, buffer, packet_size);
  }

 private:
  tagCipherState state_;
};

// The server's mirror: takes the key from the client's first packet, never inserts one, and
// sends nothing before it has the key.
class CServerCipher {
 public:
  enum class Result {
    kOk,
    kMalformed,  // size out of range, a first packet too short for its key, buffer too small
    kBadCheck,   // deciphered, but the check byte does not match (only when asked)
  };

  bool HasKey() const { return has_key_; }
  tagCipherState& State() { return state_; }

  // Deciphers one whole client packet of packet_size bytes in place. The first packet's key
  // is removed, so on success the packet in buffer is *plain_size bytes long (packet_size - 4
  // for the first, packet_size otherwise), with the command at offset 4. A first packet may
  // be up to MAX_FIRST_PACKET_SIZE bytes; the buffer needs room for the rebuilt pad bytes
  // (SERVER_DECRYPT_BUFFER_SIZE is always enough). On kBadCheck the cipher has still
  // advanced: the packet was consumed.
  Result Decipher(std::span<uint8_t> buffer, size_t packet_size, bool verify_check,
                  size_t* plain_size);

  // Builds and enciphers one server packet; 0 when there is no key yet, the payload is over
  // MAX_PAYLOAD_SIZE or out is too small (ENCRYPT_BUFFER_SIZE is always enough).
  size_t EncodePacket(uint16_t main_cmd, uint16_t sub_cmd, std::span<const uint8_t> payload,
                      std::span<uint8_t> out);

  // A new connection (accept): no key, offsets 0.
  void Reset() {
    state_.Reset();
    has_key_ = false;
  }

 private:
  tagCipherState state_;
  bool has_key_ = false;
};

// ---- framing -----------------------------------------------------------------------------

// Reassembles a byte stream into whole packets. The buffer is allocated once, at
// construction. Received bytes may be written straight into WritableSpace() and then
// committed, or copied in with Feed.
class CPacketReassembler {
 public:
  enum class Status {
    kPacket,     // one whole packet copied out and removed from the buffer
    kNeedMore,   // fewer bytes than the next packet needs
    kBadMarker,  // the next byte is not PACKET_MARKER: the stream cannot be framed any more
    kBadSize,    // the next packet_size is below 8 or above the limit
  };

  // capacity: bytes held at most. first_limit / limit: the largest packet_size accepted for
  // the first packet taken and for every later one (a server passes MAX_FIRST_PACKET_SIZE
  // for the first packet of a client).
  explicit CPacketReassembler(size_t capacity, size_t first_limit = MAX_PACKET_SIZE,
                              size_t limit = MAX_PACKET_SIZE);

  size_t Capacity() const { return capacity_; }
  size_t Size() const { return end_ - begin_; }
  size_t Free() const { return capacity_ - Size(); }

  // The free room behind the held bytes (moves them to the front first). Write at most its
  // size, then Commit what was written.
  std::span<uint8_t> WritableSpace();
  void Commit(size_t n);
  // Copies in as much of data as fits; returns the bytes taken.
  size_t Feed(std::span<const uint8_t> data);

  // Looks at the next packet; on kPacket copies it to out, sets *size and removes it. A
  // packet that does not fit out is reported as kBadSize and stays. Errors are sticky
  // only in the sense that the bytes stay: the same call reports them again.
  Status Next(std::span<uint8_t> out, size_t* size);

  // Empties the buffer and starts again with the first-packet limit.
  void Clear();

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_;
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t first_limit_;
  size_t limit_;
  bool taken_any_ = false;
};
