// Every cipher implementation against a byte-at-a-time model of the written transforms:
// identical bytes in the whole buffer and identical state, for every packet length and
// across long runs of packets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "protocol/PacketCipher.h"

namespace {

using Bytes = std::vector<uint8_t>;
using mjnet_detail::CipherImpl;

// The send transform step by step: pad, substitute and sum, header, key stream, key insert.
size_t ModelEncipher(tagCipherState& st, uint8_t* p, size_t len, bool insert_key) {
  const size_t pad = (4 - len % 4) % 4;
  for (size_t i = len; i < len + pad; ++i) p[i] = 0;
  uint8_t sum = 0;
  for (size_t i = 4; i < len; ++i) {
    sum = static_cast<uint8_t>(sum + p[i]);
    p[i] = SEND_BYTE_MAP[static_cast<uint8_t>(p[i] + st.send_map_offset)];
    st.send_map_offset = static_cast<uint8_t>(st.send_map_offset + 3);
  }
  p[0] = PACKET_MARKER;
  p[1] = static_cast<uint8_t>(-sum);
  p[2] = static_cast<uint8_t>(len);
  p[3] = static_cast<uint8_t>(len >> 8);
  const bool first = insert_key && st.send_count == 0;
  if (first) st.send_key = st.recv_key = INITIAL_KEY;
  uint32_t k = st.send_key;
  for (size_t i = 4; i < len + pad; i += 4) {
    const uint32_t w = (p[i] | p[i + 1] << 8 | p[i + 2] << 16 | uint32_t{p[i + 3]} << 24) ^ k;
    for (size_t j = 0; j < 4; ++j) p[i + j] = static_cast<uint8_t>(w >> (8 * j));
    k = NextKey(w);
  }
  size_t sent = len;
  if (first) {
    std::memmove(p + 12, p + 8, len - 8);
    for (size_t j = 0; j < 4; ++j) p[8 + j] = static_cast<uint8_t>(INITIAL_KEY >> (8 * j));
    sent += 4;
    p[2] = static_cast<uint8_t>(sent);
    p[3] = static_cast<uint8_t>(sent >> 8);
  }
  st.send_count += 1;
  st.send_key = k;
  return sent;
}

// The receive transform step by step: rebuild the pad, key stream, then substitution.
size_t ModelDecipher(tagCipherState& st, uint8_t* p, size_t size) {
  const size_t pad = (4 - size % 4) % 4;
  uint32_t k = st.recv_key;
  for (size_t i = 4; i < size + pad; i += 4) {
    if (i + 4 > size) {
      for (size_t j = size; j < size + pad; ++j) p[j] = static_cast<uint8_t>(k >> (8 * (j - i)));
    }
    const uint32_t c = p[i] | p[i + 1] << 8 | p[i + 2] << 16 | uint32_t{p[i + 3]} << 24;
    for (size_t j = 0; j < 4; ++j) p[i + j] = static_cast<uint8_t>((c ^ k) >> (8 * j));
    k = NextKey(c);
  }
  st.recv_key = k;
  for (size_t i = 4; i < size; ++i) {
    p[i] = static_cast<uint8_t>(RECV_BYTE_MAP[p[i]] - st.recv_map_offset);
    st.recv_map_offset = static_cast<uint8_t>(st.recv_map_offset + 3);
  }
  return size;
}

struct Impl {
  CipherImpl impl;
  const char* name;
};
constexpr Impl kImpls[] = {
    {CipherImpl::kScalar, "scalar"}, {CipherImpl::kSsse3, "ssse3"},
    {CipherImpl::kAvx2, "avx2"},     {CipherImpl::kAvx512Vbmi, "avx512vbmi"},
    {CipherImpl::kBest, "best"},
};

void ExpectSameState(const tagCipherState& a, const tagCipherState& b, const std::string& where) {
  EXPECT_EQ(a.send_map_offset, b.send_map_offset) << where;
  EXPECT_EQ(a.recv_map_offset, b.recv_map_offset) << where;
  EXPECT_EQ(a.send_key, b.send_key) << where;
  EXPECT_EQ(a.recv_key, b.recv_key) << where;
  EXPECT_EQ(a.send_count, b.send_count) << where;
}

tagCipherState RandomState(std::mt19937& rng) {
  tagCipherState st;
  st.send_map_offset = static_cast<uint8_t>(rng());
  st.recv_map_offset = static_cast<uint8_t>(rng());
  st.send_key = static_cast<uint32_t>(rng());
  st.recv_key = static_cast<uint32_t>(rng());
  st.send_count = rng() % 4 == 0 ? 0 : static_cast<uint32_t>(rng());
  return st;
}

// Index of the first differing byte, or -1: keeps a failure's report short.
long FirstDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

Bytes RandomBuffer(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; i += 4) {
    const uint32_t r = static_cast<uint32_t>(rng());
    for (size_t j = i; j < n && j < i + 4; ++j) b[j] = static_cast<uint8_t>(r >> (8 * (j - i)));
  }
  return b;
}

// Room for the packet, its key and pad, and a few bytes behind that must stay untouched.
constexpr size_t kSlack = PACKET_KEY_SIZE + 3 + 9;

// One case per implementation; one the CPU cannot run is reported as skipped.
class NetCipherImplEach : public ::testing::TestWithParam<Impl> {
 protected:
  void SetUp() override {
    if (!mjnet_detail::CipherImplAvailable(GetParam().impl)) {
      GTEST_SKIP() << GetParam().name << " cannot run on this CPU";
    }
  }
};

void PrintTo(const Impl& im, std::ostream* os) {
  *os << im.name;
}

std::string ImplName(const ::testing::TestParamInfo<Impl>& info) {
  return info.param.name;
}

}  // namespace

TEST(NetCipherImpl, ScalarIsAlwaysAvailable) {
  EXPECT_TRUE(mjnet_detail::CipherImplAvailable(CipherImpl::kScalar));
  EXPECT_TRUE(mjnet_detail::CipherImplAvailable(CipherImpl::kBest));
}

// One random packet of every payload length with a random state, first packets included;
// bytes behind the packet must come out the same as well.
TEST_P(NetCipherImplEach, EveryLengthMatchesTheModelBothWays) {
  const Impl im = GetParam();
  std::mt19937 rng(20261222);
  for (size_t n = 0; n <= MAX_PAYLOAD_SIZE; ++n) {
    const size_t len = PACKET_MIN_SIZE + n;
    const tagCipherState start = RandomState(rng);
    const bool insert_key = rng() % 2 == 0;
    const Bytes plain = RandomBuffer(rng, len + kSlack);

    tagCipherState model_st = start;
    Bytes model = plain;
    const size_t sent = ModelEncipher(model_st, model.data(), len, insert_key);

    // Deciphering a received packet (the key, if any, already taken out by the server).
    const Bytes wire = RandomBuffer(rng, len + kSlack);
    tagCipherState model_rx = start;
    Bytes model_plain = wire;
    ModelDecipher(model_rx, model_plain.data(), len);

    const std::string where = std::string(im.name) + " payload " + std::to_string(n);
    tagCipherState st = start;
    Bytes buf = plain;
    ASSERT_EQ(mjnet_detail::EncipherPacketWith(im.impl, st, buf, len, insert_key), sent) << where;
    ASSERT_EQ(FirstDifference(buf, model), -1) << where;
    ExpectSameState(st, model_st, where);

    tagCipherState rx = start;
    Bytes got = wire;
    ASSERT_EQ(mjnet_detail::DecipherPacketWith(im.impl, rx, got, len), len) << where;
    ASSERT_EQ(FirstDifference(got, model_plain), -1) << where;
    ExpectSameState(rx, model_rx, where);
    if (HasFailure()) return;
  }
}

// A long connection: offsets and keys carry from packet to packet, and what one side
// enciphers the other deciphers back, whichever implementation runs on either side.
TEST_P(NetCipherImplEach, LongStreamsStayInStepWithTheModel) {
  std::mt19937 rng(777);
  const Impl im = GetParam();
  tagCipherState model_tx, model_rx, tx, rx;
  model_tx.send_key = tx.send_key = INITIAL_KEY;
  model_rx.recv_key = rx.recv_key = INITIAL_KEY;
  for (int i = 0; i < 1500; ++i) {
    const std::string where = std::string(im.name) + " packet " + std::to_string(i);
    const size_t n = i % 10 == 9 ? rng() % (MAX_PAYLOAD_SIZE + 1) : rng() % 300;
    const size_t len = PACKET_MIN_SIZE + n;
    const Bytes plain = RandomBuffer(rng, ENCRYPT_BUFFER_SIZE);

    Bytes model = plain, buf = plain;
    const size_t sent = ModelEncipher(model_tx, model.data(), len, false);
    ASSERT_EQ(mjnet_detail::EncipherPacketWith(im.impl, tx, buf, len, false), sent) << where;
    ASSERT_EQ(FirstDifference(buf, model), -1) << where;
    ExpectSameState(tx, model_tx, where);

    // Only the sent bytes travel; the receiver's buffer holds junk behind them.
    Bytes wire = RandomBuffer(rng, DECRYPT_BUFFER_SIZE);
    std::memcpy(wire.data(), buf.data(), sent);
    Bytes model_wire = wire;
    ModelDecipher(model_rx, model_wire.data(), sent);
    ASSERT_EQ(mjnet_detail::DecipherPacketWith(im.impl, rx, wire, sent), sent) << where;
    ASSERT_EQ(FirstDifference(wire, model_wire), -1) << where;
    ExpectSameState(rx, model_rx, where);
    ASSERT_TRUE(std::equal(plain.begin() + 4, plain.begin() + len, wire.begin() + 4)) << where;
    ASSERT_EQ(rx.recv_key, tx.send_key) << where;
  }
}

// Each vector path against the scalar one on the same stream, packet for packet, starting
// from a client's first packet with its key.
TEST_P(NetCipherImplEach, VectorAndScalarClientStreamsAreIdentical) {
  const CipherImpl fast_impl = GetParam().impl;
  std::mt19937 rng(4242);
  tagCipherState fast, slow;
  fast.ResetForConnect();
  slow.ResetForConnect();
  for (int i = 0; i < 300; ++i) {
    const size_t n = rng() % (MAX_PAYLOAD_SIZE + 1);
    const Bytes plain = RandomBuffer(rng, ENCRYPT_BUFFER_SIZE);
    Bytes a = plain, b = plain;
    const size_t sa =
        mjnet_detail::EncipherPacketWith(fast_impl, fast, a, PACKET_MIN_SIZE + n, true);
    const size_t sb =
        mjnet_detail::EncipherPacketWith(CipherImpl::kScalar, slow, b, PACKET_MIN_SIZE + n, true);
    ASSERT_EQ(sa, sb) << i;
    ASSERT_EQ(FirstDifference(a, b), -1) << i;
    ExpectSameState(fast, slow, "packet " + std::to_string(i));

    Bytes wa = RandomBuffer(rng, DECRYPT_BUFFER_SIZE), wb = wa;
    const size_t size = PACKET_MIN_SIZE + rng() % (MAX_PAYLOAD_SIZE + 1);
    ASSERT_EQ(mjnet_detail::DecipherPacketWith(fast_impl, fast, wa, size), size);
    ASSERT_EQ(mjnet_detail::DecipherPacketWith(CipherImpl::kScalar, slow, wb, size), size);
    ASSERT_EQ(FirstDifference(wa, wb), -1) << i;
    ExpectSameState(fast, slow, "received " + std::to_string(i));
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, NetCipherImplEach, ::testing::ValuesIn(kImpls), ImplName);
