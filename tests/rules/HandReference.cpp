#include "tests/rules/HandReference.h"

#include <algorithm>
#include <climits>

namespace mjrules::reference {
namespace {

bool SplitMelds(Counts& c, int from, bool pair_left) {
  int k = from;
  while (k < kKinds && c[k] == 0) ++k;
  if (k == kKinds) return !pair_left;
  if (pair_left && c[k] >= 2) {
    c[k] -= 2;
    const bool ok = SplitMelds(c, k, false);
    c[k] += 2;
    if (ok) return true;
  }
  if (c[k] >= 3) {
    c[k] -= 3;
    const bool ok = SplitMelds(c, k, pair_left);
    c[k] += 3;
    if (ok) return true;
  }
  if (!IsHonourKind(k) && RankOfKind(k) <= 7 && c[k + 1] > 0 && c[k + 2] > 0) {
    --c[k], --c[k + 1], --c[k + 2];
    const bool ok = SplitMelds(c, k, pair_left);
    ++c[k], ++c[k + 1], ++c[k + 2];
    if (ok) return true;
  }
  return false;
}

struct Dp {
  const Counts& have;
  int want;
  int memo[kKinds + 1][5][2][5][5];
  bool seen[kKinds + 1][5][2][5][5] = {};

  // Fewest tiles missing from kind k on, having used m melds and p pairs, with
  // c1 chows begun at k-1 and c2 at k-2 still needing tiles at k.
  int Go(int k, int m, int p, int c1, int c2) {
    if (k == kKinds) return (m == want && p == 1 && c1 == 0 && c2 == 0) ? 0 : INT_MAX / 2;
    int& r = memo[k][m][p][c1][c2];
    if (seen[k][m][p][c1][c2]) return r;
    seen[k][m][p][c1][c2] = true;
    r = INT_MAX / 2;
    const bool chow_ok = !IsHonourKind(k) && RankOfKind(k) <= 7;
    // A chow begun at k-2 must end at k, one begun at k-1 needs k+1 too.
    if (IsHonourKind(k) || RankOfKind(k) == 1) {
      if (c1 || c2) return r;
    } else if (RankOfKind(k) == 9 && c1) {
      return r;
    }
    for (int pung = 0; pung <= 1; ++pung)
      for (int pair = 0; pair + p <= 1; ++pair)
        for (int chow = 0; m + pung + chow <= want; ++chow) {
          if (chow > 0 && !chow_ok) break;
          const int need = 3 * pung + 2 * pair + chow + c1 + c2;
          if (need > 4) break;
          const int missing = std::max(0, need - have[k]);
          const int rest = Go(k + 1, m + pung + chow, p + pair, chow, c1);
          r = std::min(r, missing + rest);
        }
    return r;
  }
};

}  // namespace

bool IsWinningHand(const Counts& c, int fixed_melds) {
  for (uint8_t v : c)
    if (v > 4) return false;
  const int n = TileCount(c);
  if (n != 14 - 3 * fixed_melds) return false;
  if (fixed_melds == 0) {
    int pairs = 0;
    bool all_even = true;
    for (uint8_t v : c) {
      all_even = all_even && v % 2 == 0;
      pairs += v / 2;
    }
    if (all_even && pairs == 7) return true;
  }
  Counts copy = c;
  return SplitMelds(copy, 0, true);
}

int Shanten(const Counts& c, int fixed_melds) {
  Dp dp{c, std::clamp(4 - fixed_melds, 0, 4), {}};
  int s = dp.Go(0, 0, 0, 0, 0) - 1;
  if (fixed_melds == 0) {
    // Seven pair slots, each kind at most twice: keep what fits, fill the rest.
    int best_kept = 0;
    int pairs = 0, odd = 0;
    for (uint8_t v : c) {
      pairs += v / 2;
      odd += v % 2;
    }
    for (int slots_on_pairs = 0; slots_on_pairs <= std::min(7, pairs); ++slots_on_pairs)
      best_kept = std::max(best_kept, 2 * slots_on_pairs +
                                          std::min(7 - slots_on_pairs, odd + 2 * (pairs - slots_on_pairs)));
    s = std::min(s, 14 - best_kept - 1);
  }
  return s;
}

}  // namespace mjrules::reference
