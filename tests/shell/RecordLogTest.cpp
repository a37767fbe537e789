#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Classes/shell/RecordLog.h"

namespace {

class RecordLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::SetLogSink([this](eng::LogLevel level, std::string_view line) {
      lines.emplace_back(level, std::string(line));
    });
  }
  void TearDown() override { eng::SetLogSink({}); }
  std::vector<std::pair<eng::LogLevel, std::string>> lines;
};

int g_record_line = 0;

void CheckSomeRecord() {
  g_record_line = __LINE__ + 1;
  MJ_LOG_RECORD_ERROR();
}

TEST_F(RecordLogTest, RecordErrorLineNamesFileFunctionAndLine) {
  CheckSomeRecord();
  const int line = g_record_line;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, eng::LogLevel::Error);
  EXPECT_EQ(lines[0].second,
            std::string(__FILE__) + " function:CheckSomeRecord line:" + std::to_string(line));
}

}  // namespace
