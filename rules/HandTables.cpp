// Per suit, every count vector (base-5 key, 5^9 entries; 5^7 for honours) gets:
//  - two flags: it splits into melds only / into melds and one pair;
//  - for m = 0..4 melds and p = 0..1 pairs, the fewest tiles missing to hold m
//    melds and p pairs of that suit (never more than four of a kind).
// A hand combines its four suits with a tiny min-plus product.
#include "rules/HandTables.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace mjrules {
namespace {

constexpr int kSuitKeys = 1953125;  // 5^9
constexpr int kHonourKeys = 78125;  // 5^7
constexpr int kGoals = 10;          // m * 2 + p
constexpr int kMaxTiles = 14;

struct SuitTable {
  int kinds = 0;
  uint8_t* win = nullptr;   // bit 0 melds only, bit 1 melds and a pair
  uint8_t* dist = nullptr;  // kGoals per key; only keys of at most 14 tiles
};

// Fixed arrays, so a look-up is one load from a known address. Never freed: a
// build still running on its own thread at exit has somewhere to write.
uint8_t g_suit_win[kSuitKeys];
uint8_t g_suit_dist[static_cast<size_t>(kSuitKeys) * kGoals];
uint8_t g_honour_win[kHonourKeys];
uint8_t g_honour_dist[static_cast<size_t>(kHonourKeys) * kGoals];

int Pow5(int n) {
  int p = 1;
  while (n-- > 0) p *= 5;
  return p;
}

void AddTargets(SuitTable& t, std::vector<uint16_t>& target_mask, bool chows) {
  // Groups: a pung of each kind, then (suits only) a chow from each rank 1..7.
  std::vector<std::array<uint8_t, 9>> groups;
  for (int k = 0; k < t.kinds; ++k) {
    std::array<uint8_t, 9> g{};
    g[k] = 3;
    groups.push_back(g);
  }
  if (chows) {
    for (int k = 0; k + 2 < t.kinds; ++k) {
      std::array<uint8_t, 9> g{};
      g[k] = g[k + 1] = g[k + 2] = 1;
      groups.push_back(g);
    }
  }
  const int ng = static_cast<int>(groups.size());
  const int pow[9] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625};
  // Multisets of up to four groups, in non-decreasing group order.
  std::array<int, 4> idx{};
  auto emit = [&](int m) {
    for (int pair = -1; pair < t.kinds; ++pair) {
      std::array<int, 9> c{};
      for (int i = 0; i < m; ++i)
        for (int k = 0; k < t.kinds; ++k) c[k] += groups[idx[i]][k];
      if (pair >= 0) c[pair] += 2;
      int key = 0;
      bool ok = true;
      for (int k = 0; k < t.kinds; ++k) {
        if (c[k] > 4) ok = false;
        key += c[k] * pow[k];
      }
      if (!ok) continue;
      const int p = pair >= 0 ? 1 : 0;
      target_mask[key] |= static_cast<uint16_t>(1u << (m * 2 + p));
      t.win[key] |= static_cast<uint8_t>(1u << p);
    }
  };
  emit(0);
  for (idx[0] = 0; idx[0] < ng; ++idx[0]) {
    emit(1);
    for (idx[1] = idx[0]; idx[1] < ng; ++idx[1]) {
      emit(2);
      for (idx[2] = idx[1]; idx[2] < ng; ++idx[2]) {
        emit(3);
        for (idx[3] = idx[2]; idx[3] < ng; ++idx[3]) emit(4);
      }
    }
  }
}

void BuildTable(SuitTable& t, int kinds, bool chows) {
  t.kinds = kinds;
  const int keys = Pow5(kinds);
  std::fill(t.win, t.win + keys, uint8_t{0});
  std::fill(t.dist, t.dist + static_cast<size_t>(keys) * kGoals, uint8_t{0});
  std::vector<uint16_t> target(keys, 0);
  AddTargets(t, target, chows);

  std::vector<uint8_t> sum(keys);
  std::vector<int> pow(kinds);
  for (int k = 0; k < kinds; ++k) pow[k] = Pow5(k);
  for (int key = 0; key < keys; ++key) {
    int s = 0, x = key;
    for (int k = 0; k < kinds; ++k, x /= 5) s += x % 5;
    sum[key] = static_cast<uint8_t>(s);
  }
  // Sub-multisets of targets: closed downwards, so fill from the largest key.
  std::vector<uint16_t> sub(keys, 0);
  for (int key = keys - 1; key >= 0; --key) {
    if (sum[key] > kMaxTiles) continue;
    uint16_t m = target[key];
    int x = key;
    for (int k = 0; k < kinds; ++k, x /= 5)
      if (x % 5 < 4 && sum[key] < kMaxTiles) m |= sub[key + pow[k]];
    sub[key] = m;
  }
  // Most tiles of the hand that some target of each goal keeps; then missing tiles.
  std::vector<uint8_t> best(static_cast<size_t>(keys) * kGoals, 0);
  for (int key = 0; key < keys; ++key) {
    if (sum[key] > kMaxTiles) continue;
    uint8_t* b = &best[static_cast<size_t>(key) * kGoals];
    int x = key;
    for (int k = 0; k < kinds; ++k, x /= 5) {
      if (x % 5 == 0) continue;
      const uint8_t* lower = &best[static_cast<size_t>(key - pow[k]) * kGoals];
      for (int g = 0; g < kGoals; ++g) b[g] = std::max(b[g], lower[g]);
    }
    for (int g = 0; g < kGoals; ++g)
      if (sub[key] & (1u << g)) b[g] = sum[key];
    uint8_t* d = &t.dist[static_cast<size_t>(key) * kGoals];
    for (int g = 0; g < kGoals; ++g) {
      const int need = (g / 2) * 3 + (g % 2) * 2;
      d[g] = static_cast<uint8_t>(need - b[g]);
    }
  }
}

std::atomic<bool> g_building{false};
std::atomic<bool> g_ready{false};

std::once_flag g_once;

void Build() {
  std::call_once(g_once, [] {
    SuitTable suit{0, g_suit_win, g_suit_dist}, honour{0, g_honour_win, g_honour_dist};
    BuildTable(suit, 9, true);
    BuildTable(honour, 7, false);
    g_ready.store(true, std::memory_order_release);
  });
}

// The look-ups' side of the ready contract: nothing in release builds.
inline void AssertReady() {
  assert(g_ready.load(std::memory_order_relaxed) && "hand tables used before they were built");
}

inline int SuitKey(const Counts& c, int first) {
  int key = 0;
  for (int k = 8; k >= 0; --k) key = key * 5 + c[first + k];
  return key;
}
inline int HonourKey(const Counts& c) {
  int key = 0;
  for (int k = 6; k >= 0; --k) key = key * 5 + c[27 + k];
  return key;
}
inline bool Fits(const Counts& c) {
  for (uint8_t v : c)
    if (v > 4) return false;
  return true;
}

}  // namespace

void WarmUpHandTables() { Build(); }

void BuildHandTablesInBackground() {
  if (g_ready.load(std::memory_order_acquire) || g_building.exchange(true)) return;
  try {
    std::thread(Build).detach();
  } catch (const std::system_error&) {
    g_building = false;  // no thread to spare: the caller builds them
    Build();
  }
}

bool HandTablesReady() { return g_ready.load(std::memory_order_acquire); }

bool HandTablesBuilding() { return g_building && !g_ready.load(std::memory_order_acquire); }

bool IsSevenPairs(const Counts& c) {
  int pairs = 0;
  for (uint8_t v : c) {
    if (v & 1) return false;
    pairs += v / 2;
  }
  return pairs == 7;
}

bool IsStandardWin(const Counts& c) {
  AssertReady();
  if (!Fits(c)) return false;
  const uint8_t f[4] = {g_suit_win[SuitKey(c, 0)], g_suit_win[SuitKey(c, 9)], g_suit_win[SuitKey(c, 18)],
                        g_honour_win[HonourKey(c)]};
  int pairs = 0;
  for (uint8_t x : f) {
    if (x & 1) continue;  // melds only
    if (!(x & 2)) return false;
    ++pairs;
  }
  return pairs == 1;
}

int SevenPairsShanten(const Counts& c) {
  int pairs = 0, odd = 0;
  for (uint8_t v : c) {
    pairs += v / 2;
    odd += v & 1;
  }
  pairs = std::min(pairs, 7);
  const int kept = 2 * pairs + std::min(7 - pairs, odd);
  return 14 - kept - 1;
}

namespace {

using Row = uint8_t[5][2];

// acc = a (x) b in the min-plus sense over melds and pairs.
void Combine(const Row& a, const uint8_t* b, Row& out) {
  for (int m = 0; m <= 4; ++m)
    for (int p = 0; p < 2; ++p) {
      int best = 255;
      for (int m1 = 0; m1 <= m; ++m1)
        for (int p1 = 0; p1 <= p; ++p1) best = std::min(best, a[m1][p1] + b[(m - m1) * 2 + (p - p1)]);
      out[m][p] = static_cast<uint8_t>(std::min(best, 255));
    }
}

// The (want, 1) entry of rest (x) b.
int Final(const Row& rest, const uint8_t* b, int want) {
  int best = 255;
  for (int m1 = 0; m1 <= want; ++m1)
    for (int p1 = 0; p1 <= 1; ++p1) best = std::min(best, rest[m1][p1] + b[(want - m1) * 2 + (1 - p1)]);
  return best;
}

const int kPow5[9] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625};

void ShantenEach(const Counts& c, int fixed_melds, int delta, PerKind& out) {
  AssertReady();
  out.fill(99);
  if (!Fits(c)) return;
  const int want = std::clamp(4 - fixed_melds, 0, 4);
  const int keys[4] = {SuitKey(c, 0), SuitKey(c, 9), SuitKey(c, 18), HonourKey(c)};
  const uint8_t* d[4];
  for (int s = 0; s < 4; ++s)
    d[s] = s < 3 ? &g_suit_dist[static_cast<size_t>(keys[s]) * kGoals]
                 : &g_honour_dist[static_cast<size_t>(keys[s]) * kGoals];
  // For each group, the other three combined.
  Row zero;
  for (int m = 0; m <= 4; ++m) zero[m][0] = m == 0 ? 0 : 255, zero[m][1] = 255;
  Row prefix[5], suffix[5];
  std::copy(&zero[0][0], &zero[0][0] + 10, &prefix[0][0][0]);
  std::copy(&zero[0][0], &zero[0][0] + 10, &suffix[4][0][0]);
  for (int s = 0; s < 4; ++s) Combine(prefix[s], d[s], prefix[s + 1]);
  for (int s = 3; s >= 0; --s) Combine(suffix[s + 1], d[s], suffix[s]);
  int pairs = 0, odd = 0;
  for (uint8_t v : c) pairs += v / 2, odd += v & 1;
  for (int s = 0; s < 4; ++s) {
    Row rest;  // prefix[s] (x) suffix[s + 1]
    for (int m = 0; m <= 4; ++m)
      for (int p = 0; p < 2; ++p) {
        int best = 255;
        for (int m1 = 0; m1 <= m; ++m1)
          for (int p1 = 0; p1 <= p; ++p1)
            best = std::min(best, prefix[s][m1][p1] + suffix[s + 1][m - m1][p - p1]);
        rest[m][p] = static_cast<uint8_t>(std::min(best, 255));
      }
    const int first = s * 9, kinds = s < 3 ? 9 : 7;
    for (int i = 0; i < kinds; ++i) {
      const int k = first + i;
      const int v = c[k] + delta;
      if (v < 0 || v > 4) continue;
      const int key = keys[s] + delta * kPow5[i];
      const uint8_t* b = s < 3 ? &g_suit_dist[static_cast<size_t>(key) * kGoals]
                               : &g_honour_dist[static_cast<size_t>(key) * kGoals];
      int sh = Final(rest, b, want) - 1;
      if (fixed_melds == 0) {
        // Seven pairs with this kind one up or down.
        const int p2 = pairs - c[k] / 2 + v / 2, o2 = odd - (c[k] & 1) + (v & 1);
        const int pp = std::min(p2, 7);
        sh = std::min(sh, 14 - (2 * pp + std::min(7 - pp, o2)) - 1);
      }
      out[k] = static_cast<int8_t>(sh);
    }
  }
}

}  // namespace

void ShantenWithEachTile(const Counts& c, int fixed_melds, PerKind& out) { ShantenEach(c, fixed_melds, +1, out); }
void ShantenWithoutEachTile(const Counts& c, int fixed_melds, PerKind& out) {
  ShantenEach(c, fixed_melds, -1, out);
}

int StandardShanten(const Counts& c, int fixed_melds) {
  AssertReady();
  const int want = std::clamp(4 - fixed_melds, 0, 4);
  if (!Fits(c)) return 8;
  const uint8_t* d[4] = {&g_suit_dist[static_cast<size_t>(SuitKey(c, 0)) * kGoals],
                         &g_suit_dist[static_cast<size_t>(SuitKey(c, 9)) * kGoals],
                         &g_suit_dist[static_cast<size_t>(SuitKey(c, 18)) * kGoals],
                         &g_honour_dist[static_cast<size_t>(HonourKey(c)) * kGoals]};
  // acc[m][p]: fewest missing tiles for m melds and p pairs over the suits so far.
  uint8_t acc[5][2];
  for (int m = 0; m <= 4; ++m)
    for (int p = 0; p < 2; ++p) acc[m][p] = d[0][m * 2 + p];
  for (int s = 1; s < 4; ++s) {
    uint8_t next[5][2];
    for (int m = 0; m <= want; ++m)
      for (int p = 0; p < 2; ++p) {
        uint8_t bestv = 255;
        for (int m1 = 0; m1 <= m; ++m1)
          for (int p1 = 0; p1 <= p; ++p1) {
            const int v = acc[m1][p1] + d[s][(m - m1) * 2 + (p - p1)];
            if (v < bestv) bestv = static_cast<uint8_t>(v);
          }
        next[m][p] = bestv;
      }
    for (int m = 0; m <= want; ++m)
      for (int p = 0; p < 2; ++p) acc[m][p] = next[m][p];
  }
  return acc[want][1] - 1;
}

int Shanten(const Counts& c, int fixed_melds) {
  const int s = StandardShanten(c, fixed_melds);
  if (fixed_melds != 0) return s;
  return std::min(s, SevenPairsShanten(c));
}

}  // namespace mjrules
