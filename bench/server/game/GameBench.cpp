// Win check and shanten per hand, tables next to the straightforward forms; a
// computer player's decision; whole rounds of four computer players in-process.
#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <random>
#include <vector>

#include "rules/HandTables.h"
#include "server/game/Bot.h"
#include "server/game/MahjongTable.h"
#include "tests/rules/HandReference.h"

namespace {

using mjrules::Counts;

// Half of them winning shapes, so neither answer is the cheap one.
std::vector<Counts> Hands(int tiles) {
  // A constant seed gives each benchmark that asks for the same tile count the same hands, so the
  // table and reference times can be compared.
  std::mt19937_64 rng(1);
  std::vector<Counts> out;
  // The benchmarks step through the hands with `i++ & 4095`, so the size has to stay 4096; a
  // shorter vector would be read past its end.
  while (out.size() < 4096) {
    Counts c{};
    // Even positions get four sets and a pair, 4 * 3 + 2 = 14 tiles; odd positions and 13-tile
    // hands are random draws. A rejected hand leaves the size unchanged, so the retry builds a
    // winning shape again.
    if (tiles == 14 && out.size() % 2 == 0) {
      bool ok = true;
      for (int m = 0; m < 4; ++m) {
        if (rng() % 2) {
          const int s = static_cast<int>(rng() % 3), r = static_cast<int>(rng() % 7);
          // A run starts at r = 0 to 6 and so stays inside its block of nine: s = 1, r = 6 fills
          // 15, 16 and 17. Once a kind passes four copies, ok stays false and nothing more is
          // added.
          for (int d = 0; d < 3; ++d) ok = ok && ++c[s * 9 + r + d] <= 4;
        } else {
          const int k = static_cast<int>(rng() % 34);
          ok = ok && (c[k] += 3) <= 4;
        }
      }
      const int p = static_cast<int>(rng() % 34);
      ok = ok && (c[p] += 2) <= 4;
      if (!ok) continue;
    } else {
      for (int n = 0; n < tiles;) {
        const int k = static_cast<int>(rng() % 34);
        // n moves only when a tile is added; a kind that already has four copies is drawn again.
        if (c[k] < 4) ++c[k], ++n;
      }
    }
    out.push_back(c);
  }
  return out;
}

void BM_WinCheck_Tables(benchmark::State& state) {
  const auto hands = Hands(14);
  // Done before the loop, so the warm-up is not part of the measured time.
  mjrules::WarmUpHandTables();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(mjrules::IsWinningHand(hands[i++ & 4095], 0));
}
BENCHMARK(BM_WinCheck_Tables);

// The same look-up behind the one-time-initialisation check it used to make on
// every call (call_once and a flag), next to BM_WinCheck_Tables for its cost.
std::once_flag g_once;
std::atomic<bool> g_ready{false};
// The first call runs the warm-up and sets the flag; later ones pay for the call_once check and a
// relaxed load before the same look-up.
bool WinCheckGuardedEachCall(const Counts& c) {
  std::call_once(g_once, [] { mjrules::WarmUpHandTables(); });
  if (!g_ready.load(std::memory_order_relaxed)) g_ready.store(true);
  return mjrules::IsWinningHand(c, 0);
}

void BM_WinCheck_TablesGuardedEachCall(benchmark::State& state) {
  const auto hands = Hands(14);
  mjrules::WarmUpHandTables();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(WinCheckGuardedEachCall(hands[i++ & 4095]));
}
BENCHMARK(BM_WinCheck_TablesGuardedEachCall);

void BM_WinCheck_Reference(benchmark::State& state) {
  const auto hands = Hands(14);
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(mjrules::reference::IsWinningHand(hands[i++ & 4095], 0));
}
BENCHMARK(BM_WinCheck_Reference);

void BM_Shanten_Tables(benchmark::State& state) {
  // Thirteen tiles skip the winning-shape branch of Hands, so all of these hands are random draws.
  const auto hands = Hands(13);
  mjrules::WarmUpHandTables();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(mjrules::Shanten(hands[i++ & 4095], 0));
}
BENCHMARK(BM_Shanten_Tables);

void BM_Shanten_Reference(benchmark::State& state) {
  const auto hands = Hands(13);
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(mjrules::reference::Shanten(hands[i++ & 4095], 0));
}
BENCHMARK(BM_Shanten_Reference);

// One computer player's discard decision on a 14-tile hand.
void BM_ComputerDiscard(benchmark::State& state) {
  const auto hands = Hands(14);
  mjrules::WarmUpHandTables();
  size_t i = 0;
  for (auto _ : state) {
    // The View is built anew in each iteration, so filling it counts towards the measured time.
    // seen starts as the hand itself, with no tiles from other players.
    mjserver::game::bot::View v;
    v.hand = hands[i++ & 4095];
    v.seen = v.hand;
    benchmark::DoNotOptimize(mjserver::game::bot::ChooseDiscard(v));
  }
}
BENCHMARK(BM_ComputerDiscard)->Unit(benchmark::kMicrosecond);

// Takes the server's place behind a MahjongTable: every chair is reported as an occupied computer
// seat with user id chair + 1, and score and ticket requests succeed at once.
class NullSink : public mjserver::TableSink {
 public:
  size_t bytes = 0;
  void SendToChair(int, uint16_t, uint16_t, std::span<const uint8_t> p) override { bytes += p.size(); }
  void SendToTable(uint16_t, uint16_t, std::span<const uint8_t> p) override { bytes += p.size(); }
  mjserver::ChairInfo Chair(int c) const override {
    mjserver::ChairInfo i;
    i.occupied = i.computer = true;
    i.user_id = 1 + static_cast<uint32_t>(c);
    return i;
  }
  void SetUserStatus(int, uint8_t) override {}
  void SetTablePlaying(bool) override {}
  bool ApplyScores(const std::array<int64_t, 4>&) override { return true; }
  bool AwardTickets(int, int64_t) override { return true; }
};

// A whole round of four computer players, messages encoded, no network.
void BM_RoundOfComputerPlayers(benchmark::State& state) {
  NullSink sink;
  mjserver::TableGameOptions o;
  o.computer_think_ms = 0;
  o.seed = 77;
  mjserver::game::MahjongTable table(sink, o);
  for (int c = 0; c < 4; ++c) table.OnSit(c, 0);
  int64_t now = 0;
  // An iteration is one Tick with the table's clock moved on by 10, without waiting in real time.
  // The table outlives the iterations, so a round carries on from one Tick to the next, and the
  // rate comes from RoundsPlayed.
  for (auto _ : state) table.Tick(now += 10);
  state.counters["rounds/s"] = benchmark::Counter(static_cast<double>(table.RoundsPlayed()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoundOfComputerPlayers)->Unit(benchmark::kMillisecond);

}  // namespace
