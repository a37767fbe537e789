// The readers and writers at explicit offsets that the server's records use.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/ByteIo.h"

namespace {
using Bytes = std::vector<uint8_t>;
}

TEST(ByteIo, ReadsLittleEndianAndHostileOffsetsYieldZerosWithAStickyFlag) {
  const Bytes rec = {0x01, 0x02, 0x03, 0x04, 'a', 'b', 0, 'z', 'x', 'y'};
  ByteReader r(rec);
  EXPECT_EQ(r.U16(0), 0x0201);
  EXPECT_EQ(r.U32(0), 0x04030201u);
  // The field is a, b, NUL, z, so the text stops at the NUL although the width is 4.
  EXPECT_EQ(r.Text(4, 4), "ab");
  EXPECT_TRUE(r.Terminated(4, 4));
  EXPECT_EQ(r.Text(7, 3), "zxy") << "a field without a NUL ends at the field";
  EXPECT_FALSE(r.Terminated(7, 3));
  EXPECT_TRUE(r.ok());
  // Needs bytes 8 to 11 of a 10-byte record. The result is zero, not the two bytes that exist.
  EXPECT_EQ(r.U32(8), 0u) << "two bytes short";
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.U8(0), 0x01) << "in range still reads";
  EXPECT_FALSE(r.ok()) << "sticky";

  ByteReader huge(rec);
  // SIZE_MAX + 2 wraps to 1, so a check written as offset + width <= size would wrongly accept it.
  // The two calls below wrap in the same way, to 2 and to 3.
  EXPECT_EQ(huge.U16(SIZE_MAX), 0);  // offset + width overflows
  EXPECT_TRUE(huge.Text(SIZE_MAX - 1, 4).empty());
  EXPECT_TRUE(huge.Bytes(4, SIZE_MAX).empty());
  EXPECT_FALSE(huge.ok());
}

TEST(ByteIo, WriterPlacesFieldsAndDropsWhatDoesNotFit) {
  ByteWriter w(8);
  // A text field reserves its last byte for the NUL, so two bytes keep only the l.
  w.U16(0, 0x0201).U32(2, 0x06050403).Text(6, 2, "long");
  // The U32 would cover bytes 6 to 9 of 8. It is dropped whole, leaving the l and its NUL intact.
  w.U32(6, 0xFFFFFFFF).U8(SIZE_MAX, 1).Text(SIZE_MAX - 1, 4, "x");  // outside: ignored
  EXPECT_EQ(w.data(), (Bytes{1, 2, 3, 4, 5, 6, 'l', 0}));
  // Blocks are appended behind the 8 fixed bytes and make the record grow, each as size, type,
  // data.
  w.Block(7, Bytes{9, 9}).TextBlock(3, 4, "abcdef");
  EXPECT_EQ(w.data(),
            (Bytes{1, 2, 3, 4, 5, 6, 'l', 0, 2, 0, 7, 0, 9, 9, 4, 0, 3, 0, 'a', 'b', 'c', 0}));
}

TEST(ByteIo, BlockWalkStopsAtTheFirstBlockThatDoesNotFit) {
  const Bytes blocks = {1, 0, 5, 0, 0xAA, 9, 0, 6, 0, 1, 2};  // a 1-byte block, then 9 of 2 there
  BlockReader br(blocks);
  uint16_t type = 0;
  std::span<const uint8_t> data;
  ASSERT_TRUE(br.Next(&type, &data));
  EXPECT_EQ(type, 5);
  EXPECT_EQ(Bytes(data.begin(), data.end()), Bytes{0xAA});
  EXPECT_FALSE(br.Next(&type, &data));
  EXPECT_EQ(type, 5) << "nothing handed out for the block that does not fit";
  // Three bytes cannot hold the 4-byte block header.
  const Bytes header_only = {0, 0, 1};
  BlockReader short_header(header_only);
  EXPECT_FALSE(short_header.Next(&type, &data));
}
