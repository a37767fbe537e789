#pragma once
// Straightforward forms of the win check and the shanten number, written for
// clarity instead of speed: the tests hold the tables against them and the
// benchmarks time both.
#include "rules/Tiles.h"

namespace mjrules::reference {

// Recursive split into a pair and melds, or seven pairs (no melds laid down).
bool IsWinningHand(const Counts& c, int fixed_melds);
// Minimum over every four-melds-and-a-pair target of the tiles it lacks, by a
// dynamic programme over the 34 kinds; combined with seven pairs when nothing
// is laid down.
int Shanten(const Counts& c, int fixed_melds);

}  // namespace mjrules::reference
