// A hundred kills during settings writes: the file is never torn, and the next start leaves
// no stale temporary file behind.
#include <gtest/gtest.h>

#include <random>

#include "tests/common/TempDir.h"
#include "tests/durability/KillDuringWrites.h"

namespace {

TEST(SettingsKills, AHundredKillsDuringWritesNeverTearTheFileNorLeaveTemporaryFiles) {
  mjtest::TempDir dir("mj-durability");
  const std::string path = dir.file("settings.json");
  std::mt19937 rng(20261225);
  mjtest::KillCounts c;
  for (int i = 0; i < 100; ++i) mjtest::KillOnce(path, rng, c);
  EXPECT_EQ(c.kills, 100);
  EXPECT_EQ(c.torn, 0);
  EXPECT_EQ(c.temp_stale_kept, 0) << c.temp_left << " left by the kills";
  // Every writer had a write in place before it was killed.
  EXPECT_GE(c.last_generation, 100);
  EXPECT_EQ(c.never_written, 0);
  RecordProperty("temporary_files_left_by_kills", c.temp_left);
}

}  // namespace
