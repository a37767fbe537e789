// How strong the computer players are. A fixed reference player (the discard that
// leaves the hand closest to winning) plays 2,000 rounds against three computer
// players of each strength; the expert plays today's player (中级) two against two.
// Each deal is played once per seating (the reference in every chair; the experts in
// chairs 0 and 2, then 1 and 3), so seats rotate and luck of the deal cancels. The
// intervals are 95%, over deals.
//
// Goals: the reference wins less from 初级 to 高级, adjacent strengths at least 3
// points apart, at least 30% of rounds against 初级; the expert's mean score per
// round against 中级 is above zero, interval included.
//
// MJ_BENCH_ROUNDS and MJ_BENCH_FIRST_DEAL play more rounds or another set of deals,
// to tell a small change from the noise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rules/HandTables.h"
#include "server/game/Bot.h"
#include "server/game/MahjongTable.h"
#include "server/game/Wall.h"

namespace {

using mjserver::game::MahjongTable;
using mjserver::game::bot::Strength;

class QuietSink : public mjserver::TableSink {
 public:
  void SendToChair(int, uint16_t, uint16_t, std::span<const uint8_t>) override {}
  void SendToTable(uint16_t, uint16_t, std::span<const uint8_t>) override {}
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

// One round of the deal `seed` with these strengths; the round's result.
mjserver::game::RoundResult Play(uint64_t seed, const std::array<Strength, 4>& who) {
  QuietSink sink;
  mjserver::TableGameOptions o;
  o.computer_think_ms = 0;
  o.seed = seed;
  for (int c = 0; c < 4; ++c) o.computer_strength[c] = static_cast<uint8_t>(who[c]);
  MahjongTable table(sink, o);
  // The table's own deal mixes in fresh values from every chair; the same deal for
  // every seating is what lets the luck of the deal cancel.
  mjserver::game::Wall wall;
  wall.Shuffle(seed);
  table.RigNextWall(wall.Places());
  for (int c = 0; c < 4; ++c) table.OnSit(c, 0);
  for (int64_t now = 0; table.RoundsPlayed() == 0 && now < 100; ++now) table.Tick(now);
  return table.LastResult();
}

struct Estimate {
  double mean = 0, half = 0;  // mean and the half width of its 95% interval
};
Estimate Of(const std::vector<double>& per_deal) {
  const double n = static_cast<double>(per_deal.size());
  double sum = 0, sq = 0;
  for (double x : per_deal) sum += x;
  const double mean = sum / n;
  for (double x : per_deal) sq += (x - mean) * (x - mean);
  return {mean, 1.96 * std::sqrt(sq / (n - 1) / n)};
}

uint64_t FromEnv(const char* name, uint64_t otherwise) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return otherwise;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v, &end, 10);
  return (*end == '\0' && n > 0) ? n : otherwise;
}
// Rounds a multiple of 4, so that every deal is played in every seating.
const int kRounds =
    static_cast<int>(std::clamp<uint64_t>(FromEnv("MJ_BENCH_ROUNDS", 2000), 4, 400000) / 4 * 4);
const uint64_t kFirstDeal = FromEnv("MJ_BENCH_FIRST_DEAL", 20261225);

void BM_ReferenceAgainst(benchmark::State& state) {
  mjrules::WarmUpHandTables();
  const auto level = static_cast<Strength>(state.range(0));
  Estimate wins;
  for (auto _ : state) {
    std::vector<double> per_deal;
    for (int deal = 0; deal < kRounds / 4; ++deal) {
      double won = 0;
      for (int ref = 0; ref < 4; ++ref) {
        std::array<Strength, 4> who{level, level, level, level};
        who[ref] = Strength::kReference;
        won += Play(kFirstDeal + deal, who).winner == ref;
      }
      per_deal.push_back(won / 4);
    }
    wins = Of(per_deal);
  }
  state.counters["win%"] = 100 * wins.mean;
  state.counters["pm%"] = 100 * wins.half;
  std::printf("reference against three %s: wins %.1f%% of %d rounds (95%%: %.1f%% .. %.1f%%)\n",
              mjserver::game::bot::StrengthName(level), 100 * wins.mean, kRounds,
              100 * (wins.mean - wins.half), 100 * (wins.mean + wins.half));
}
BENCHMARK(BM_ReferenceAgainst)
    ->Arg(static_cast<int>(Strength::kBeginner))
    ->Arg(static_cast<int>(Strength::kIntermediate))
    ->Arg(static_cast<int>(Strength::kExpert))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_ExpertAgainstIntermediate(benchmark::State& state) {
  mjrules::WarmUpHandTables();
  Estimate score;
  double expert_wins = 0, others_wins = 0;
  for (auto _ : state) {
    std::vector<double> per_deal;
    for (int deal = 0; deal < kRounds / 2; ++deal) {
      double sum = 0;
      for (int first = 0; first < 2; ++first) {
        std::array<Strength, 4> who{};
        for (int c = 0; c < 4; ++c)
          who[c] = (c % 2 == first) ? Strength::kExpert : Strength::kIntermediate;
        const auto r = Play(kFirstDeal + 7919 * deal, who);
        for (int c = 0; c < 4; ++c)
          if (who[c] == Strength::kExpert) sum += static_cast<double>(r.delta[c]);
        if (r.winner >= 0) (who[r.winner] == Strength::kExpert ? expert_wins : others_wins) += 1;
      }
      per_deal.push_back(sum / 2);
    }
    score = Of(per_deal);
  }
  state.counters["score"] = score.mean;
  state.counters["pm"] = score.half;
  std::printf(
      "高级 two against 中级 two, %d rounds: the experts' mean score per round %+.3f (95%%: %+.3f "
      ".. "
      "%+.3f); rounds won %.0f to %.0f\n",
      kRounds, score.mean, score.mean - score.half, score.mean + score.half, expert_wins,
      others_wins);
}
BENCHMARK(BM_ExpertAgainstIntermediate)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
