// The tool server's records: exact request bytes at their offsets, and replies taken
// only at their sizes, with text fields never read past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Classes/lobby/ToolServerRecords.h"
#include "Classes/net/MD5Encrypt.h"
#include "tests/lobby/ToolTestPeer.h"

namespace {
using tooltest::Bytes;
using tooltest::Get32;
using tooltest::RecordBuilder;

// Each request is checked byte by byte, because the offsets are the agreement with the server.
// Moving or resizing a field in Encode breaks it even if the record still decodes on this side.
TEST(ToolRecords, RequestsHaveTheirSizesAndOffsets) {
  CMD_GR_QueryUserRank query;
  query.user_id = 0x01020304;
  const auto q = query.Encode();
  EXPECT_EQ(q.size(), 8u);
  // The test sets only user_id, so the 17 in front comes from the record itself.
  EXPECT_EQ(Get32(Bytes(q.begin(), q.end()), 0), 17u);
  EXPECT_EQ(Get32(Bytes(q.begin(), q.end()), 4), 0x01020304u);

  CMD_GR_BankOperate bank;
  bank.mode = 1;
  bank.user_id = 77;
  bank.amount = -2;  // as a signed 32-bit value
  CMD5Encrypt::EncryptData("secret1", bank.password_md5);
  const auto b = bank.Encode();
  const Bytes bb(b.begin(), b.end());
  ASSERT_EQ(bb.size(), 52u);
  EXPECT_EQ(bb[0], 1);
  // The OR is zero only if all three bytes are zero. They fill the gap between the one-byte mode
  // and the user id, which starts at offset 4.
  EXPECT_EQ(bb[1] | bb[2] | bb[3], 0);
  EXPECT_EQ(Get32(bb, 4), 77u);
  EXPECT_EQ(Get32(bb, 8), 17u);
  // The amount -2 travels as its 32-bit two's complement, 0xFFFFFFFE.
  EXPECT_EQ(Get32(bb, 12), 0xFFFFFFFEu);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bb[16])), std::string(bank.password_md5));
  // An MD5 in hex has 32 digits, which fill bytes 16 to 47. Its terminator at 48 and the padding
  // up to 52 must be zero.
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(&bb[16])), 32u);
  EXPECT_EQ(bb[48] | bb[49] | bb[50] | bb[51], 0);

  CMD_GR_CheckName check;
  check.form = kFormAccount;
  std::memset(check.name, 'a', sizeof check.name);  // no NUL: still sent terminated
  const auto c = check.Encode();
  // One byte for the form and 32 for the name. With the name buffer full, bytes 1 to 31 carry text
  // and byte 32 is forced to zero, so the last character is given up for the terminator.
  ASSERT_EQ(c.size(), 33u);
  EXPECT_EQ(c[0], kFormAccount);
  EXPECT_EQ(c[31], 'a');
  EXPECT_EQ(c[32], 0);

  CMD_GR_ModifyAccount modify;
  modify.form = kFormNickname;
  modify.user_id = 9;
  std::strcpy(modify.name, "nick");
  CMD5Encrypt::EncryptData("abcdef", modify.password_md5);
  modify.gender = 2;
  const auto m = modify.Encode();
  const Bytes mb(m.begin(), m.end());
  // The name takes bytes 8 to 39 and the hash with its terminator 40 to 72. Three padding bytes
  // then bring the gender to offset 76, and 76 + 4 = 80.
  ASSERT_EQ(mb.size(), 80u);
  EXPECT_EQ(mb[0], 0);
  EXPECT_EQ(Get32(mb, 4), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&mb[8])), "nick");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&mb[40])), std::string(modify.password_md5));
  EXPECT_EQ(mb[73] | mb[74] | mb[75], 0);
  EXPECT_EQ(Get32(mb, 76), 2u);
}

// Two rules are tested side by side. A rank row needs at least 48 bytes and a bank result at least
// 272, and longer data is accepted. The name check and the account change take exactly 136 and 200
// bytes, so one byte more or less is refused.
TEST(ToolRecords, RepliesAreTakenOnlyAtTheirSizes) {
  struct Case {
    const char* what;
    std::size_t size;
    bool rank, bank, check, modify;
  };
  const Case cases[] = {
      {"47", 47, false, false, false, false},    {"48", 48, true, false, false, false},
      {"60", 60, true, false, false, false},     {"135", 135, true, false, false, false},
      {"136", 136, true, false, true, false},    {"137", 137, true, false, false, false},
      {"199", 199, true, false, false, false},   {"200", 200, true, false, false, true},
      {"271", 271, true, false, false, false},   {"272", 272, true, true, false, false},
      {"300", 300, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes data(c.size, 0);
    EXPECT_EQ(CMD_GR_UserRankItem().Decode(data.data(), data.size()), c.rank);
    EXPECT_EQ(CMD_GR_BankResult().Decode(data.data(), data.size()), c.bank);
    EXPECT_EQ(CMD_GR_CheckNameResult().Decode(data.data(), data.size()), c.check);
    EXPECT_EQ(CMD_GR_ModifyAccountResult().Decode(data.data(), data.size()), c.modify);
  }
  // The size alone would be accepted, so this shows that the pointer is checked as well.
  EXPECT_FALSE(CMD_GR_BankResult().Decode(nullptr, 272));
}

// The name fills bytes 16 to 47 completely. The text at 48 lies outside the row and must not run
// into it.
TEST(ToolRecords, RankRowReadsItsFirst48BytesOnly) {
  RecordBuilder r(60);
  r.U8(0, 0).U32(4, 0xAABBCCDD).I32(8, 5).I32(12, -12).Raw(16, std::string(32, 'n')).Raw(48, "tail");
  CMD_GR_UserRankItem item;
  ASSERT_TRUE(item.Decode(r.bytes().data(), r.bytes().size()));
  EXPECT_EQ(item.end_flag, 0);
  EXPECT_EQ(item.item_id, 0xAABBCCDDu);
  EXPECT_EQ(item.own_rank, 5);
  EXPECT_EQ(item.score, -12);
  // The length is given because a full nickname has no terminator; reading it as a C string would
  // run on past the field.
  EXPECT_EQ(std::string(item.nickname, 32), std::string(32, 'n'));
}

TEST(ToolRecords, FullTextFieldsStopAtTheirEnd) {
  RecordBuilder bank(272);
  // The message starts at 16 and fills the rest, 16 + 256 = 272, with no zero byte anywhere.
  // Decode has to stop at the field's size.
  bank.I32(0, 3).Raw(16, std::string(256, 'x'));
  CMD_GR_BankResult b;
  ASSERT_TRUE(b.Decode(bank.bytes().data(), 272));
  EXPECT_EQ(b.result_code, 3);
  EXPECT_EQ(b.message, std::string(256, 'x'));

  RecordBuilder check(136);
  // The first five bytes come before the message, and 5 + 131 = 136. None of the digits may turn
  // up in the text.
  check.Raw(0, "12345").Raw(5, std::string(131, 'y'));
  CMD_GR_CheckNameResult c;
  ASSERT_TRUE(c.Decode(check.bytes().data(), 136));
  EXPECT_EQ(c.message, std::string(131, 'y'));

  RecordBuilder modify(200);
  modify.U8(0, 1).U8(1, 1).Raw(2, std::string(32, 'a')).Raw(34, std::string(33, 'b')).U32(68, 0x102)
      .Raw(72, std::string(128, 'm'));
  CMD_GR_ModifyAccountResult m;
  ASSERT_TRUE(m.Decode(modify.bytes().data(), 200));
  // The name arrives with 32 characters and keeps 31, because the last place is needed for the
  // terminator. The hash below likewise goes from 33 to 32.
  EXPECT_EQ(std::string(m.name), std::string(31, 'a'));
  EXPECT_EQ(std::string(m.password_md5), std::string(32, 'b'));
  // A value above 255 shows that all the bytes of the field are read and not just the lowest.
  EXPECT_EQ(m.gender, 0x102u);
  EXPECT_EQ(m.message, std::string(128, 'm'));
}

}  // namespace
