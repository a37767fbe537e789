#pragma once
// Exact, table-driven win detection and shanten numbers.
//
// A hand is the concealed tiles as kind counts plus the number of melds already
// laid down (chi, peng, kong). A complete hand is four melds and a pair, or, with
// nothing laid down, seven pairs (four of a kind counts as two pairs).
//
// Shanten is the least number of tiles that must be exchanged to reach tenpai:
// -1 complete, 0 tenpai, 1 one tile away... It is exact: the minimum, over every
// complete hand that a set of 136 tiles allows, of the tiles missing, minus one.
//
// Ready contract: the look-ups below read the tables (about 22 MB, built in
// well under a second) without any check of their own, so that the win check
// pays nothing for it. Before the first look-up a thread must have returned
// from WarmUpHandTables or seen HandTablesReady() true; debug builds assert it.
// A server calls BuildHandTablesInBackground at start-up and holds its deals
// until they are ready; tests and tools call WarmUpHandTables first.
// IsSevenPairs and SevenPairsShanten use no tables.
#include "rules/Tiles.h"

namespace mjrules {

// Builds the tables now (or waits for a build under way). Cheap once built,
// but not for a hot loop.
void WarmUpHandTables();
// Starts building them on a thread of its own and returns at once; a server
// calls it at start-up so that no event loop waits for the build. Without a
// thread to spare it builds them before returning.
void BuildHandTablesInBackground();
// True once the tables are built; it orders the build before what the caller
// reads next.
bool HandTablesReady();
// True from BuildHandTablesInBackground until the tables are ready.
bool HandTablesBuilding();

bool IsSevenPairs(const Counts& c);
bool IsStandardWin(const Counts& c);  // 3n+2 tiles forming n melds and a pair
// The concealed tiles (with the winning tile) complete the hand.
inline bool IsWinningHand(const Counts& c, int fixed_melds) {
  return IsStandardWin(c) || (fixed_melds == 0 && IsSevenPairs(c));
}

int StandardShanten(const Counts& c, int fixed_melds);

// Shanten of the hand with one more tile of each kind (99 where four are held)
// and with one tile of each kind fewer (99 where none is held): what a player
// weighs for draws and discards, at the price of a few single shanten calls.
using PerKind = std::array<int8_t, kKinds>;
void ShantenWithEachTile(const Counts& c, int fixed_melds, PerKind& out);
void ShantenWithoutEachTile(const Counts& c, int fixed_melds, PerKind& out);
int SevenPairsShanten(const Counts& c);
int Shanten(const Counts& c, int fixed_melds);

}  // namespace mjrules
