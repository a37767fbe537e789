// The server's framing and deciphering of client bytes however they are split,
// holding only the incomplete packet, and its refusals.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/PacketCipher.h"
#include "server/net/PacketStream.h"

namespace {

std::vector<uint8_t> ClientBytes(CClientCipher& cipher, uint16_t main, uint16_t sub,
                                 std::vector<uint8_t> payload) {
  std::vector<uint8_t> buf(ENCRYPT_BUFFER_SIZE);
  const size_t n = cipher.EncodePacket(main, sub, payload, buf);
  buf.resize(n);
  return buf;
}

struct Got {
  uint16_t main, sub;
  std::vector<uint8_t> payload;
};

// Feeds the pieces one after the other; every whole packet, or nothing on an error.
bool Drain(mjserver::PacketStream& s, std::span<const uint8_t> piece, std::vector<Got>* got) {
  s.Feed(piece);
  while (true) {
    CMD_Command cmd;
    std::span<const uint8_t> payload;
    const char* why = nullptr;
    const auto r = s.Next(&cmd, &payload, &why);
    if (r == mjserver::PacketStream::Result::kNeedMore) return true;
    if (r == mjserver::PacketStream::Result::kError) return false;
    got->push_back({cmd.main_cmd, cmd.sub_cmd, {payload.begin(), payload.end()}});
  }
}

TEST(ServerPacketStream, EverySplitOfTwoPacketsGivesBothAndHoldsOnlyTheIncompleteOne) {
  CClientCipher probe;
  const auto first = ClientBytes(probe, 1, 2, std::vector<uint8_t>(52, 9));
  const auto second = ClientBytes(probe, 2, 5, std::vector<uint8_t>(300, 4));
  std::vector<uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  for (size_t cut = 1; cut < both.size(); ++cut) {
    SCOPED_TRACE(cut);
    mjserver::PacketStream s;
    std::vector<Got> got;
    ASSERT_TRUE(Drain(s, std::span<const uint8_t>(both).first(cut), &got));
    const size_t held = cut < first.size() ? cut : cut - first.size();
    EXPECT_EQ(s.PartialBytes(), held);
    ASSERT_TRUE(Drain(s, std::span<const uint8_t>(both).subspan(cut), &got));
    EXPECT_FALSE(s.Partial());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].main, 1);
    EXPECT_EQ(got[0].payload, std::vector<uint8_t>(52, 9));
    EXPECT_EQ(got[1].sub, 5);
    EXPECT_EQ(got[1].payload, std::vector<uint8_t>(300, 4));
  }
}

TEST(ServerPacketStream, BadFramingIsRefusedAndStaysRefused) {
  CClientCipher c;
  auto good = ClientBytes(c, 1, 2, std::vector<uint8_t>(8, 1));
  auto bad_check = good;
  bad_check[1] ^= 0xFF;
  const std::vector<uint8_t> cases[] = {
      {0x65},                    // not the marker, known from the first byte
      {0x66, 0x00, 0x07, 0x00},  // shorter than a header and command
      {0x66, 0x00, 0x0D, 0x20},  // longer than a first packet may be
      bad_check,
  };
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    mjserver::PacketStream s;
    std::vector<Got> got;
    EXPECT_FALSE(Drain(s, bytes, &got));
    EXPECT_FALSE(Drain(s, good, &got)) << "a failed stream takes nothing more";
    EXPECT_FALSE(s.Partial());
  }
}

}  // namespace
