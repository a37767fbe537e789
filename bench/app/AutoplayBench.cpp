// A soak of the whole client: `mahjong --headless --autoplay 200` as RunClient runs it, against
// a local server of its own (computer players that sit and play at once). Prints the run's
// summary; the counters are its rounds, frame time p99 and memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Autoplay.h"
#include "app/ClientMain.h"
#include "server/PlatformServer.h"
#include "tests/common/Loopback.h"

namespace {

void BM_Autoplay(benchmark::State& state) {
  const int rounds = static_cast<int>(state.range(0));
  mjserver::ServerOptions o;
  o.address = mjtest::UniqueLoopback();
  o.db_path = ":memory:";
  o.password_cost = mjserver::PasswordCost::kMinimum;
  o.control_path = "-";
  o.quiet = true;
  o.computer_wait_ms = 0;
  o.computer_think_ms = 0;
  mjserver::PlatformServer server(o);
  std::string error;
  if (!server.Start(&error)) return state.SkipWithError(error.c_str());
  char dir[] = "/tmp/mj-autoplay-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return state.SkipWithError("no temporary directory");
  const std::string tmp = dir;
  setenv("MJ_KEY_FILE", (tmp + "/secret.key").c_str(), 1);
  if (std::getenv("MJ_ASSET_DIR") == nullptr) setenv("MJ_ASSET_DIR", MJ_SOURCE_DIR "/assets", 1);
  AutoplaySummary summary;
  for (auto _ : state) {
    std::vector<std::string> args = {
        "mahjong",      "--headless", "--autoplay",      std::to_string(rounds),
        "--login-host", o.address,    "--settings-file", tmp + "/settings.json"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    if (RunClient(static_cast<int>(argv.size()), argv.data(), &summary) != 0)
      state.SkipWithError(("autoplay failed: " + summary.error).c_str());
  }
  server.Stop();
  std::remove((tmp + "/settings.json").c_str());
  std::remove((tmp + "/secret.key").c_str());
  rmdir(dir);
  state.counters["rounds"] = summary.rounds;
  state.counters["wins"] = summary.wins;
  state.counters["frame_p99_ms"] = summary.frame_p99_ms;
  state.counters["rss_table_MB"] = summary.rss_table_kb / 1024.0;
  state.counters["rss_end_MB"] = summary.rss_end_kb / 1024.0;
}

}  // namespace

BENCHMARK(BM_Autoplay)->Arg(200)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
