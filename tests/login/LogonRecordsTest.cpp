// The logon protocol's records byte by byte, and the replies' hostile sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/login/LogonRecords.h"
#include "Classes/shell/Encoding.h"
#include "tests/login/LoginTestPeer.h"

namespace {

using logintest::Bytes;

// The array holds 32 hex digits and a NUL, so the 33-byte comparisons below also check the
// terminator.
constexpr char kSecretMd5[] = "5eb65d433a752f20d1da4eb86c784c8a";  // "secret"

tagClientSerial Serial(const char* s) {
  tagClientSerial serial{};
  std::snprintf(serial.serial, sizeof serial.serial, "%s", s);
  return serial;
}

// The explicit length keeps NULs inside the compared text, so terminators are checked too.
std::string At(const uint8_t* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}
bool Zero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}
// Little-endian: 0A 00 09 00 reads as 0x0009000A. The top byte is widened before its shift, since
// a promoted int shifted by 24 could run into the sign bit.
uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A block is a 16-bit data size, a 16-bit id and then the data: 4 + 33 = 37 bytes, the "+ 37u" in
// the sizes below. The zero check starts at the terminator; "SER-1" leaves 28 zero bytes.
void ExpectSerialBlock(const uint8_t* p, const char* serial) {
  EXPECT_EQ(U16(p), 33);
  EXPECT_EQ(U16(p + 2), 1003);
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 4), serial);
  EXPECT_TRUE(Zero(p + 4 + std::strlen(serial), 33 - std::strlen(serial)));
}

TEST(LogonRequests, AccountRecordAndSerialBlock) {
  uint8_t buf[kLogonBufferSize];
  // The fill makes padding that the builder leaves unwritten fail the Zero() checks.
  std::memset(buf, 0xAB, sizeof buf);
  const size_t n = BuildLogonAccount(buf, sizeof buf, "alice", "secret", Serial("SER-1"));
  // The fixed part adds up as 4 + 32 (account) + 33 (digest) + 65 (zero) + 2 + 4 = 140, and the
  // serial block follows directly behind it.
  ASSERT_EQ(n, 140u + 37u);
  EXPECT_EQ(U32(buf), 0x0009000Au);
  EXPECT_EQ(At(buf + 4, 6), std::string("alice\0", 6));
  EXPECT_TRUE(Zero(buf + 9, 27));
  EXPECT_EQ(At(buf + 36, 33), std::string(kSecretMd5, 33));
  EXPECT_TRUE(Zero(buf + 69, 65));
  EXPECT_EQ(U16(buf + 134), 2);
  EXPECT_TRUE(Zero(buf + 136, 4));
  ExpectSerialBlock(buf + 140, "SER-1");
}

// Here the serial sits inside the record, after the digest made from it, and no block follows: 4 +
// 33 + 33 + 12 + 2 + 4 = 88.
TEST(LogonRequests, GuestRecordCarriesSerialAndItsDigest) {
  uint8_t buf[kLogonBufferSize];
  std::memset(buf, 0xAB, sizeof buf);
  const size_t n = BuildLogonGuest(buf, sizeof buf, "secret");
  ASSERT_EQ(n, 88u);
  EXPECT_EQ(U32(buf), 0x0009000Au);
  EXPECT_EQ(At(buf + 4, 33), std::string(kSecretMd5, 33));
  EXPECT_EQ(At(buf + 37, 7), std::string("secret\0", 7));
  EXPECT_TRUE(Zero(buf + 43, 27));
  EXPECT_TRUE(Zero(buf + 70, 12));
  EXPECT_EQ(U16(buf + 82), 2);
  EXPECT_TRUE(Zero(buf + 84, 4));
}

// The third argument lands in the single byte at offset 2. The two names take 32 bytes each from
// offset 40, and the one password's digest is written twice, at 104 and at 137 (104 + 33).
TEST(LogonRequests, RegisterRecordOffsets) {
  uint8_t buf[kLogonBufferSize];
  std::memset(buf, 0xAB, sizeof buf);
  const size_t n =
      BuildRegisterAccount(buf, sizeof buf, 2, "bobby", "bobby", "secret", Serial("S2"));
  ASSERT_EQ(n, 308u + 37u);
  EXPECT_EQ(U16(buf), 1);
  EXPECT_EQ(buf[2], 2);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(U32(buf + 4), 0x0009000Au);
  EXPECT_TRUE(Zero(buf + 8, 32));
  EXPECT_EQ(At(buf + 40, 6), std::string("bobby\0", 6));
  EXPECT_EQ(At(buf + 72, 6), std::string("bobby\0", 6));
  EXPECT_EQ(At(buf + 104, 33), std::string(kSecretMd5, 33));
  EXPECT_EQ(At(buf + 137, 33), std::string(kSecretMd5, 33));
  EXPECT_TRUE(Zero(buf + 170, 132));
  EXPECT_EQ(U16(buf + 302), 2);
  EXPECT_TRUE(Zero(buf + 304, 4));
  ExpectSerialBlock(buf + 308, "S2");
}

// Each character shrinks from three UTF-8 bytes to two GB2312 bytes, so the name takes 4 of the 32
// bytes and the rest must be zero.
TEST(LogonRequests, CheckAccountIsTheGb2312Name) {
  uint8_t buf[kLogonBufferSize];
  const std::string name = WStrToUTF8(L"张三");
  ASSERT_EQ(BuildCheckAccount(buf, sizeof buf, name.c_str()), 32u);
  EXPECT_EQ(At(buf, 5), std::string("\xD5\xC5\xC8\xFD\0", 5));
  EXPECT_TRUE(Zero(buf + 5, 27));
}

// A builder returns 0 when the whole record does not fit. The guest and check cases are one byte
// short of 88 and 32; the account record needs 177 and gets 100.
TEST(LogonRequests, TooSmallBufferWritesNothingUsable) {
  uint8_t buf[100];
  EXPECT_EQ(BuildLogonAccount(buf, sizeof buf, "a", "b", Serial("c")), 0u);
  EXPECT_EQ(BuildLogonGuest(buf, 87, "c"), 0u);
  EXPECT_EQ(BuildCheckAccount(buf, 31, "c"), 0u);
}

// 16 typed characters may be 64 bytes of UTF-8; the fields keep whole characters and a NUL.
TEST(LogonRequests, TypedTextIsCutAtACharacterInsideItsField) {
  struct Case {
    std::string typed;
    std::string kept;
  } cases[] = {
      {"abcdefghijklmnop", "abcdefghijklmnop"},
      {std::string(40, 'x'), std::string(31, 'x')},
      {WStrToUTF8(L"一二三四五六七八九十一二三四五六"),
       WStrToUTF8(L"一二三四五六七八九十")},  // 48 bytes -> 30
      {WStrToUTF8(L"x一二三四五六七八九十一"), WStrToUTF8(L"x一二三四五六七八九十")},  // 31 whole
      {WStrToUTF8(L"😀😀😀😀😀😀😀😀😀"), WStrToUTF8(L"😀😀😀😀😀😀😀")},  // 4-byte characters: 28 bytes
  };
  for (const Case& c : cases) {
    char field[32];
    std::memset(field, 0x55, sizeof field);
    CopyTypedText(field, c.typed.c_str());
    EXPECT_EQ(std::string(field), c.kept) << c.typed;
    EXPECT_EQ(field[31], '\0');
    // The whole tail is cleared, not just one terminator, so none of the 0x55 fill survives behind
    // the text.
    for (size_t i = c.kept.size(); i < sizeof field; ++i) EXPECT_EQ(field[i], 0);
  }
}

// The cut happens on UTF-8, before conversion: 48 bytes become 30, and those become 20 in GB2312.
// Converting back must give the cut text exactly, with no half character at its end.
TEST(LogonRequests, LongChineseAccountTravelsCutToItsField) {
  uint8_t buf[kLogonBufferSize];
  const std::string account = WStrToUTF8(L"一二三四五六七八九十一二三四五六");
  char field[32];
  CopyTypedText(field, account.c_str());  // what the scene keeps: 10 characters
  ASSERT_GT(BuildLogonAccount(buf, sizeof buf, field, "pw", Serial("s")), 0u);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(buf + 4)), 20u);  // 10 GB2312 characters
  EXPECT_EQ(a2u(reinterpret_cast<const char*>(buf + 4)), std::string(field));
}

// ---- replies -------------------------------------------------------------------------------

class LogonSuccessTest : public ::testing::Test {
 protected:
  // ApplyLogonSuccess writes into the global g_GlobalUnits, so it is reset on both sides of a test
  // to keep values from leaking between tests.
  void SetUp() override { logintest::ResetGlobalUnits(); }
  void TearDown() override { logintest::ResetGlobalUnits(); }
};

// The reply is a fixed record followed by tagged blocks. Block 4 becomes server_password, while
// ids 9 and 777 are passed over without failing the reply. The negative gold shows that the amount
// keeps its sign.
TEST_F(LogonSuccessTest, StoresEveryFieldAndTheNickname) {
  logintest::UserRecord u;
  u.gold = -5;
  Bytes b = logintest::LogonSuccess(u);
  logintest::AppendBlock(b, 4, logintest::TextBytes("roompass"));
  logintest::AppendBlock(b, 9, logintest::TextBytes("ignored"));
  logintest::AppendBlock(b, 777, logintest::TextBytes("unknown"));
  ASSERT_TRUE(ApplyLogonSuccess(g_GlobalUnits, b.data(), b.size()));
  EXPECT_EQ(g_GlobalUnits.gender, 2);
  EXPECT_EQ(g_GlobalUnits.member_order, 1);
  EXPECT_EQ(g_GlobalUnits.user_id, 1001u);
  EXPECT_EQ(g_GlobalUnits.game_id, 51001u);
  EXPECT_EQ(g_GlobalUnits.aux_score, 77u);
  EXPECT_EQ(g_GlobalUnits.lobby_counter, 7);
  EXPECT_EQ(g_GlobalUnits.gold, -5);
  EXPECT_EQ(g_GlobalUnits.lottery_tickets, 3);
  EXPECT_STREQ(g_GlobalUnits.account, "alice");
  EXPECT_EQ(g_GlobalUnits.charm, 9);
  EXPECT_EQ(g_GlobalUnits.bank_deposit, 200);
  EXPECT_STREQ(g_GlobalUnits.nickname, "Alice");
  EXPECT_STREQ(g_GlobalUnits.server_password, "roompass");
}

TEST_F(LogonSuccessTest, ShortRecordStoresNothing) {
  Bytes b = logintest::LogonSuccess({});
  // One byte less than the 324-byte fixed record: the size has to be checked before the first
  // field is stored, or a refused reply would leave half its values behind.
  b.resize(323);
  EXPECT_FALSE(ApplyLogonSuccess(g_GlobalUnits, b.data(), b.size()));
  EXPECT_EQ(g_GlobalUnits.user_id, 0u);
  EXPECT_STREQ(g_GlobalUnits.account, "");
}

// The name fills all 32 bytes of its field, so the copy must stop at 31 and add its own
// terminator.
TEST_F(LogonSuccessTest, AccountWithoutNulIsBounded) {
  logintest::UserRecord u;
  u.account = std::string(32, 'A');
  Bytes b = logintest::LogonSuccess(u);
  ASSERT_TRUE(ApplyLogonSuccess(g_GlobalUnits, b.data(), b.size()));
  EXPECT_EQ(std::string(g_GlobalUnits.account), std::string(31, 'A'));
}

TEST_F(LogonSuccessTest, NicknameBlocksOf32And33Bytes) {
  std::strcpy(g_GlobalUnits.nickname, "before");
  // The all-zero record carries no nickname of its own, so only block 3 can change the preset one.
  Bytes b(324, 0);
  logintest::AppendBlock(b, 3, Bytes(33, 'N'));
  ASSERT_TRUE(ApplyLogonSuccess(g_GlobalUnits, b.data(), b.size()));
  EXPECT_STREQ(g_GlobalUnits.nickname, "before");  // 33 bytes: skipped

  Bytes c(324, 0);
  logintest::AppendBlock(c, 3, Bytes(32, 'N'));
  ASSERT_TRUE(ApplyLogonSuccess(g_GlobalUnits, c.data(), c.size()));
  EXPECT_EQ(std::string(g_GlobalUnits.nickname), std::string(31, 'N'));  // last byte forced to 0
}

TEST_F(LogonSuccessTest, ModifyTipBlock) {
  struct Case {
    bool present;
    Bytes data;
    bool before, after;
  } cases[] = {
      {false, {}, true, true},  // absent: as it was
      {false, {}, false, false},
      {true, {1, 0, 0, 0}, false, true},
      {true, {1}, false, true},              // fewer bytes, read into a zeroed word
      {true, {2, 0, 0, 0}, true, false},     // any other value clears it
      {true, {1, 0, 0, 0, 0}, true, false},  // more than 4 bytes: cleared, not set
      {true, {}, true, false},
  };
  for (const Case& c : cases) {
    // Where the block is present the preset is the opposite of the expected result, so a block
    // that was ignored would fail the case.
    g_GlobalUnits.show_modify_tip = c.before;
    Bytes b(324, 0);
    if (c.present) logintest::AppendBlock(b, 307, c.data);
    ASSERT_TRUE(ApplyLogonSuccess(g_GlobalUnits, b.data(), b.size()));
    EXPECT_EQ(g_GlobalUnits.show_modify_tip, c.after) << c.present << " " << c.data.size();
  }
}

// The block header claims more data than the reply holds. The block is dropped, yet the call still
// succeeds, because the fixed record in front of it is complete.
TEST_F(LogonSuccessTest, TruncatedBlockIsNotRead) {
  Bytes b(324, 0);
  logintest::Put16(b, 324, 20);  // claims 20 bytes, has 4
  logintest::Put16(b, 326, 3);
  b.insert(b.end(), {'a', 'b', 'c', 'd'});
  std::strcpy(g_GlobalUnits.nickname, "keep");
  ASSERT_TRUE(ApplyLogonSuccess(g_GlobalUnits, b.data(), b.size()));
  EXPECT_STREQ(g_GlobalUnits.nickname, "keep");
}

// An error reply is a 4-byte code and then text. Four bytes give an empty text, which replaces the
// old one; three bytes are refused.
TEST(LogonReplies, ErrorText) {
  std::string text = "x";
  const uint8_t code_only[4] = {1, 0, 0, 0};
  ASSERT_TRUE(ReadLogonError(code_only, 4, &text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(ReadLogonError(code_only, 3, &text));

  // The server's GB2312 text, its last byte taken as the end even without a NUL.
  Bytes b = {1, 0, 0, 0, 0xB4, 0xED, 0xCE, 0xF3, '!'};  // "错误!" without NUL
  ASSERT_TRUE(ReadLogonError(b.data(), b.size(), &text));
  EXPECT_EQ(text, WStrToUTF8(L"错误"));
  // The end taken from the second half of "误": the whole characters before it stay.
  b.pop_back();
  ASSERT_TRUE(ReadLogonError(b.data(), b.size(), &text));
  EXPECT_EQ(text, WStrToUTF8(L"错"));
}

TEST(LogonReplies, CheckAnswerOnlyAtExactly136Bytes) {
  Bytes b(136, 0);
  const std::string gb = u2a(WStrToUTF8(L"帐号可以使用").c_str());
  std::memcpy(b.data() + 5, gb.data(), gb.size());
  std::string text;
  ASSERT_TRUE(ReadCheckAccountResult(b.data(), b.size(), &text));
  EXPECT_EQ(text, WStrToUTF8(L"帐号可以使用"));
  EXPECT_FALSE(ReadCheckAccountResult(b.data(), 135, &text));
  Bytes longer(137, 0);
  EXPECT_FALSE(ReadCheckAccountResult(longer.data(), longer.size(), &text));

  Bytes unterminated(136, 'A');  // no NUL inside: bounded by the record
  ASSERT_TRUE(ReadCheckAccountResult(unterminated.data(), unterminated.size(), &text));
  // The text starts at offset 5, so at most 136 - 5 = 131 characters can be read.
  EXPECT_EQ(text, std::string(131, 'A'));
}

}  // namespace
