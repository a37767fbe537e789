#pragma once
// How a round's score changes are paid when not everyone can cover them.
#include <array>
#include <cstdint>

namespace mjserver {

// The changes the game asked for (`delta`, by chair) as they can be paid from
// the gold each chair holds (`gold`, negative counts as 0):
// - a loser pays what was lost, at most the gold in hand;
// - the winners share what the losers paid in proportion to their wins (whole
//   units; a unit left over goes to the larger remainder, then the lower chair),
//   never more than each one won;
// - no balance passes INT32_MAX: what a winner cannot take is not paid, and the
//   losers' payments shrink in proportion.
// The result sums to zero, and settling a settled result changes nothing.
std::array<int64_t, 4> SettleRound(const std::array<int64_t, 4>& delta,
                                   const std::array<int64_t, 4>& gold);

}  // namespace mjserver
