/*
 * Checks the packet cipher as a client and a server use it, and the reassembler that cuts a byte
 * stream into packets. Most cipher tests encode on one side and decode on the other with lasting
 * cipher objects, because keys and substitution offsets carry over from packet to packet. The
 * client must speak first: its first packet carries the key, and the server cannot send until it
 * has decoded that packet. Some wire bytes are fixed constants, so a matching mistake in both
 * directions cannot pass. The reassembly tests use plain headers only, since framing needs just
 * the marker and the size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "protocol/PacketCipher.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes into a full-size buffer and cuts it to the length returned. A refused packet returns 0
// and so comes back empty.
Bytes Encode(CClientCipher& c, uint16_t main_cmd, uint16_t sub_cmd, const Bytes& payload) {
  Bytes out(ENCRYPT_BUFFER_SIZE);
  const size_t n = c.EncodePacket(main_cmd, sub_cmd, payload, out);
  out.resize(n);
  return out;
}

Bytes Encode(CServerCipher& s, uint16_t main_cmd, uint16_t sub_cmd, const Bytes& payload) {
  Bytes out(ENCRYPT_BUFFER_SIZE);
  const size_t n = s.EncodePacket(main_cmd, sub_cmd, payload, out);
  out.resize(n);
  return out;
}

// Deciphers one received packet on the client; returns the plain packet.
Bytes ClientDecode(CClientCipher& c, const Bytes& wire) {
  Bytes buf(DECRYPT_BUFFER_SIZE);
  std::memcpy(buf.data(), wire.data(), wire.size());
  const size_t n = c.Decipher(buf, wire.size());
  buf.resize(n);
  return buf;
}

// A malformed packet gives an empty result, but one with a wrong check keeps its decoded bytes so
// that a test can look at them.
Bytes ServerDecode(CServerCipher& s, const Bytes& wire, CServerCipher::Result* result = nullptr) {
  Bytes buf(SERVER_DECRYPT_BUFFER_SIZE);
  std::memcpy(buf.data(), wire.data(), wire.size());
  size_t n = 0;
  const auto r = s.Decipher(buf, wire.size(), true, &n);
  if (result) *result = r;
  buf.resize(r == CServerCipher::Result::kMalformed ? 0 : n);
  return buf;
}

Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

}  // namespace

// Bytes computed separately from the written algorithm, not from this code.
TEST(CipherWire, FirstAndSecondClientPacketsAreByteExact) {
  CClientCipher c;
  // The size 0x0F is 8 header and command bytes, 4 key bytes and 3 of payload. The check byte
  // negates the sum of the plain bytes from offset 4: 1 + 2 + 0x61 + 0x62 + 0x63 is 0x129, the low
  // byte is 0x29, and its negative is 0xD7.
  EXPECT_EQ(Encode(c, 1, 2, {'a', 'b', 'c'}), (Bytes{0x66, 0xD7, 0x0F, 0x00, 0x69, 0x5F, 0x47, 0x08,
                                                     0xE6, 0x1A, 0x17, 0x16, 0xBE, 0x99, 0x2C}));
  EXPECT_EQ(Encode(c, 1, 2, {0x5A}), (Bytes{0x66, 0xA3, 0x09, 0x00, 0xAF, 0xBE, 0x4C, 0xC3, 0xE5}));
}

TEST(CipherWire, FirstPacketCarriesKeyInClearAndCheckExcludesIt) {
  CClientCipher c;
  const Bytes payload{9, 8, 7, 6, 5};
  const Bytes wire = Encode(c, 0x0102, 0x0304, payload);
  ASSERT_EQ(wire.size(), 8u + 4u + payload.size());
  EXPECT_EQ(wire[0], PACKET_MARKER);
  // The size field counts the inserted key: 8 + 4 + 5 = 17.
  EXPECT_EQ(wire[2] | (wire[3] << 8), static_cast<int>(wire.size()));
  uint32_t key;
  std::memcpy(&key, wire.data() + 8, 4);
  EXPECT_EQ(key, INITIAL_KEY);
  // Adds the command bytes and the payload but not the key. The sum is 45, so the check byte is
  // 0xD3.
  const unsigned sum = 0x02 + 0x01 + 0x04 + 0x03 + 9 + 8 + 7 + 6 + 5;
  EXPECT_EQ(wire[1], static_cast<uint8_t>(0u - sum));
  EXPECT_EQ(c.State().send_count, 1u);
  // Sending the first packet also sets the receive key, so the client is ready for the server's
  // answer.
  EXPECT_EQ(c.State().recv_key, INITIAL_KEY);
}

TEST(CipherWire, EmptyPayloadIsEightBytesOrTwelveWhenFirst) {
  CClientCipher c;
  EXPECT_EQ(Encode(c, 3, 4, {}).size(), 12u);
  EXPECT_EQ(Encode(c, 3, 4, {}).size(), 8u);
}

TEST(CipherWire, MapOffsetsCarryAcrossPackets) {
  CClientCipher c;
  Encode(c, 7, 7, {});
  const Bytes a = Encode(c, 7, 7, {1, 2, 3, 4});
  const Bytes b = Encode(c, 7, 7, {1, 2, 3, 4});
  EXPECT_NE(a, b);
  // The offset moves by 3 for each substituted byte, which means everything after the first four.
  // That is 4 bytes for the empty packet and 8 for each of the others, 60 in all; the inserted key
  // does not count.
  EXPECT_EQ(c.State().send_map_offset, static_cast<uint8_t>(3 * (4 + 8 + 8)));
}

TEST(CipherWire, ResetConnectionEnciphersLikeAFreshOne) {
  CClientCipher fresh;
  const Bytes expected = Encode(fresh, 1, 2, {'a', 'b', 'c'});
  CClientCipher reused;
  Encode(reused, 5, 6, {1, 2, 3});
  Encode(reused, 5, 6, {1});
  // Reset must clear the send count as well as the keys and offsets, or the next packet would go
  // out without its key. The second half shows that adding ResetForConnect leads to the same
  // bytes.
  reused.State().Reset();
  EXPECT_EQ(Encode(reused, 1, 2, {'a', 'b', 'c'}), expected);
  reused.State().Reset();
  reused.State().ResetForConnect();
  EXPECT_EQ(Encode(reused, 1, 2, {'a', 'b', 'c'}), expected);
}

TEST(CipherWire, ServerPacketIsByteExactAndCarriesNoKey) {
  CClientCipher c;
  CServerCipher s;
  EXPECT_EQ(Encode(s, 1, 100, {1}).size(), 0u) << "a server sends nothing before the key";
  // Decoding the client's first packet is what gives the server its key.
  ServerDecode(s, Encode(c, 1, 2, {'a', 'b', 'c'}));
  ASSERT_TRUE(s.HasKey());
  EXPECT_EQ(Encode(s, 1, 100, {1, 2, 3, 4, 5}),
            (Bytes{0x66, 0x8C, 0x0D, 0x00, 0x69, 0x5F, 0xC0, 0x08, 0xDA, 0x42, 0x1F, 0x51, 0x87}));
}

TEST(CipherLimits, OversizePayloadAndBadSizesChangeNothing) {
  CClientCipher c;
  Bytes big(MAX_PAYLOAD_SIZE + 1);
  Bytes out(ENCRYPT_BUFFER_SIZE);
  EXPECT_EQ(c.EncodePacket(1, 1, big, out), 0u);
  EXPECT_EQ(c.State().send_count, 0u);
  // The refused attempt did not use up the first packet, so this one still gets the key and is 4
  // bytes above the normal maximum.
  big.resize(MAX_PAYLOAD_SIZE);
  EXPECT_EQ(c.EncodePacket(1, 1, big, out), MAX_PACKET_SIZE + 4);

  tagCipherState st;
  Bytes buf(DECRYPT_BUFFER_SIZE + 8);
  // Eight bytes is the smallest packet, so 7 is just below the range and the last value just above
  // it.
  for (size_t bad : {size_t{0}, size_t{7}, MAX_PACKET_SIZE + 1}) {
    EXPECT_EQ(DecipherPacket(st, buf, bad), 0u) << bad;
  }
  // Too small a buffer for the rebuilt pad bytes.
  EXPECT_EQ(DecipherPacket(st, std::span<uint8_t>(buf.data(), 9), 9), 0u);
  // A 9-byte packet is worked on as 12, so a span of 9 is refused before the state changes.
  EXPECT_EQ(EncipherPacket(st, std::span<uint8_t>(buf.data(), 9), 9, false), 0u);
  EXPECT_EQ(st.send_count, 0u);
  EXPECT_EQ(st.recv_key, 0u);
}

// One payload byte: three zero pad bytes are enciphered but not sent; the receiver must
// rebuild them from its key or both key streams fall out of step.
TEST(CipherPad, ReceiverRebuildsPadBytesAndKeysStayInStep) {
  // Seven lengths cover every remainder modulo 4, including 4 itself, which needs no pad.
  for (size_t n : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
    CClientCipher c;
    CServerCipher s;
    ServerDecode(s, Encode(c, 1, 1, {}));
    // A wrongly rebuilt pad damages the key for the next packet, not the current payload, so one
    // round would not be enough to show it.
    for (int round = 0; round < 3; ++round) {
      Bytes payload(n, static_cast<uint8_t>(0xA0 + round));
      const Bytes wire = Encode(s, 2, 3, payload);
      ASSERT_EQ(wire.size(), 8 + n);
      const Bytes plain = ClientDecode(c, wire);
      const auto view = ViewPacket(plain);
      EXPECT_EQ(view.command.main_cmd, 2);
      EXPECT_EQ(view.command.sub_cmd, 3);
      EXPECT_EQ(Bytes(view.payload.begin(), view.payload.end()), payload) << n;
      EXPECT_EQ(c.State().recv_key, s.State().send_key);
    }
  }
}

TEST(CipherPad, PadBytesBehindTheDecipheredPacketAreZero) {
  CClientCipher c;
  CServerCipher s;
  ServerDecode(s, Encode(c, 1, 1, {}));
  const Bytes wire = Encode(s, 2, 3, {0x11});
  // The 0xEE fill proves that bytes 9 to 11 were rebuilt and deciphered to zero, not merely left
  // alone.
  Bytes buf(DECRYPT_BUFFER_SIZE, 0xEE);
  std::memcpy(buf.data(), wire.data(), wire.size());
  ASSERT_EQ(c.Decipher(buf, wire.size()), 9u);
  EXPECT_EQ(buf[8], 0x11);
  EXPECT_EQ(buf[9], 0);
  EXPECT_EQ(buf[10], 0);
  EXPECT_EQ(buf[11], 0);
}

TEST(CipherRoundTrip, ManyPacketsBothWays) {
  std::mt19937 rng(12345);
  CClientCipher c;
  CServerCipher s;
  std::uniform_int_distribution<size_t> len(0, MAX_PAYLOAD_SIZE);
  for (int i = 0; i < 600; ++i) {
    // Every fiftieth packet may have any length up to the maximum; the rest stay below 70 bytes,
    // where pads and short blocks matter most.
    const size_t n = i % 50 == 49 ? len(rng) : rng() % 70;
    const Bytes payload = RandomBytes(rng, n);
    const uint16_t main_cmd = static_cast<uint16_t>(rng()), sub_cmd = static_cast<uint16_t>(rng());
    // The client must go first. After that the direction is random, so the two key streams advance
    // independently.
    if (rng() % 2 || !s.HasKey()) {
      CServerCipher::Result r;
      const Bytes plain = ServerDecode(s, Encode(c, main_cmd, sub_cmd, payload), &r);
      ASSERT_EQ(r, CServerCipher::Result::kOk) << i;
      const auto view = ViewPacket(plain);
      ASSERT_EQ(view.command.main_cmd, main_cmd);
      ASSERT_EQ(view.command.sub_cmd, sub_cmd);
      ASSERT_EQ(Bytes(view.payload.begin(), view.payload.end()), payload) << i;
    } else {
      const Bytes plain = ClientDecode(c, Encode(s, main_cmd, sub_cmd, payload));
      const auto view = ViewPacket(plain);
      ASSERT_EQ(view.command.main_cmd, main_cmd);
      ASSERT_EQ(view.command.sub_cmd, sub_cmd);
      ASSERT_EQ(Bytes(view.payload.begin(), view.payload.end()), payload) << i;
    }
  }
}

TEST(CipherServer, FirstPacketOfLargestSizeAndShortFirstPacket) {
  CClientCipher c;
  CServerCipher s;
  const Bytes payload(MAX_PAYLOAD_SIZE, 0x42);
  const Bytes wire = Encode(c, 9, 9, payload);
  ASSERT_EQ(wire.size(), MAX_FIRST_PACKET_SIZE);
  const Bytes plain = ServerDecode(s, wire);
  ASSERT_EQ(plain.size(), MAX_PACKET_SIZE);
  // Taking out the key also rewrites the size field, which drops by 4 to the normal maximum.
  EXPECT_EQ(plain[2] | (plain[3] << 8), static_cast<int>(MAX_PACKET_SIZE));

  CServerCipher fresh;
  CServerCipher::Result r;
  // Eight bytes leave no room for the key expected at offset 8, so the packet is refused and no
  // key is taken.
  ServerDecode(fresh, Bytes{0x66, 0, 8, 0, 1, 2, 3, 4}, &r);
  EXPECT_EQ(r, CServerCipher::Result::kMalformed);
  EXPECT_FALSE(fresh.HasKey());
}

TEST(CipherServer, WrongCheckIsReportedButTheStreamStaysInStep) {
  CClientCipher c;
  CServerCipher s;
  Bytes first = Encode(c, 1, 1, {1, 2, 3});
  // Changes only the check byte, which is not enciphered, so the rest still decodes. The result is
  // 8 + 3 = 11 bytes with the key removed.
  first[1] ^= 0x01;
  CServerCipher::Result r;
  const Bytes plain = ServerDecode(s, first, &r);
  EXPECT_EQ(r, CServerCipher::Result::kBadCheck);
  EXPECT_EQ(plain.size(), 11u);
  // Passes only if the packet with the wrong check still advanced the key and the offset.
  ServerDecode(s, Encode(c, 1, 1, {4, 5}), &r);
  EXPECT_EQ(r, CServerCipher::Result::kOk);
}

TEST(CipherClient, WrongCheckFromServerIsStillDelivered) {
  CClientCipher c;
  CServerCipher s;
  ServerDecode(s, Encode(c, 1, 1, {}));
  Bytes wire = Encode(s, 4, 5, {6, 7});
  wire[1] ^= 0xFF;
  // Unlike the server, the client returns no error for a wrong check; the packet arrives whole, 8
  // + 2 bytes.
  const auto plain = ClientDecode(c, wire);
  ASSERT_EQ(plain.size(), 10u);
  EXPECT_EQ(plain[8], 6);
  EXPECT_EQ(plain[9], 7);
}

TEST(CipherKey, NextKeyFollowsTheWrittenSteps) {
  // The inputs drive each 16-bit half to zero, to one and to all ones, so a carry between the
  // halves would show.
  for (uint32_t c : {0u, 1u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu, 0x12345678u}) {
    const uint32_t hi = c >> 16, lo = c & 0xFFFF;
    // Each half is multiplied and added modulo 2^32 on its own, and only the upper 16 bits of each
    // result are kept. The 64-bit arithmetic makes that wrap explicit.
    const uint32_t h =
        static_cast<uint32_t>((uint64_t{hi} * KEY_MULTIPLIER + KEY_ADDEND) % (1ull << 32)) >> 16;
    const uint32_t l =
        static_cast<uint32_t>((uint64_t{lo} * KEY_MULTIPLIER + KEY_ADDEND) % (1ull << 32)) >> 16;
    EXPECT_EQ(NextKey(c), ((h << 16) | l) ^ KEY_MASK) << c;
  }
}

// ---- reassembly ----

namespace {
// Always returns at least 8 bytes, so a claimed size of 7 is judged as a bad size and not as a
// packet still incomplete.
Bytes PlainHeader(uint16_t size, uint8_t marker = PACKET_MARKER) {
  Bytes b(size < 8 ? 8 : size, 0);
  b[0] = marker;
  b[2] = static_cast<uint8_t>(size);
  b[3] = static_cast<uint8_t>(size >> 8);
  return b;
}
}  // namespace

TEST(CipherReassembly, SplitTwoInOneAndFraming) {
  CPacketReassembler r(81920);
  Bytes out(DECRYPT_BUFFER_SIZE);
  size_t n = 0;
  Bytes a = PlainHeader(20), b = PlainHeader(8);
  a[19] = 0xAB;
  Bytes stream = a;
  stream.insert(stream.end(), b.begin(), b.end());
  // Three bytes stop inside the size field. The next feed makes 13 of 20, so the size is known but
  // the packet is not complete.
  r.Feed(std::span(stream).first(3));
  EXPECT_EQ(r.Next(out, &n), CPacketReassembler::Status::kNeedMore);
  r.Feed(std::span(stream).subspan(3, 10));
  EXPECT_EQ(r.Next(out, &n), CPacketReassembler::Status::kNeedMore);
  // The last 15 bytes finish the first packet with 7 and hold all 8 of the second, so two calls to
  // Next succeed without another feed.
  r.Feed(std::span(stream).subspan(13));
  ASSERT_EQ(r.Next(out, &n), CPacketReassembler::Status::kPacket);
  EXPECT_EQ(n, 20u);
  EXPECT_EQ(out[19], 0xAB);
  ASSERT_EQ(r.Next(out, &n), CPacketReassembler::Status::kPacket);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(r.Next(out, &n), CPacketReassembler::Status::kNeedMore);
  EXPECT_EQ(r.Size(), 0u);
}

TEST(CipherReassembly, BadFramesStopTheStreamAndStay) {
  struct Case {
    Bytes bytes;
    CPacketReassembler::Status status;
  } cases[] = {
      {PlainHeader(8, 0x65), CPacketReassembler::Status::kBadMarker},
      {PlainHeader(7), CPacketReassembler::Status::kBadSize},
      {PlainHeader(8201), CPacketReassembler::Status::kBadSize},
  };
  for (const auto& tc : cases) {
    CPacketReassembler r(81920);
    Bytes out(DECRYPT_BUFFER_SIZE);
    size_t n = 0;
    Bytes stream = tc.bytes;
    const Bytes good = PlainHeader(8);
    // A good packet follows the bad one to show that the reassembler does not skip ahead to it.
    // The error repeats and no byte is consumed.
    stream.insert(stream.end(), good.begin(), good.end());
    r.Feed(stream);
    EXPECT_EQ(r.Next(out, &n), tc.status);
    EXPECT_EQ(r.Next(out, &n), tc.status);
    EXPECT_EQ(r.Size(), stream.size());
  }
}

TEST(CipherReassembly, ServerFirstPacketLimitAppliesOnlyOnce) {
  // The first packet may be 4 bytes larger because of the key. Once it has been handed out, the
  // normal maximum applies.
  CPacketReassembler r(81920, MAX_FIRST_PACKET_SIZE, MAX_PACKET_SIZE);
  Bytes out(SERVER_DECRYPT_BUFFER_SIZE);
  size_t n = 0;
  r.Feed(PlainHeader(8204));
  ASSERT_EQ(r.Next(out, &n), CPacketReassembler::Status::kPacket);
  r.Feed(PlainHeader(8204));
  EXPECT_EQ(r.Next(out, &n), CPacketReassembler::Status::kBadSize);
  // Clear drops the refused bytes and brings back the first-packet limit, as for a new connection.
  r.Clear();
  r.Feed(PlainHeader(8204));
  EXPECT_EQ(r.Next(out, &n), CPacketReassembler::Status::kPacket);
  r.Feed(PlainHeader(8200));
  EXPECT_EQ(r.Next(std::span(out).first(100), &n), CPacketReassembler::Status::kBadSize)
      << "a packet larger than the caller's buffer is not copied";
}

TEST(CipherReassembly, FullBufferHasNoRoomLeft) {
  CPacketReassembler r(64);
  Bytes junk(100, 0x11);
  // Feed takes what fits and returns that number, so the caller must deal with the other 36 bytes.
  // It does not look at the content; framing errors come from Next.
  EXPECT_EQ(r.Feed(junk), 64u);
  EXPECT_EQ(r.WritableSpace().size(), 0u);
  EXPECT_EQ(r.Free(), 0u);
}
