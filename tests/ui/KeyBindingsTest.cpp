// The one key table: every action bound exactly once, no key meaning two things on one
// screen, and the README's table the same as the header's, row for row.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Classes/ui/KeyBindings.h"

namespace {

TEST(KeyBindings, EveryActionOnceAndNoKeyTwiceOnAScreen) {
  std::set<KeyAction> actions;
  std::set<std::pair<int, std::pair<int, bool>>> keys;
  for (const KeyBinding& b : kKeyBindings) {
    EXPECT_TRUE(actions.insert(b.action).second) << b.what;
    EXPECT_TRUE(keys.insert({static_cast<int>(b.screen), {b.code, b.shift}}).second) << b.what;
    EXPECT_EQ(&KeyFor(b.action), &b);
  }
  EXPECT_EQ(actions.size(), static_cast<std::size_t>(KeyAction::kReplayLeave) + 1);
  EXPECT_EQ(ActionOf(KeyScreen::kTable, {'c'}), KeyAction::kChi);
  EXPECT_EQ(ActionOf(KeyScreen::kReplay, {'c'}), std::nullopt);
}

TEST(KeyBindings, TheReadmeListsTheTable) {
  std::ifstream in(MJ_SOURCE_DIR "/README.md");
  ASSERT_TRUE(in.good());
  std::vector<std::string> listed;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "| key | screen | action |") {
      inside = true;
      continue;
    }
    if (!inside || line == "|---|---|---|") continue;
    if (line.empty() || line[0] != '|') break;
    listed.push_back(line);
  }
  std::vector<std::string> expected;
  for (const KeyBinding& b : kKeyBindings)
    expected.push_back(std::string("| ") + b.name + " | " + b.screen_name + " | " + b.what + " |");
  EXPECT_EQ(listed, expected);
}

}  // namespace
