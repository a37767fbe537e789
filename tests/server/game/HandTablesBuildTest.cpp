// The hand tables built on a thread of their own while tables are already in
// use: nothing waits for the build, and the first deal follows once it is done.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeTable.h"
#include "rules/HandTables.h"

namespace mjtest {
namespace {

namespace wire = mjserver::game::wire;

TEST(ServerHandTablesBuild, ADealWaitsForTablesStillBeingBuiltWithoutHoldingTheCaller) {
  mjrules::BuildHandTablesInBackground();
  if (!mjrules::HandTablesBuilding()) GTEST_SKIP() << "built earlier in this process";
  FakeSink sink;
  sink.SeatPeople(4);
  mjserver::TableGameOptions options;
  options.computer_think_ms = 0;
  options.seed = 7;
  mjserver::game::MahjongTable table(sink, options);
  const int64_t now = 1000;
  for (int c = 0; c < 4; ++c) table.OnSit(c, now);
  for (int c = 0; c < 4; ++c) table.OnFrameMessage(c, wire::kReady, {}, now);
  table.Tick(now);
  // A build takes tens of milliseconds; had any call above waited for it, it would be over.
  ASSERT_TRUE(mjrules::HandTablesBuilding()) << "the table waited for the build";
  EXPECT_FALSE(table.Playing()) << "dealt before the tables were there";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (mjrules::HandTablesBuilding() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(mjrules::HandTablesBuilding());
  table.Tick(now + 50);
  EXPECT_TRUE(table.Playing()) << "the deal follows on the next tick";
}

}  // namespace
}  // namespace mjtest
