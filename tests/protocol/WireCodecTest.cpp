// The sequential little-endian reader and writer that client records use.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/WireCodec.h"

namespace {
using Bytes = std::vector<uint8_t>;
}

TEST(WireCodec, LittleEndianAtFixedOffsetsWithAStickyOkFlag) {
  uint8_t buf[16];
  CWireWriter w(buf, sizeof buf);
  w.U16(0x0201);
  w.I32(-2);
  w.U64(0x0A09080706050403ull);
  w.U8(0xFF);
  EXPECT_TRUE(w.ok());
  // The widths add up as 2 + 4 + 8 + 1 = 15, so one of the sixteen bytes is still free and the
  // next U16 cannot fit.
  EXPECT_EQ(w.position(), 15u);
  w.U16(1);  // one byte left
  EXPECT_FALSE(w.ok());
  w.U8(0x77);  // sticky: nothing more written
  EXPECT_EQ(Bytes(buf, buf + 15),
            (Bytes{1, 2, 0xFE, 0xFF, 0xFF, 0xFF, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF}));

  CWireReader r(buf, 15);
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_EQ(r.I32(), -2);
  EXPECT_EQ(r.U64(), 0x0A09080706050403ull);
  EXPECT_EQ(r.U8(), 0xFF);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.U8(), 0);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);

  CWireReader huge(buf, 4);
  // Adding SIZE_MAX to a position would wrap round to a small number, so the skip has to fail
  // without trusting that sum.
  huge.Skip(SIZE_MAX);  // overflow-safe
  EXPECT_FALSE(huge.ok());
}

TEST(WireCodec, WriterCutsNeverInsideADoubleByteCharacter) {
  uint8_t field[6];
  CWireWriter w(field, sizeof field);
  // Five bytes fit before the NUL, but the fifth is the first half of the third character, so the
  // cut falls back to four and zeros fill the rest.
  w.Text("\xD6\xD0\xCE\xC4\xD6\xD0", 6);  // three characters, field holds two and a NUL
  EXPECT_EQ(Bytes(field, field + 6), (Bytes{0xD6, 0xD0, 0xCE, 0xC4, 0, 0}));
  CWireWriter w2(field, sizeof field);
  w2.Text("ab\xD6\xD0\xCE\xC4", 6);
  EXPECT_EQ(Bytes(field, field + 6), (Bytes{'a', 'b', 0xD6, 0xD0, 0, 0}));
  EXPECT_EQ(Gb2312Prefix("abc", 10), 3u);
}
