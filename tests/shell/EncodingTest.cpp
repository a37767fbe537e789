/*
 * Checks the text conversions: a2u from GB2312 to UTF-8, u2a back again, code_convert into a
 * caller's buffer, and WStrToUTF8 for wide strings. They report bad input differently: a2u and u2a
 * return an empty string with no partial text, code_convert returns -1, and WStrToUTF8 puts a
 * question mark for a code beyond Unicode.
 */
#include "Classes/shell/Encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// GB2312 bytes of a few texts the servers send, with their UTF-8 forms.
struct Gb2312Case {
  const char* gb;
  const char* utf8;
};

// The last literal is split before the 1 because a hex escape takes in all hex digits that follow
// it, so the 1 would become part of the escape.
const Gb2312Case kGbCases[] = {
    {"", ""},
    {"abc 123", "abc 123"},
    {"\xCC\xE1\xCA\xBE", "提示"},
    {"\xD6\xD0\xCE\xC4", "中文"},
    {"room\xD6\xD0" "1", "room中1"},
};

TEST(EncodingGb2312, A2uConvertsEveryCase) {
  for (const auto& c : kGbCases) EXPECT_EQ(a2u(c.gb), c.utf8) << c.utf8;
}

TEST(EncodingGb2312, RoundTripsBothWays) {
  for (const auto& c : kGbCases) {
    EXPECT_EQ(u2a(c.utf8), c.gb) << c.utf8;
    EXPECT_EQ(a2u(u2a(c.utf8).c_str()), c.utf8) << c.utf8;
  }
}

TEST(EncodingGb2312, A2uOfUtf8ChineseIsEmpty) {
  // Text that is already UTF-8 must not be converted again. The first character here starts with
  // E6 8F, and 8F is below A1, the lowest second byte GB2312 allows.
  EXPECT_EQ(a2u("提示"), "");
  EXPECT_EQ(a2u("中文"), "");
  EXPECT_EQ(a2u("游戏房间连接失败!!"), "");
}

TEST(EncodingGb2312, InvalidInputGivesEmpty) {
  EXPECT_EQ(a2u(nullptr), "");
  EXPECT_EQ(u2a(nullptr), "");
  EXPECT_EQ(a2u("\xCC"), "");        // lead byte cut off at the end
  // The valid "ab" in front is dropped too, so a caller never sees half a text.
  EXPECT_EQ(a2u("ab\x80" "cd"), "");  // not a GB2312 byte at all
  EXPECT_EQ(u2a("\xE4\xB8"), "");     // truncated UTF-8
  EXPECT_EQ(u2a("\xFF"), "");         // not UTF-8
  EXPECT_EQ(u2a("€"), "");            // no GB2312 form
}

TEST(EncodingGb2312, LongTextFitsTheDoubledBuffer) {
  std::string gb, utf8;
  // 500 characters take 1000 bytes in GB2312 and 1500 in UTF-8, so an output buffer no larger than
  // the input would be too small.
  for (int i = 0; i < 500; ++i) {
    gb += "\xD6\xD0";
    utf8 += "中";
  }
  EXPECT_EQ(a2u(gb.c_str()), utf8);
  EXPECT_EQ(u2a(utf8.c_str()), gb);
}

TEST(EncodingCodeConvert, ZeroFillsAndReportsErrors) {
  char out[16];
  std::memset(out, 'x', sizeof out);
  ASSERT_EQ(code_convert("gb2312", "utf-8", "\xD6\xD0", 2, out, sizeof out), 0);
  EXPECT_STREQ(out, "中");
  // The text takes only 3 of the 16 bytes, so a zero in the last one shows that the buffer was
  // cleared beyond the text.
  EXPECT_EQ(out[sizeof out - 1], 0);

  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(code_convert("no-such-encoding", "utf-8", "a", 1, out, sizeof out), -1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[sizeof out - 1], 0);

  // Three bytes of UTF-8 do not fit in two.
  EXPECT_EQ(code_convert("gb2312", "utf-8", "\xD6\xD0", 2, out, 2), -1);
  EXPECT_EQ(code_convert("gb2312", "utf-8", "\xD6", 1, out, sizeof out), -1);
}

struct WideCase {
  char32_t code;
  std::string utf8;
};

TEST(EncodingWStrToUTF8, EncodesEachRangeAndItsBoundaries) {
  // The rows sit on both sides of each change in UTF-8 length: 7F and 80, 7FF and 800, FFFF and
  // 10000. 10FFFF is the last valid code.
  const WideCase cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0x63D0, "提"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "?"},
      {0x7FFFFFFF, "?"},
  };
  for (const auto& c : cases) {
    // One wchar_t must hold the whole code, which needs a 32-bit wchar_t as on Linux.
    const std::wstring w(1, static_cast<wchar_t>(c.code));
    EXPECT_EQ(WStrToUTF8(w), c.utf8) << std::hex << static_cast<unsigned>(c.code);
  }
  EXPECT_EQ(WStrToUTF8(std::wstring(1, static_cast<wchar_t>(-1))), "?");
}

TEST(EncodingWStrToUTF8, ConvertsWholeTextsAndReplacesOut) {
  EXPECT_EQ(WStrToUTF8(L"获取失败!"), "获取失败!");
  EXPECT_EQ(WStrToUTF8(L""), "");
  std::string out = "old";
  WStrToUTF8(out, L"网络错误号:%d");
  EXPECT_EQ(out, "网络错误号:%d");
}

}  // namespace
