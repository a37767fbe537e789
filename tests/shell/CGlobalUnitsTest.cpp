/*
 * Checks the client's shared state object: its values straight after construction, how CopyText
 * fits text into fixed char arrays, and how serial and phone text from a platform bridge reaches
 * the output structs. The bridge tests go through a static factory hook, so a fake must be
 * installed before each read and removed after the test. Several buffers are filled with junk
 * first, so that a missing terminator or an unwritten tail shows up.
 */
#include "Classes/shell/CGlobalUnits.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/ClientSerialData.h"

namespace {

TEST(CGlobalUnitsTest, ConstructionZeroesEverythingButTheVersion) {
  CGlobalUnits g;
  EXPECT_EQ(g.gender, 0);
  EXPECT_EQ(g.member_order, 0);
  EXPECT_EQ(g.user_id, 0u);
  EXPECT_EQ(g.game_id, 0u);
  EXPECT_EQ(g.aux_score, 0u);
  EXPECT_EQ(g.lobby_counter, 0);
  EXPECT_EQ(g.gold, 0);
  EXPECT_EQ(g.bank_deposit, 0);
  EXPECT_EQ(g.lottery_tickets, 0);
  EXPECT_EQ(g.charm, 0);
  EXPECT_EQ(g.client_version, 0x0009000Au);
  EXPECT_EQ(g.server_list.GetServerCount(), 0u);
  EXPECT_EQ(g.server_list.GetInsideCount(), 0u);
  EXPECT_EQ(g.current_server, nullptr);
  EXPECT_EQ(g.tool_socket, nullptr);
  EXPECT_FALSE(g.reenter_room);
  EXPECT_FALSE(g.show_modify_tip);
  EXPECT_TRUE(g.rank_list.empty());
  EXPECT_TRUE(g.private_table_list.empty());
  for (const char* text : {g.nickname, g.account, g.server_password, g.password}) {
    EXPECT_STREQ(text, "");
  }
  // 32 bytes hold 31 characters and a terminator, 33 hold 32. The cut lengths expected in the
  // CopyText test depend on these sizes.
  static_assert(sizeof(g.nickname) == 32 && sizeof(g.account) == 32);
  static_assert(sizeof(g.server_password) == 33 && sizeof(g.password) == 33);
}

TEST(CGlobalUnitsTest, TheGlobalInstanceStartsEmpty) {
  EXPECT_EQ(g_GlobalUnits.user_id, 0u);
  EXPECT_EQ(g_GlobalUnits.client_version, CGlobalUnits::kClientVersion);
}

TEST(CGlobalUnitsTest, CopyTextCutsAndTerminates) {
  CGlobalUnits g;
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"short", "short"},
      {std::string(31, 'a'), std::string(31, 'a')},
      {std::string(32, 'b'), std::string(31, 'b')},
      {std::string(100, 'c'), std::string(31, 'c')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.size());
    // Without the junk, zeros left by the constructor would hide a tail that CopyText failed to
    // clear.
    std::memset(g.nickname, 'X', sizeof g.nickname);
    CGlobalUnits::CopyText(g.nickname, c.in);
    EXPECT_EQ(std::string(g.nickname), c.out);
    // The whole tail must be zero, not just one terminator: for "short" that is bytes 5 to 31.
    for (size_t i = c.out.size(); i < sizeof g.nickname; ++i) EXPECT_EQ(g.nickname[i], '\0');
  }
  // The limit follows the size of the array passed in: 40 letters are cut to 32 here, where
  // nickname keeps 31.
  CGlobalUnits::CopyText(g.password, std::string(40, 'p'));
  EXPECT_EQ(std::string(g.password), std::string(32, 'p'));
}

}  // namespace

namespace {

// A host that answers with a fixed device id, or writes past what a bridge should.
class FakeSerialBridge : public CClientSerialDataImpl {
 public:
  FakeSerialBridge(std::string id, bool overrun) : id_(std::move(id)), overrun_(overrun) {}
  int ClientSerialData(char* buffer, int size) override { return Fill(buffer, size); }
  int DeviceName(char*, int) override { return 1; }
  int DeviceDetailName(char*, int) override { return 1; }
  int PhoneNumber(char* buffer, int size) override { return Fill(buffer, size); }

 private:
  // Returns 0 only for a null buffer or no room. An empty id still returns 1, so the caller has to
  // look at the text itself to learn that there is no serial.
  int Fill(char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    if (overrun_) {
      std::memset(buffer, 'Z', static_cast<size_t>(size));  // no terminator at all
      return 1;
    }
    std::snprintf(buffer, static_cast<size_t>(size), "%s", id_.c_str());
    return 1;
  }
  std::string id_;
  bool overrun_;
};

class CGlobalUnitsSerialTest : public ::testing::Test {
 protected:
  void Use(std::string id, bool overrun = false) {
    // The lambda holds its own copy of id because the factory runs after Use has returned. Each
    // call makes a new fake.
    CGlobalUnits::SetSerialBridgeFactoryForTesting(
        [id, overrun] { return new FakeSerialBridge(id, overrun); });
  }
  // The factory is static and would outlive this fixture, so an empty function takes the fake out
  // before the next test.
  void TearDown() override { CGlobalUnits::SetSerialBridgeFactoryForTesting({}); }
  CGlobalUnits g;
};

TEST_F(CGlobalUnitsSerialTest, SerialIsCutTo32AndTerminated) {
  const struct {
    std::string id, want;
  } cases[] = {
      {"0123456789abcdef", "0123456789abcdef"},
      {std::string(32, 'a'), std::string(32, 'a')},
      {std::string(33, 'b'), std::string(32, 'b')},
      {std::string(64, 'c'), std::string(32, 'c')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.size());
    Use(c.id);
    tagClientSerial serial;
    std::memset(&serial, 'X', sizeof serial);
    EXPECT_TRUE(g.GetClientSerial(serial));
    EXPECT_EQ(std::string(serial.serial), c.want);
    EXPECT_EQ(serial.serial[32], '\0');
  }
}

TEST_F(CGlobalUnitsSerialTest, NoSerialLeavesAnEmptyBuffer) {
  // The fake reports success with an empty text here, so the false result has to come from the
  // text being empty.
  Use("");
  tagClientSerial serial;
  std::memset(&serial, 'X', sizeof serial);
  EXPECT_FALSE(g.GetClientSerial(serial));
  for (char ch : serial.serial) EXPECT_EQ(ch, '\0');

  CGlobalUnits::SetSerialBridgeFactoryForTesting([]() -> CClientSerialDataImpl* { return nullptr; });
  EXPECT_FALSE(g.GetClientSerial(serial));
  EXPECT_EQ(serial.serial[0], '\0');
}

TEST_F(CGlobalUnitsSerialTest, AnOverrunningBridgeStillGivesATerminatedText) {
  // The id is not used in overrun mode: the fake fills every byte it is offered with Z, so the
  // terminator must come from the code that called it.
  Use("", true);
  tagClientSerial serial;
  EXPECT_TRUE(g.GetClientSerial(serial));
  EXPECT_EQ(std::string(serial.serial), std::string(32, 'Z'));
  tagClientPhoneNumber number;
  EXPECT_TRUE(g.GetPhoneNumber(number));
  EXPECT_EQ(std::string(number.number), std::string(10, 'Z'));
}

TEST_F(CGlobalUnitsSerialTest, PhoneNumberIsCutTo10) {
  Use("13800138000123");
  tagClientPhoneNumber number;
  EXPECT_TRUE(g.GetPhoneNumber(number));
  EXPECT_EQ(std::string(number.number), "1380013800");
}

}  // namespace
