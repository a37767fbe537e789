// The client's CPU while nothing moves: the real program in an Xvfb window, 10 s at the
// login screen, 10 s in the lobby and 10 s at a table waiting for its players (the clock
// blinking), with GL on llvmpipe, with SDL's software renderer and with the client's own
// choice (auto). Prints per cent of one core for each (goals: under 5 at the login screen and
// in the lobby, under 25 at the table).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <thread>

#include "bench/app/ClientRun.h"

namespace {

using mjbench::ClientRun;
using mjbench::Renderer;

constexpr double kSeconds = 10;

void Settle(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void BM_IdleCpu(benchmark::State& state) {
  const Renderer renderer = static_cast<Renderer>(state.range(0));
  for (auto _ : state) {
    ClientRun run;
    std::string error;
    if (!run.Start(renderer, {}, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (!run.WaitFor("mahjong: window ready")) {
      state.SkipWithError("no window");
      return;
    }
    Settle(2);  // the loading animation ends after 0.8 s
    run.Shot(std::string("idle-login-") + Name(renderer));
    const double login = mjbench::CpuPercent(run.pid(), kSeconds);

    // The guest button, at design (802, 228) of the 960x640 window.
    bool lobby = false;
    for (int attempt = 0; attempt < 10 && !lobby; ++attempt) {
      run.Click(802, 412);
      lobby = run.WaitFor("lobby: shown with", 3);
    }
    if (!lobby) {
      state.SkipWithError("the lobby did not show");
      return;
    }
    // A guest is first asked to complete the account: close that window (its corner button).
    Settle(2);
    run.Click(733, 174);
    Settle(2);
    run.Shot(std::string("idle-lobby-") + Name(renderer));
    const double lobby_cpu = mjbench::CpuPercent(run.pid(), kSeconds);

    // Quick start, at design (480, 104): a seat at a table, waiting with its clock.
    run.Click(480, 536);
    Settle(5);
    run.Shot(std::string("idle-table-") + Name(renderer));
    const double table = mjbench::CpuPercent(run.pid(), kSeconds);

    state.counters["login_cpu_pct"] = login;
    state.counters["lobby_cpu_pct"] = lobby_cpu;
    state.counters["table_cpu_pct"] = table;
    std::printf(
        "%s: login %.1f%%, lobby %.1f%%, table waiting with its clock %.1f%% of one core "
        "(goals: < 5, < 5, < 25)\n",
        Name(renderer), login, lobby_cpu, table);
    std::fflush(stdout);
  }
}
BENCHMARK(BM_IdleCpu)
    ->ArgName("renderer")
    ->Arg(static_cast<int>(Renderer::kGlLlvmpipe))
    ->Arg(static_cast<int>(Renderer::kSoftware))
    ->Arg(static_cast<int>(Renderer::kAuto))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
