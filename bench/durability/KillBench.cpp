// A thousand kills during settings writes; the counters report what they left (torn files
// and stale temporary files must stay 0).
#include <benchmark/benchmark.h>

#include <random>

#include "tests/common/TempDir.h"
#include "tests/durability/KillDuringWrites.h"

static void BM_KillsDuringSettingsWrites(benchmark::State& state) {
  for (auto _ : state) {
    mjtest::TempDir dir("mj-durability-bench");
    const std::string path = dir.file("settings.json");
    std::mt19937 rng(7);
    mjtest::KillCounts c;
    for (int i = 0; i < state.range(0); ++i) mjtest::KillOnce(path, rng, c);
    state.counters["kills"] = c.kills;
    state.counters["torn"] = c.torn;
    state.counters["temp_left_by_kills"] = c.temp_left;
    state.counters["stale_temp_after_start"] = c.temp_stale_kept;
    state.counters["never_written"] = c.never_written;
    state.counters["last_generation"] = static_cast<double>(c.last_generation);
  }
}
BENCHMARK(BM_KillsDuringSettingsWrites)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
