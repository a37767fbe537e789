// Private-table and match records at their byte offsets, the list and its search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/room/PrivateTableList.h"
#include "Classes/room/PrivateTableRecords.h"
#include "Classes/shell/CGlobalUnits.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds records byte by byte and checks how they are read, gathered and searched, and how
// requests are written. Row lays out the 48-byte table row: end mark at 0, lock at 1, id at 4, two
// signed values at 8 and 12, and a 32-byte name at 16. The record tests read such bytes directly,
// while the list tests pass them through TakeRow into a global list. That list lasts from one test
// to the next, so the list fixture clears it after each one.
Bytes Row(std::uint32_t table_id, const std::string& name, std::uint8_t locked = 0) {
  Bytes b(48, 0);
  b[1] = locked;
  std::memcpy(&b[4], &table_id, 4);  // little-endian host
  const std::int32_t v1 = -5, v2 = 7;
  std::memcpy(&b[8], &v1, 4);
  std::memcpy(&b[12], &v2, 4);
  std::memcpy(&b[16], name.data(), std::min<std::size_t>(name.size(), 32));
  return b;
}

class PrivateTableListTest : public ::testing::Test {
 protected:
  void TearDown() override { privtab::ClearList(); }
  void Take(const Bytes& b) {
    privtab::TakeRow(b.data(), static_cast<std::uint16_t>(b.size()));
  }
  std::vector<std::uint32_t> Ids() const {
    std::vector<std::uint32_t> ids;
    // Ids come in list order, so comparing them checks the order as well as the contents.
    for (const CMD_GR_CreateTableInfo* t : privtab::List()) ids.push_back(t->table_id);
    return ids;
  }
};

TEST(PrivateTableRecords, RowFieldsAtTheirOffsets) {
  // The four bytes of the id all differ, so a wrong byte order would show; -5 shows that the first
  // value is read as signed.
  const Bytes b = Row(0x01020304, "abc", 1);
  CMD_GR_CreateTableInfo row;
  ASSERT_TRUE(row.Read(b));
  EXPECT_EQ(row.list_end, 0);
  EXPECT_EQ(row.has_password, 1);
  EXPECT_EQ(row.table_id, 0x01020304u);
  EXPECT_EQ(row.shown_value_1, -5);
  EXPECT_EQ(row.shown_value_2, 7);
  EXPECT_STREQ(row.table_name, "abc");
}

TEST(PrivateTableRecords, ANameFillingItsFieldIsCutBeforeASplitCharacter) {
  // 31 bytes of ASCII then the lead byte of a GB2312 character in the last byte.
  std::string name(31, 'n');
  name += '\xC2';
  CMD_GR_CreateTableInfo row;
  ASSERT_TRUE(row.Read(Row(1, name)));
  // The name fills all 32 bytes. The last place is needed for the NUL, so the lone lead byte goes
  // and 31 letters remain.
  EXPECT_EQ(std::strlen(row.table_name), 31u);
  // Fifteen two-byte characters and a second half-character: 30 bytes kept, NUL after.
  std::string wide;
  for (int i = 0; i < 16; ++i) wide += "\xC2\xE9";
  ASSERT_TRUE(row.Read(Row(1, wide)));
  EXPECT_EQ(std::string(row.table_name), wide.substr(0, 30));
}

TEST(PrivateTableRecords, SizesOfEveryRecordAreChecked) {
  CMD_GR_CreateTableInfo row;
  Bytes b = Row(1, "x");
  b.pop_back();
  // One byte short of 48 is refused.
  EXPECT_FALSE(row.Read(b));
  // The rest of an end record may hold anything, even a name field without a NUL; byte 0 still has
  // to come through.
  Bytes end(48, 0xEE);
  end[0] = 1;
  ASSERT_TRUE(row.Read(end));
  EXPECT_NE(row.list_end, 0);

  CMD_GR_MatchRanking ranking;
  EXPECT_FALSE(ranking.Read(Bytes(831, 0)));
  EXPECT_FALSE(ranking.Read(Bytes(833, 0)));
  // A ranking has to be exactly 832 bytes, neither shorter nor longer.
  EXPECT_TRUE(ranking.Read(Bytes(832, 0)));
  CMD_GR_MatchStatus status;
  EXPECT_FALSE(status.Read(Bytes(7, 0)));
  EXPECT_FALSE(status.Read(Bytes(9, 0)));
  CMD_GR_MatchResult result;
  for (std::size_t n = 0; n < 4; ++n) EXPECT_FALSE(result.Read(Bytes(n, 3))) << n;
  // Four bytes are the least a result can have: the rank alone, with an empty name.
  ASSERT_TRUE(result.Read(Bytes{3, 0, 0, 0}));
  EXPECT_EQ(result.match_rank, 3u);
  EXPECT_EQ(result.match_name, "");
}

TEST(PrivateTableRecords, MatchRecordsAtTheirOffsets) {
  Bytes b(832, 0);
  std::memcpy(&b[16], "2nd", 3);
  // Ranks take 16 bytes each from 0 and names 64 bytes each from 64, so this is name 3 at byte
  // 256, ending just before the 'z' fill at 320.
  std::memcpy(&b[64 + 64 * 3], "last", 4);
  std::memset(&b[48], 'r', 16);  // a rank text without NUL stays inside its field
  std::memset(&b[320], 'z', 512);
  CMD_GR_MatchRanking ranking;
  ASSERT_TRUE(ranking.Read(b));
  EXPECT_EQ(ranking.rank_text[0], "");
  EXPECT_EQ(ranking.rank_text[1], "2nd");
  // Fifteen of the sixteen letters are kept, as the last place goes to the NUL.
  EXPECT_EQ(ranking.rank_text[3], std::string(15, 'r'));
  EXPECT_EQ(ranking.name_text[3], "last");

  CMD_GR_MatchStatus status;
  ASSERT_TRUE(status.Read(Bytes{9, 9, 9, 9, 9, 9, 3, 0}));
  // The status is in bytes 6 and 7; the 9s before it must not be picked up.
  EXPECT_EQ(status.match_status, 3);

  // FB FF FF FF is 4294967291 when read as unsigned and -5 when read as signed.
  Bytes r{0xFB, 0xFF, 0xFF, 0xFF, 'S', 'p', 'r', 'i', 'n', 'g'};  // no NUL: ends with the payload
  CMD_GR_MatchResult result;
  ASSERT_TRUE(result.Read(r));
  EXPECT_EQ(result.match_name, "Spring");
  // An unsigned 32-bit rank prints as itself, never as a 64-bit or negative value.
  EXPECT_EQ(FormatMatchResult("春季赛", result.match_rank),
            "恭喜您在 春季赛 比赛中,获得第 4294967291 名!");
  EXPECT_EQ(FormatMatchResult("春季赛", 3), "恭喜您在 春季赛 比赛中,获得第 3 名!");
}

TEST(PrivateTableRecords, ListRequestIsSixtySixZeros) {
  EXPECT_EQ(privtab::ListRequestBytes(), Bytes(66, 0));
}

TEST(PrivateTableRecords, CreateRequestCutsTextsAtCharacterBoundariesAndKeepsANul) {
  struct Case {
    std::string name, password;
    // Counted in bytes. The name keeps up to 31 and the password up to 32; ten three-byte
    // characters make 30, and an eleventh would pass either limit.
    std::size_t name_kept, password_kept;
  } cases[] = {
      {"room", "", 4, 0},
      {std::string(40, 'n'), std::string(40, 'p'), 31, 32},  // forty characters
      {"好好好好好好好好好好好", "密密密密密密密密密密密", 30, 30},  // 33 bytes each
  };
  for (const Case& c : cases) {
    const Bytes b = privtab::CreateRequestBytes(c.name, c.password);
    ASSERT_EQ(b.size(), 66u);
    EXPECT_EQ(b[0], 1);
    // Reading up to a NUL means a name that lost its terminator at byte 32 would run on into the
    // password.
    const std::string name(reinterpret_cast<const char*>(&b[1]));
    const std::string password(reinterpret_cast<const char*>(&b[33]));
    EXPECT_EQ(name, c.name.substr(0, c.name_kept)) << c.name;
    EXPECT_EQ(password, c.password.substr(0, c.password_kept)) << c.password;
    EXPECT_EQ(b[32], 0);
    EXPECT_EQ(b[65], 0);
  }
}

TEST_F(PrivateTableListTest, RowsJoinInOrderUntilTheEndRecord) {
  Take(Row(4, "a"));
  Bytes short_row = Row(5, "b");
  short_row.resize(47);
  EXPECT_EQ(privtab::TakeRow(short_row.data(), 47), privtab::RowOutcome::kIgnored);
  EXPECT_EQ(privtab::TakeRow(nullptr, 0), privtab::RowOutcome::kIgnored);
  Take(Row(2, "c"));
  Bytes end(48, 0);
  end[0] = 1;
  EXPECT_EQ(privtab::TakeRow(end.data(), 48), privtab::RowOutcome::kListEnd);
  // Rows stay in order of arrival, not sorted by id, and the end record is not added as a row.
  EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{4, 2}));
  privtab::ClearList();
  // privtab keeps its rows in this global list, so clearing through one is seen through the other.
  EXPECT_TRUE(g_GlobalUnits.private_table_list.empty());
}

TEST_F(PrivateTableListTest, SearchMatchesNamesExactlyAndNumbersAsShown) {
  const std::string kMahjongGb = "\xC2\xE9\xBD\xAB";  // 麻将 in GB2312
  struct Case {
    const char* text;
    std::vector<std::uint32_t> ids;
  } cases[] = {
      {"12", {11, 30}},          // table 12 (id 11) and the table named 12
      {"a1", {40}},              // only the exact name
      {"麻将", {50}},            // typed UTF-8 against a GB2312 name
      {"012", {11}},             // the number 12, but not the name 12
      {"4294967296", {0xFFFFFFFF}},  // id + 1 does not wrap to 0
      {"99999999999999999999999", {}},
      {"0", {}},
      {"zz", {}},
  };
  for (const Case& c : cases) {
    // A search cuts the list down to its matches, so each case starts from the full six rows.
    privtab::ClearList();
    Take(Row(11, "x"));
    Take(Row(30, "12"));
    Take(Row(40, "a1"));
    Take(Row(41, "a12"));
    Take(Row(50, kMahjongGb));
    // The highest id shows as 4294967296. Were id + 1 done in 32 bits it would give 0, and the
    // search for "0" would wrongly find this row.
    Take(Row(0xFFFFFFFF, "top"));
    privtab::ApplySearch(c.text);
    EXPECT_EQ(Ids(), c.ids) << c.text;
  }
}

}  // namespace
