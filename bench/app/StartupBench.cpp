// The client's start-up: the real program in an Xvfb window with its bundled server, from
// starting it to its first frame and to the login dialog taking input (goals: 0.15 s and
// 1.0 s; 0.8 s of the second is the loading animation). Medians of five starts, as this
// program sees the client's lines arrive; GL forced, software forced and the client's own
// choice (auto).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/app/ClientRun.h"

namespace {

using mjbench::ClientRun;
using mjbench::Renderer;

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_Startup(benchmark::State& state) {
  const Renderer renderer = static_cast<Renderer>(state.range(0));
  std::vector<double> first, usable;
  for (auto _ : state) {
    ClientRun run;
    std::string error;
    if (!run.Start(renderer, {}, &error, /*bundled=*/true)) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (!run.WaitFor("mahjong: window ready")) {
      state.SkipWithError("no window");
      return;
    }
    first.push_back(run.SinceStart());
    // A build without the line (MJ_BENCH_CLIENT) gives the first frame only.
    if (run.WaitFor("login dialog takes input", 10)) usable.push_back(run.SinceStart());
  }
  const double f = Median(first), u = Median(usable);
  state.counters["first_frame_s"] = f;
  state.counters["dialog_usable_s"] = u;
  std::printf(
      "%s: first frame %.3f s, login dialog taking input %.3f s after start "
      "(goals: <= 0.15, <= 1.0)\n",
      Name(renderer), f, u);
  std::fflush(stdout);
}
BENCHMARK(BM_Startup)
    ->ArgName("renderer")
    ->Arg(static_cast<int>(Renderer::kGlLlvmpipe))
    ->Arg(static_cast<int>(Renderer::kSoftware))
    ->Arg(static_cast<int>(Renderer::kAuto))
    ->Iterations(5)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
