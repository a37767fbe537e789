// Our own game messages: their subs stay clear of the platform's, and hostile records are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Classes/table/TableRecords.h"
#include "protocol/GameExtensions.h"

TEST(GameExtensions, SubsAvoidEveryPlatformSub) {
  // Both ranges include their ends. A new sub is covered by this check only if it is listed in
  // kAllSubs.
  for (std::uint16_t sub : mjext::kAllSubs) {
    EXPECT_FALSE(sub >= 2 && sub <= 11) << sub;
    EXPECT_FALSE(sub >= 41 && sub <= 65) << sub;
    EXPECT_NE(sub, SUB_GAME_MSG);
  }
}

TEST(GameExtensions, RecordsRoundTripAndRefuseWrongSizesAndValues) {
  mjext::ShuffleReveal reveal;
  for (std::size_t i = 0; i < 32; ++i) reveal.server_seed[i] = static_cast<std::uint8_t>(i);
  // A marker deep in the nested array shows that Write and Read agree on its layout, not just on
  // the seed in front.
  reveal.values[3][31] = 0xee;
  std::vector<std::uint8_t> bytes = reveal.Write();
  ASSERT_EQ(bytes.size(), mjext::ShuffleReveal::kSize);
  mjext::ShuffleReveal back;
  ASSERT_TRUE(back.Read(bytes));
  EXPECT_EQ(back.server_seed, reveal.server_seed);
  EXPECT_EQ(back.values[3][31], 0xee);
  // The size must match exactly; one missing byte refuses the record.
  bytes.pop_back();
  EXPECT_FALSE(back.Read(bytes));

  mjext::SeatLink link;
  link.chair = 2;
  link.state = mjext::SeatLink::kDropped;
  link.seconds_kept = 90;
  bytes = link.Write();
  mjext::SeatLink link_back;
  ASSERT_TRUE(link_back.Read(bytes));
  EXPECT_EQ(link_back.chair, 2);
  EXPECT_EQ(link_back.seconds_kept, 90u);
  // Byte 0 is the chair and byte 1 the state. The chair is set back to a valid 1 before the state
  // is broken, so each refusal has a single cause.
  bytes[0] = 4;  // no such chair
  EXPECT_FALSE(link_back.Read(bytes));
  bytes[0] = 1;
  bytes[1] = 7;  // no such state
  EXPECT_FALSE(link_back.Read(bytes));

  mjext::AwaySummary away;
  // More entries than the table holds: tiles 0 to 29 go in and the oldest are dropped. The first
  // one read back is tile 6, so 24 remain, and a count of 25 is one too many.
  for (int i = 0; i < 30; ++i)
    away.entries.push_back({mjext::AwaySummary::kDiscard, static_cast<std::uint8_t>(i), 0});
  bytes = away.Write();
  ASSERT_EQ(bytes.size(), mjext::AwaySummary::kSize);
  mjext::AwaySummary away_back;
  ASSERT_TRUE(away_back.Read(bytes));
  ASSERT_EQ(away_back.entries.size(), mjext::AwaySummary::kMaxEntries) << "the last ones kept";
  EXPECT_EQ(away_back.entries.front().tile, 6);
  bytes[0] = 25;  // count past the table
  EXPECT_FALSE(away_back.Read(bytes));
  // A valid count again, so that the refusal below comes from the kind of the first entry at byte
  // 4.
  bytes[0] = 1;
  bytes[4] = 9;  // no such kind
  EXPECT_FALSE(away_back.Read(bytes));
}
