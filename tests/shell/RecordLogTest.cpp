// The record-error line names its source by the path in the source tree, whichever
// directory the tree was built in.
#include <gtest/gtest.h>

#include <cinttypes>
#include <string>
#include <vector>

#include "Classes/room/GameFrame.h"
#include "Classes/room/UserManager.h"
#include "Classes/shell/RecordLog.h"

namespace {

// Collects the Error lines in the order they are logged, so a test can match each one to the call
// that caused it.
class RecordLog : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::SetLogSink([this](eng::LogLevel level, std::string_view line) {
      if (level == eng::LogLevel::Error) errors.emplace_back(line);
    });
  }
  // The sink points into this fixture and must not outlive it.
  void TearDown() override { eng::SetLogSink({}); }
  std::vector<std::string> errors;
};

// The test needs only the inherited SetUserInfo, so the message handlers simply answer true.
struct SilentFrame : CGameFrame {
  bool OnGameMessage(std::uint16_t, const void*, std::uint16_t) override { return true; }
  bool OnGameSceneMessage(std::uint8_t, bool, const void*, std::uint16_t) override { return true; }
  bool OnFrameMessage(std::uint16_t, const void*, std::uint16_t) override { return true; }
};

constexpr int kRecordLine = __LINE__ + 2;
void RejectSomeRecord() {
  MJ_RECORD_ERROR();
}
// The same distance of two lines must be kept here.
constexpr int kIndexLine = __LINE__ + 2;
void RejectSomeIndex(std::uint16_t index) {
  MJ_RECORD_ERROR_DETAIL(" index %" PRIu16, index);
}

TEST_F(RecordLog, TheLineNamesTheSourceByItsPathInTheTree) {
  RejectSomeRecord();
  RejectSomeIndex(9);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "tests/shell/RecordLogTest.cpp function:RejectSomeRecord line:" +
                           std::to_string(kRecordLine));
  EXPECT_EQ(errors[1], "tests/shell/RecordLogTest.cpp function:RejectSomeIndex line:" +
                           std::to_string(kIndexLine) + " index 9");
}

int g_record_line = 0;

void CheckSomeRecord() {
  // Set while the function runs, so the value may be read only after the call. The macro must stay
  // on the very next line.
  g_record_line = __LINE__ + 1;
  MJ_RECORD_ERROR();
}

TEST_F(RecordLog, RecordErrorLineNamesFileFunctionAndLine) {
  CheckSomeRecord();
  const int line = g_record_line;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            std::string(__FILE__) + " function:CheckSomeRecord line:" + std::to_string(line));
}

// Null pointers and the index 999 make the two calls fail and log. The texts are compared as
// prefixes that stop before the line number, so edits to those sources do not break the test.
TEST_F(RecordLog, TheClientsSourcesLogTheirOwnPaths) {
  CClientUserManager users;
  EXPECT_FALSE(users.UpdateUserItemScore(nullptr, nullptr));
  SilentFrame frame;
  EXPECT_FALSE(frame.SetUserInfo(999, nullptr));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("Classes/room/UserManager.cpp function:UpdateUserItemScore line:", 0),
            0u)
      << errors[0];
  EXPECT_EQ(errors[1].rfind("Classes/room/GameFrame.cpp function:SetUserInfo line:", 0), 0u)
      << errors[1];
  EXPECT_NE(errors[1].find(" index 999"), std::string::npos) << errors[1];
}

}  // namespace
