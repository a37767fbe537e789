/*
 * Checks the logging macros from the call to the place where the line ends up: level filter first,
 * then formatted text handed to a sink, or to stderr when no sink is set. The sink and the minimum
 * level are shared by the whole process, so each test that changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <string>
#include <utility>
#include <vector>

#include "engine/services/Log.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::SetMinLogLevel(eng::LogLevel::Debug);
    // The sink holds this fixture's address, so TearDown must remove it before the fixture goes
    // away. Lines are copied into strings because a view does not own its text.
    eng::SetLogSink([this](eng::LogLevel level, std::string_view line) {
      lines.emplace_back(level, std::string(line));
    });
  }
  void TearDown() override {
    eng::SetLogSink({});
    eng::SetMinLogLevel(eng::LogLevel::Info);
  }
  std::vector<std::pair<eng::LogLevel, std::string>> lines;
};

// Every test here leaves the level at its default: debug lines are off unless asked for.
TEST(LogDefault, DebugLinesAreDroppedAndInformativeOnesKept) {
  std::vector<eng::LogLevel> seen;
  eng::SetLogSink([&seen](eng::LogLevel level, std::string_view) { seen.push_back(level); });
  ENG_LOGD("no");
  ENG_LOGI("yes");
  // Removed before the local vector it writes to goes out of scope.
  eng::SetLogSink({});
  EXPECT_EQ(seen, std::vector<eng::LogLevel>{eng::LogLevel::Info});
}

TEST_F(LogTest, MacrosReachTheSinkWithTheirLevels) {
  ENG_LOGD("d %d", 1);
  ENG_LOGI("i %s", "two");
  ENG_LOGW("w %" PRId64, static_cast<int64_t>(-5));
  ENG_LOGE("e %u", 4u);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::make_pair(eng::LogLevel::Debug, std::string("d 1")));
  EXPECT_EQ(lines[1], std::make_pair(eng::LogLevel::Info, std::string("i two")));
  EXPECT_EQ(lines[2], std::make_pair(eng::LogLevel::Warn, std::string("w -5")));
  EXPECT_EQ(lines[3], std::make_pair(eng::LogLevel::Error, std::string("e 4")));
}

TEST_F(LogTest, MinimumLevelDropsLowerLines) {
  // The limit is inclusive: Warn itself still passes.
  eng::SetMinLogLevel(eng::LogLevel::Warn);
  ENG_LOGD("no");
  ENG_LOGI("no");
  ENG_LOGW("yes");
  ENG_LOGE("yes");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, eng::LogLevel::Warn);
  EXPECT_EQ(lines[1].first, eng::LogLevel::Error);
}

TEST_F(LogTest, LongLinesAreNotCut) {
  const std::string big(5000, 'x');
  ENG_LOGI("<%s>", big.c_str());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].second, "<" + big + ">");
}

TEST_F(LogTest, EmptySinkGoesBackToStderr) {
  eng::SetLogSink({});
  // Capturing has to start before the line is logged. The check searches within the output, so a
  // prefix or line end does no harm.
  testing::internal::CaptureStderr();
  ENG_LOGE("to stderr %d", 7);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("to stderr 7"), std::string::npos);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
