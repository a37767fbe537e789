#pragma once
// Hints for the player, computed from what the player can see (the own hand, every
// discard and every open meld) with the same hand evaluation the server plays by
// (rules/). No screen: HintView draws them.
//
// A kind's unseen count is 4 minus the tiles of it the player can see.
#include <cstdint>

#include "Classes/table/TableState.h"

struct TableHint {
  bool ready = false;  // the hand tables are built and the own hand is known
  // On the own turn (a hand of 3n+2 tiles): the discard that leaves the hand closest to
  // winning, with the most unseen tiles that win or bring it closer; kTileNone otherwise.
  std::uint8_t discard = kTileNone;
  int shanten = 99;   // after that discard, or of the waiting hand (0: one tile from winning)
  int improvers = 0;  // unseen tiles that then win or bring the hand closer
  // One tile from winning (after the marked discard, or while waiting): the winning
  // tiles in ascending order and how many of each remain unseen.
  int wait_count = 0;
  std::uint8_t waits[34] = {};
  std::uint8_t wait_left[34] = {};
};

// What the table shows the player in chair `me` (0..3); not ready for another chair.
TableHint ComputeTableHint(const TableData& d, int me);

// Whether taking the claim `action` (a chi bit, peng or kong on the discard) on `tile`
// brings the hand closer to winning than passing: -1 farther, 0 as close, 1 closer.
// A win is always closer. 0 when it cannot be told (tables not built, no such meld).
int ClaimHint(const TableData& d, int me, std::uint32_t action, std::uint8_t tile);
