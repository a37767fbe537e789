// Wire records of the room protocol: exact bytes at the layouts' offsets, and hostile sizes.
#include "Classes/room/RoomRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/shell/Encoding.h"
#include "tests/common/Bytes.h"

namespace {

using mjtest::AppendBlock;
using mjtest::Bytes;
using mjtest::Get16;
using mjtest::Get32;
using mjtest::Put16;
using mjtest::Put32;

// The 32-character password fills offsets 12 to 43 of the 52-byte record, so its terminator lands
// on 44 and one zero byte pads up to the 16-bit value at 46. The test never sets the values at 0
// and 46, so the record must supply them itself.
TEST(RoomRecords, LogonRequestLayout) {
  CMD_GR_RoomLogon logon;
  logon.user_id = 0x01020304;
  std::strcpy(logon.server_password, "0123456789abcdef0123456789abcdef");
  const Bytes b = logon.Write();
  ASSERT_EQ(b.size(), 52u);
  EXPECT_EQ(Get32(b, 0), 0x0009000Au);
  EXPECT_EQ(Get32(b, 4), 0u);
  EXPECT_EQ(Get32(b, 8), 0x01020304u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[12]), 32),
            "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(b[44], 0);  // the password's NUL
  EXPECT_EQ(b[45], 0);
  EXPECT_EQ(Get16(b, 46), 2);
  EXPECT_EQ(b[48], 0);
  EXPECT_EQ(b[49] | b[50] | b[51], 0);
}

TEST(RoomRecords, LogonRequestNeverCopiesAnUnterminatedPassword) {
  CMD_GR_RoomLogon logon;
  // With no NUL anywhere in the field, a copy that ran to a terminator would go past its end. Byte
  // 44 must still come out zero, and the 2 at offset 46 shows that the next value was not
  // overwritten.
  std::memset(logon.server_password, 'x', sizeof logon.server_password);
  const Bytes b = logon.Write();
  EXPECT_EQ(b[44], 0);
  EXPECT_EQ(Get16(b, 46), 2);
}

TEST(RoomRecords, LogonRefusedText) {
  // The text starts after an 8-byte header: 7 bytes are refused and exactly 8 give an empty text.
  // The 0xEE fill shows that the header's content does not decide the result.
  struct Case {
    Bytes payload;
    bool ok;
    std::string text;
  } cases[] = {
      {Bytes(7, 0), false, ""},
      {Bytes(8, 0xEE), true, ""},
      {[] { Bytes b(8, 0); for (char c : std::string("full")) b.push_back(c); b.push_back(0); return b; }(),
       true, "full"},
      // Not terminated by the server: the last byte is overwritten.
      {[] { Bytes b(8, 0); for (char c : std::string("abcd")) b.push_back(c); return b; }(), true,
       "abc"},
  };
  for (const Case& c : cases) {
    CMD_GR_RoomLogonRefused r;
    EXPECT_EQ(r.Read(c.payload), c.ok) << c.payload.size();
    EXPECT_EQ(r.text, c.text) << c.payload.size();
  }
  // The overwritten byte was the second half of "满": the text ends before it.
  const std::string gb = u2a("房间已满");
  // Four two-byte characters give 8 bytes of text and a 16-byte payload. Overwriting byte 15
  // strands the first half of the last character at 14, so the reader must drop that byte too and
  // keep 6.
  Bytes cut(8, 0);
  cut.insert(cut.end(), gb.begin(), gb.end());
  CMD_GR_RoomLogonRefused r;
  ASSERT_TRUE(r.Read(cut));
  EXPECT_EQ(r.text, u2a("房间已"));
}

TEST(RoomRecords, RoomConfigOffsetsAndMinimum) {
  // The 0xAA fill makes a field taken from a wrong offset come out as a wrong number instead of a
  // plausible zero.
  Bytes b(24, 0xAA);
  Put16(b, 2, 60);
  Put16(b, 12, 2);
  b[14] = 1;
  Put32(b, 16, 3000);
  CMD_GR_RoomConfig c;
  ASSERT_TRUE(c.Read(b));
  EXPECT_EQ(c.table_count, 60);
  EXPECT_EQ(c.room_genre, 2);
  EXPECT_EQ(c.hide_users, 1);
  EXPECT_EQ(c.heartbeat_interval_ms, 3000u);
  // 24 bytes is the least accepted. With 23 the read is refused and table_count stays 0, although
  // the bytes at its own offset were present.
  CMD_GR_RoomConfig shorter;
  EXPECT_FALSE(shorter.Read(ByteSpan(b.data(), 23)));
  EXPECT_EQ(shorter.table_count, 0);
}

TEST(RoomRecords, KindOnlineWholeEntriesOnly) {
  // An entry is 8 bytes, with the id at 0 and a 32-bit count at 4, so 16 bytes hold two. The
  // all-ones count checks that the value stays unsigned.
  Bytes b(16, 0);
  Put16(b, 0, 7);
  Put32(b, 4, 100);
  Put16(b, 8, 9);
  Put32(b, 12, 0xFFFFFFFF);
  CMD_GR_KindOnline k;
  ASSERT_TRUE(k.Read(b));
  ASSERT_EQ(k.entries.size(), 2u);
  EXPECT_EQ(k.entries[0].kind_id, 7);
  EXPECT_EQ(k.entries[0].online_count, 100u);
  EXPECT_EQ(k.entries[1].online_count, 0xFFFFFFFFu);
  // 12 bytes are one entry and a half, and the whole list is refused instead of being rounded down
  // to one entry.
  EXPECT_FALSE(k.Read(ByteSpan(b.data(), 12)));
  // An empty payload is a valid list of nothing. Reading it into a used record must leave no
  // entries from the earlier read.
  EXPECT_TRUE(k.Read(ByteSpan()));
  EXPECT_TRUE(k.entries.empty());
}

TEST(RoomRecords, SystemNoticeTextIsBoundedByThePayload) {
  // The type sits at 0, the declared text size at 2 and the text at 4, so this payload ends up 7
  // bytes long. The declared 60000 has to be cut to the 3 bytes that follow the header.
  Bytes b(4, 0);
  Put16(b, 0, 0x1002);
  Put16(b, 2, 60000);  // far more than is there
  for (char c : std::string("bye")) b.push_back(c);
  CMD_GR_SystemNotice n;
  ASSERT_TRUE(n.Read(b, false, 4));
  EXPECT_EQ(n.notice_type, 0x1002);
  EXPECT_EQ(n.text, "bye");
  // The frame form puts its NUL on the last declared byte.
  Put16(b, 2, 3);
  // With 3 bytes declared the NUL goes on offset 4 + 3 - 1 = 6, where the 'e' was. The call above,
  // with false, kept that letter.
  ASSERT_TRUE(n.Read(b, true, 4));
  EXPECT_EQ(n.text, "by");
  // ... also when it falls on the second half of a character.
  const std::string gb = u2a("再见");
  // Two characters take 4 bytes, so the NUL falls on offset 7 and leaves half a character at 6,
  // which must not reach the text.
  Bytes cut(4, 0);
  cut.insert(cut.end(), gb.begin(), gb.end());
  Put16(cut, 2, static_cast<std::uint16_t>(gb.size()));
  ASSERT_TRUE(n.Read(cut, true, 4));
  EXPECT_EQ(n.text, u2a("再"));
  // Main 10 wants more than 8 bytes.
  EXPECT_FALSE(n.Read(ByteSpan(b.data(), 7)));
  EXPECT_FALSE(n.Read(ByteSpan(b.data(), 8)));
}

// Builds the fixed 148-byte part shared by the user-entry tests; typed blocks may be appended
// after it. Offsets 2, 3, 31, 37 to 39 and 80 to 147 keep the fill, so a reader that strays into a
// gap returns 0xCC bytes.
Bytes UserEnterRecord() {
  Bytes b(148, 0xCC);  // bytes that are not read hold garbage
  Put16(b, 0, 0x1111);
  Put32(b, 4, 1001);
  Put32(b, 8, 5001);
  Put32(b, 12, 0xB0B0);
  Put32(b, 16, 0x10000000);
  Put32(b, 20, 77);
  Put32(b, 24, 0xC0C0);
  b[28] = 1;
  b[29] = 2;
  b[30] = 3;
  Put16(b, 32, 5);
  Put16(b, 34, 1);
  b[36] = 5;
  Put32(b, 40, 12345);
  Put32(b, 44, 11);
  Put32(b, 48, 22);
  // The five values 100 to 104 go to offsets 52 to 68, which puts the next field at 72.
  for (int i = 0; i < 5; ++i) Put32(b, 52 + 4 * i, 100 + i);
  Put32(b, 72, 33);
  Put32(b, 76, 0xA0A0);
  return b;
}

TEST(RoomRecords, UserEnterFixedFields) {
  CMD_GR_UserEnter u;
  ASSERT_TRUE(u.Read(UserEnterRecord()));
  EXPECT_EQ(u.info_word, 0x1111);
  EXPECT_EQ(u.user_id, 1001u);
  EXPECT_EQ(u.game_id, 5001u);
  EXPECT_EQ(u.user_value_b, 0xB0B0u);
  EXPECT_EQ(u.user_right, 0x10000000u);
  EXPECT_EQ(u.charm, 77u);
  EXPECT_EQ(u.user_value_c, 0xC0C0u);
  EXPECT_EQ(u.gender, 1);
  EXPECT_EQ(u.member_order, 2);
  EXPECT_EQ(u.master_order, 3);
  EXPECT_EQ(u.table_id, 5);
  EXPECT_EQ(u.chair_id, 1);
  EXPECT_EQ(u.user_status, 5);
  EXPECT_EQ(u.score, 12345u);
  EXPECT_EQ(u.score_extra, 11u);
  EXPECT_EQ(u.bank_deposit, 22u);
  EXPECT_EQ(u.score_values[4], 104u);
  EXPECT_EQ(u.lottery_tickets, 33u);
  EXPECT_EQ(u.user_value_a, 0xA0A0u);
  // A record that ends exactly at byte 148 has no blocks and is still valid.
  EXPECT_TRUE(u.blocks.empty());
  // The temporary record lives until the end of the full expression, so the span stays valid while
  // Read runs.
  EXPECT_FALSE(CMD_GR_UserEnter().Read(ByteSpan(UserEnterRecord().data(), 147)));
}

TEST(RoomRecords, UserEnterBlocksAndTextBounds) {
  Bytes b = UserEnterRecord();
  AppendBlock(b, 3, std::string(32, 'n'));        // exactly 32, no NUL
  AppendBlock(b, 301, std::string(33, 't'));      // too long for its field
  // The explicit length keeps the NUL inside the block's data; a plain literal would stop before
  // it.
  AppendBlock(b, 9, std::string("nine\0", 5));
  Bytes truncated = b;
  AppendBlock(truncated, 3, "late");
  // Losing its final byte makes the fourth block shorter than its declared size. The reader keeps
  // the three whole blocks and still accepts the record.
  truncated.resize(truncated.size() - 1);  // the last block runs past the end
  CMD_GR_UserEnter u;
  ASSERT_TRUE(u.Read(truncated));
  ASSERT_EQ(u.blocks.size(), 3u);
  EXPECT_EQ(u.blocks[0].type, 3);
  EXPECT_EQ(u.blocks[1].type, 301);
  EXPECT_EQ(u.blocks[2].type, 9);

  char field[32];
  // The 'z' fill tells a field that was left alone from one that was cleared.
  std::memset(field, 'z', sizeof field);
  // 32 bytes just fit the 32-byte field, but the last one gives way to the terminator, so 31
  // letters remain. The 33-byte block below is refused outright, not shortened.
  EXPECT_TRUE(CopyUserText(field, u.blocks[0].data));
  EXPECT_EQ(std::string(field), std::string(31, 'n'));
  std::memset(field, 'z', sizeof field);
  EXPECT_FALSE(CopyUserText(field, u.blocks[1].data));
  EXPECT_EQ(field[0], 'z');  // untouched
}

TEST(RoomRecords, TableUserRecordLayoutAndRoundTrip) {
  tagUserData u;
  u.info_word = 0x2222;
  u.user_value_a = 1;
  u.user_id = 42;
  u.user_value_b = 2;
  u.game_id = 4200;
  u.user_right = 3;
  u.charm = 4;
  u.user_value_c = 5;
  std::strcpy(u.nickname, "nick");
  std::strcpy(u.text_301, "three-o-one");
  std::strcpy(u.text_9, "nine");
  u.gender = 1;
  u.member_order = 2;
  u.master_order = 3;
  u.bank_deposit = 6;
  u.score_extra = 7;
  u.score = 8;
  for (int i = 0; i < 5; ++i) u.score_values[i] = 10 + i;
  u.lottery_tickets = 9;
  u.table_id = 6;
  u.chair_id = 3;
  u.user_status = STATUS_READY;

  const Bytes b = WriteTableUserRecord(u);
  // Each block has a 4-byte header, its size and then its type, so the total is 148 + 36 + 5 + 36
  // + 36 = 261 bytes.
  ASSERT_EQ(b.size(), 148u + (4 + 32) + (4 + 1) + (4 + 32) + (4 + 32));
  // ASSERT stops at the first nonzero byte, so a bad gap is reported once and not up to 68 times.
  for (std::size_t i = 80; i < 148; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(Get32(b, 4), 42u);
  EXPECT_EQ(Get16(b, 32), 6);
  EXPECT_EQ(Get16(b, 34), 3);
  EXPECT_EQ(b[36], STATUS_READY);
  // Blocks in order: 3 (32 bytes), 304 (1 zero byte), 9 (32), 301 (32).
  EXPECT_EQ(Get16(b, 148), 32);
  EXPECT_EQ(Get16(b, 150), 3);
  EXPECT_EQ(Get16(b, 184), 1);
  EXPECT_EQ(Get16(b, 186), 304);
  EXPECT_EQ(b[188], 0);
  // Blocks are packed without padding: the one-byte block ends at 188, the next header starts at
  // the odd offset 189 and its type is at 191. That block's 32 bytes end at 224, which puts the
  // last type at 227.
  EXPECT_EQ(Get16(b, 191), 9);
  EXPECT_EQ(Get16(b, 227), 301);

  tagUserData back;
  ASSERT_TRUE(ReadTableUserRecord(b, back));
  EXPECT_EQ(back.user_id, 42u);
  EXPECT_EQ(back.game_id, 4200u);
  EXPECT_EQ(back.info_word, 0x2222);
  EXPECT_EQ(back.user_value_a, 1u);
  EXPECT_EQ(back.master_order, 3);
  EXPECT_EQ(back.score_values[4], 14u);
  EXPECT_EQ(back.lottery_tickets, 9u);
  EXPECT_STREQ(back.nickname, "nick");
  EXPECT_STREQ(back.text_9, "nine");
  EXPECT_STREQ(back.text_301, "");  // not read back
  EXPECT_EQ(back.chair_id, 3);
  EXPECT_EQ(back.user_status, STATUS_READY);
}

TEST(RoomRecords, SeatRequestBytes) {
  CMD_GR_SeatRequest r;
  r.table_id = 3;
  r.table_password = "abc";
  // The table id is little-endian, and the byte at offset 4 holds the password length because no
  // NUL is sent. The 0xFFFF in between appears without the test setting it.
  EXPECT_EQ(r.Write(), (Bytes{0x03, 0x00, 0xFF, 0xFF, 0x03, 'a', 'b', 'c'}));
  r.table_password.clear();
  EXPECT_EQ(r.Write(), (Bytes{0x03, 0x00, 0xFF, 0xFF, 0x00}));
  // A 40-character password is cut to 32, and the length byte has to report the cut size, not the
  // original one.
  r.table_password = std::string(40, 'p');
  const Bytes b = r.Write();
  ASSERT_EQ(b.size(), 5u + 32u);
  EXPECT_EQ(b[4], 32);
}

TEST(RoomRecords, ScoreAndStatusUpdates) {
  Bytes b(48, 0);
  Put32(b, 0, 9);
  Put32(b, 4, 0xDEAD);
  Put32(b, 8, 1001);
  // Nine consecutive values fill offsets 12 to 47: score, score_extra, bank_deposit, five
  // score_values and lottery_tickets. The last is therefore 1000 + 8 = 1008.
  for (int i = 0; i < 9; ++i) Put32(b, 12 + 4 * i, 1000 + i);
  CMD_GR_UserScoreUpdate s;
  ASSERT_TRUE(s.Read(b));
  EXPECT_EQ(s.charm, 9u);
  EXPECT_EQ(s.user_id, 1001u);
  EXPECT_EQ(s.score.score, 1000u);
  EXPECT_EQ(s.score.score_extra, 1001u);
  EXPECT_EQ(s.score.bank_deposit, 1002u);
  EXPECT_EQ(s.score.score_values[0], 1003u);
  EXPECT_EQ(s.score.lottery_tickets, 1008u);
  EXPECT_FALSE(CMD_GR_UserScoreUpdate().Read(ByteSpan(b.data(), 47)));

  Bytes st(12, 0);
  Put32(st, 0, 7);
  Put16(st, 4, 5);
  Put16(st, 6, 2);
  st[8] = STATUS_SIT;
  CMD_GR_UserStatusUpdate u;
  ASSERT_TRUE(u.Read(st));
  EXPECT_EQ(u.user_id, 7u);
  EXPECT_EQ(u.table_id, 5);
  EXPECT_EQ(u.chair_id, 2);
  EXPECT_EQ(u.user_status, STATUS_SIT);
  EXPECT_FALSE(CMD_GR_UserStatusUpdate().Read(ByteSpan(st.data(), 11)));

  // Exact-size records refuse any other size.
  EXPECT_FALSE(CMD_GR_UserRightUpdate().Read(ByteSpan(b.data(), 9)));
  EXPECT_FALSE(CMD_GR_MemberOrderUpdate().Read(ByteSpan(b.data(), 7)));
  EXPECT_FALSE(CMD_GR_HiddenRoomNotice().Read(ByteSpan(b.data(), 5)));
}

TEST(RoomRecords, TableStatusListStopsAtHundredAndAtTheEnd) {
  // After the 2-byte count come 16-byte entries whose flag is their byte 3, hence 5 + 16 * i.
  // Alternating flags make entry 99 a 1.
  Bytes b(2 + 16 * 150, 0);
  Put16(b, 0, 150);
  for (std::size_t i = 0; i < 150; ++i) b[5 + 16 * i] = static_cast<std::uint8_t>(i % 2);
  CMD_GR_TableStatusList list;
  ASSERT_TRUE(list.Read(b, 100));
  ASSERT_EQ(list.flags.size(), 100u);
  EXPECT_EQ(list.flags[99], 1);
  // A count larger than the entries present reads only what is there.
  Put16(b, 0, 0xFFFF);
  // The same list object is read again, so 3 flags afterwards also show that the earlier 100 were
  // replaced and not added to.
  ASSERT_TRUE(list.Read(ByteSpan(b.data(), 2 + 16 * 3), 100));
  EXPECT_EQ(list.flags.size(), 3u);

  Bytes u(16, 0);
  Put16(u, 0, 4);
  // The 9 is a decoy beside the flag: reading byte 2 instead of byte 3 would return it.
  u[2] = 9;
  u[3] = 1;
  CMD_GR_TableStatusUpdate t;
  ASSERT_TRUE(t.Read(u));
  EXPECT_EQ(t.table_id, 4);
  EXPECT_EQ(t.play_flag, 1);
  EXPECT_FALSE(CMD_GR_TableStatusUpdate().Read(ByteSpan(u.data(), 15)));
}

TEST(RoomRecords, BridgeRecords) {
  BridgeGameInfo info;
  info.user_id = 0x11223344;
  info.table_id = 7;
  info.chair_id = 2;
  info.kind_id = 300;
  info.server_id = 12;
  info.room_genre = 2;
  info.hide_users = 1;
  const Bytes g = info.Write();
  ASSERT_EQ(g.size(), 88u);
  EXPECT_EQ(Get32(g, 0), 0x11223344u);
  EXPECT_EQ(Get16(g, 4), 7);
  EXPECT_EQ(Get16(g, 6), 2);
  EXPECT_EQ(Get16(g, 8), 300);
  EXPECT_EQ(Get16(g, 10), 12);
  EXPECT_EQ(Get16(g, 12), 2);
  // The test sets no field to 4, so this value has to come from the record itself.
  EXPECT_EQ(Get16(g, 14), 4);
  EXPECT_EQ(g[16], 1);
  for (std::size_t i = 17; i < 88; ++i) ASSERT_EQ(g[i], 0) << i;
  BridgeGameInfo back;
  EXPECT_FALSE(back.Read(ByteSpan(g.data(), 87)));
  ASSERT_TRUE(back.Read(g));
  EXPECT_EQ(back.chair_id, 2);

  BridgeUserStatus st;
  st.user_id = 5;
  st.user_status = STATUS_PLAYING;
  EXPECT_EQ(st.Write(), (Bytes{5, 0, 0, 0, 0, 0, STATUS_PLAYING, 0}));

  BridgeUserScore sc;
  sc.charm = 1;
  sc.user_id = 2;
  // Here the score block starts at 8, four bytes earlier than in CMD_GR_UserScoreUpdate, which has
  // another word between charm and the user id. Its ninth value is thus at 8 + 4 * 8 = 40, and the
  // record is 44 bytes long instead of 48.
  sc.score.lottery_tickets = 3;
  const Bytes s = sc.Write();
  ASSERT_EQ(s.size(), 44u);
  EXPECT_EQ(Get32(s, 0), 1u);
  EXPECT_EQ(Get32(s, 4), 2u);
  EXPECT_EQ(Get32(s, 40), 3u);

  BridgeJoinTable j;
  // Two different bytes in the id expose the byte order: 0x0102 must go out as 02 01.
  j.table_id = 0x0102;
  j.chair_id = 3;
  EXPECT_EQ(j.Write(), (Bytes{0x02, 0x01, 0x03, 0x00}));
}

}  // namespace
