/*
 * Settles one round in two passes over the four chairs. Each loss is first cut to the gold in
 * hand, which fixes the pot, and the pot is split among the winners. If a winner's balance cap
 * leaves part of the pot untaken, the losers' payments are scaled down to what was taken. Both
 * splits go through the same apportioning helper.
 */
#include "server/room/Settlement.h"

#include <algorithm>
#include <climits>

namespace mjserver {
namespace {

// Splits `total` (>= 0, at most the sum of weights) in proportion to the
// non-negative weights, in whole units.
std::array<int64_t, 4> Apportion(int64_t total, const std::array<int64_t, 4>& weight) {
  // 10 over weights {1,1,1,0} gives 3 each with equal remainders, and the unit left goes to chair
  // 0: {4,3,3,0}. A zero total or zero weights give all zeros.
  std::array<int64_t, 4> share{};
  __int128 sum = 0;
  for (int64_t w : weight) sum += w;
  if (total <= 0 || sum <= 0) return share;
  std::array<__int128, 4> remainder{};
  int64_t given = 0;
  for (int c = 0; c < 4; ++c) {
    const __int128 part = static_cast<__int128>(total) * weight[c];
    share[c] = static_cast<int64_t>(part / sum);
    remainder[c] = part % sum;
    given += share[c];
  }
  while (given < total) {
    int best = -1;
    for (int c = 0; c < 4; ++c)
      if (weight[c] > 0 && (best < 0 || remainder[c] > remainder[best])) best = c;
    ++share[best];
    remainder[best] = -1;  // one extra unit each at most
    ++given;
  }
  return share;
}

}  // namespace

std::array<int64_t, 4> SettleRound(const std::array<int64_t, 4>& delta,
                                   const std::array<int64_t, 4>& gold) {
  // Deltas {-100,-50,90,60} with gold {30,50,0,0}: 80 is paid against 150 claimed, so the result
  // is {-30,-50,48,32}.
  std::array<int64_t, 4> held{}, pay{}, won{};
  int64_t paid = 0, claimed = 0;
  for (int c = 0; c < 4; ++c) {
    held[c] = std::clamp<int64_t>(gold[c], 0, INT32_MAX);
    if (delta[c] < 0) {
      // -INT64_MIN would overflow; no one holds that much anyway.
      pay[c] = delta[c] == INT64_MIN ? held[c] : std::min(-delta[c], held[c]);
      paid += pay[c];
    } else {
      won[c] = delta[c];
      claimed = claimed > INT64_MAX - won[c] ? INT64_MAX : claimed + won[c];
    }
  }
  std::array<int64_t, 4> gain = Apportion(std::min(paid, claimed), won);
  int64_t taken = 0;
  for (int c = 0; c < 4; ++c) {
    gain[c] = std::min(gain[c], INT32_MAX - held[c]);
    taken += gain[c];
  }
  const std::array<int64_t, 4> payment = taken < paid ? Apportion(taken, pay) : pay;
  std::array<int64_t, 4> out{};
  for (int c = 0; c < 4; ++c) out[c] = gain[c] - payment[c];
  return out;
}

}  // namespace mjserver
