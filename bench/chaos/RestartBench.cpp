// The server killed with SIGKILL and started again, 20 times each after 1 s and 3 s
// away: how many times the client was back at its own chair within 5 s of the server
// listening again ("20/20"), and how long that took (median, worst).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/common/RestartTrial.h"

namespace {

constexpr int kTrials = 20;

void BM_BackInTheSeatAfterKill(benchmark::State& state) {
  const double pause_s = static_cast<double>(state.range(0));
  const bool in_round = state.range(1) != 0;
  for (auto _ : state) {
    std::vector<double> times;
    int back = 0;
    for (int i = 0; i < kTrials; ++i) {
      mjtest::RestartTrial trial(MJ_SERVER_PROGRAM);
      const mjtest::RestartResult r = trial.Run(pause_s, in_round);
      const bool good = r.ok && r.same_seat && r.neighbour_seated && r.stayed_in_room &&
                        r.back_after_s < 5.0 && r.gold_after == r.gold_before;
      back += good ? 1 : 0;
      if (r.ok) times.push_back(r.back_after_s);
      if (!good)
        std::fprintf(stderr, "trial %d: %s\n", i + 1, r.ok ? "late or moved" : r.why.c_str());
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? -1 : times[times.size() / 2];
    const double worst = times.empty() ? -1 : times.back();
    std::printf(
        "kill -9, %.0f s away%s: %d/%d back in the seat within 5 s; median %.2f s, worst %.2f s\n",
        pause_s, in_round ? ", mid-round" : "", back, kTrials, median, worst);
    std::printf("  times:");
    for (double t : times) std::printf(" %.2f", t);
    std::printf("\n");
    state.counters["back"] = back;
    state.counters["median_s"] = median;
    state.counters["worst_s"] = worst;
  }
}
BENCHMARK(BM_BackInTheSeatAfterKill)
    ->Args({1, 0})
    ->Args({3, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
