// The game channel's records: exact sizes, and what the table writes, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Classes/table/TableRecords.h"
#include "tests/table/TableRecordBytes.h"

namespace tabletest {
namespace {

TEST(TableRecords, OnlyTheExactSizeIsRead) {
  CMD_S_ActionPower power;
  const Bytes good = ActionPower(true, 0x1234, {0x31, 0x32}, 2);
  // A length one off in either direction is refused, so a shorter or longer record is not read in
  // part.
  EXPECT_EQ(ReadRecord(power, good.data(), good.size() - 1), RecordRead::kWrongSize);
  EXPECT_EQ(ReadRecord(power, good.data(), good.size() + 1), RecordRead::kWrongSize);
  // The two refused reads must leave the record at its initial values.
  EXPECT_EQ(power.actions, 0u);
  EXPECT_EQ(ReadRecord(power, nullptr, good.size()), RecordRead::kNoData);
  ASSERT_EQ(ReadRecord(power, good.data(), good.size()), RecordRead::kOk);
  EXPECT_EQ(power.may_discard, 1);
  EXPECT_EQ(power.actions, 0x1234u);
  EXPECT_EQ(power.kong_tiles[1], 0x32);
  EXPECT_EQ(power.kong_count, 2);
}

TEST(TableRecords, ChatTextIsAlwaysTerminatedInItsField) {
  // 64 characters fill the field to its last byte, so the reader has to give up one for the
  // terminator, which is why strlen finds 63.
  Bytes b = ChatMsg(3, 7, 2, std::string(64, 'x'));
  CMD_C_SendMsg msg;
  ASSERT_EQ(ReadRecord(msg, b.data(), b.size()), RecordRead::kOk);
  EXPECT_EQ(msg.msg_kind, 3u);
  EXPECT_EQ(msg.msg_index, 7u);
  EXPECT_EQ(msg.sender_chair, 2u);
  EXPECT_EQ(std::strlen(msg.msg_text), 63u);
  // Written back, the record keeps its layout.
  const std::vector<std::uint8_t> out = msg.Write();
  ASSERT_EQ(out.size(), CMD_C_SendMsg::kSize);
  EXPECT_EQ(Get32(out, 0), 3u);
  EXPECT_EQ(Get32(out, 8), 2u);
  EXPECT_EQ(out[12], 'x');
  // Byte 75 is the last of the text field, 12 + 63, and holds the terminator.
  EXPECT_EQ(out[75], 0);
}

TEST(TableRecords, WrittenRecordsAreLittleEndianAtTheirOffsets) {
  CMD_C_Action action;
  action.action = ACTION_KONG_REPLACEMENT | ACTION_HU;
  action.tile = 0x27;
  // The two bits are 0x80 and 0x100, together 0x180, so the low byte 0x80 comes first and 0x01
  // second. The tile starts at byte 4.
  EXPECT_EQ(action.Write(), (Bytes{0x80, 0x01, 0, 0, 0x27, 0, 0, 0}));
  CMD_C_Trustee trustee;
  trustee.chair = 0xFFFF;
  trustee.on = 1;
  // The chair is two bytes wide, and two zero bytes follow it so that the switch lands at offset
  // 4.
  EXPECT_EQ(trustee.Write(), (Bytes{0xFF, 0xFF, 0, 0, 1, 0, 0, 0}));
  CMD_C_PlayMah play;
  play.tile = 0x45;
  EXPECT_EQ(play.Write(), Bytes{0x45});
  CMD_C_RequestGift gift;
  gift.user_id = 0x01020304;
  EXPECT_EQ(gift.Write(), (Bytes{4, 3, 2, 1}));
  CMD_GF_SetTableScore score;
  score.base_score = -2;
  // -2 is 0xFFFFFFFE in two's complement, written low byte first after four zero bytes.
  EXPECT_EQ(score.Write(), (Bytes{0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace tabletest
