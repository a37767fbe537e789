#pragma once
// The fair shuffle: a wall that neither the server nor any one player chooses alone, and
// how it is drawn, so that server and client (and a replay) compute the same tiles.
//
// The procedure, every step fixed:
//   commitment = BLAKE2b-256(server_seed)                       (sent before the deal)
//   key        = BLAKE2b-256(server_seed || v0 || v1 || v2 || v3) (v = each chair's value)
//   stream     = ChaCha20 (IETF, 96-bit zero nonce, block counter from 0) keyed by key; read
//                as little-endian 32-bit words, in order
//   Below(n)   = the next word x with x < 2^32 - (2^32 mod n) (others are skipped), x mod n
//   the 136 tiles start in kind order (4 of kind 0, 4 of kind 1, ... 4 of kind 33); then
//   for i = 135 down to 1: swap tile i with tile Below(i + 1)    (Fisher-Yates)
//   dice       = 1 + Below(6), 1 + Below(6)
//   break      = 2 * Below(68): the stack where drawing begins
//   places     = the shuffled tiles laid from the break on: place (break + i) mod 136
//                holds tile i
// The places are numbered as the wall message numbers them (stack k holds place 2k on top of
// 2k+1). The front draws from the break upwards; kong replacements come from the end, the
// stack before the break, top first. The deal gives each chair 13 tiles from the front, the
// banker first, then the banker a 14th.
#include <array>
#include <cstdint>
#include <vector>

#include "rules/Tiles.h"

namespace mjrules {

inline constexpr int kWallPlaces = kTilesInSet;
inline constexpr int kWallStacks = kWallPlaces / 2;
inline constexpr std::size_t kFairBytes = 32;
using FairBytes = std::array<uint8_t, kFairBytes>;
using FairValues = std::array<FairBytes, 4>;  // by chair

struct FairWall {
  std::array<uint8_t, kWallPlaces> order{};   // the shuffled tiles, in front-draw order
  std::array<uint8_t, kWallPlaces> places{};  // the tile at each place
  std::array<uint8_t, 2> dice{1, 1};
  int break_place = 0;  // even; the place the front draws first
};

// 32 bytes from the operating system's cryptographic generator.
FairBytes FairRandom();

FairBytes ShuffleCommitment(const FairBytes& server_seed);
bool CheckShuffleCommitment(const FairBytes& commitment, const FairBytes& server_seed);
FairBytes ShuffleKey(const FairBytes& server_seed, const FairValues& values);
FairWall BuildFairWall(const FairBytes& server_seed, const FairValues& values);
FairWall BuildFairWallFromKey(const FairBytes& key);

// The wall being drawn, exactly as the server draws it: the front from the break upwards,
// the end from the stack before it, top of a stack first (with a break at 0 the end steps
// 134 -> 135 -> 132 -> 133 -> 130 ...). Begin() and End() are the pair of the wall message;
// an empty wall is sent as end == (begin + 135) % 136.
class WallDraws {
 public:
  WallDraws() = default;
  // A full wall: `places` in place order, the front starting at `begin` (even).
  void Load(const std::array<uint8_t, kWallPlaces>& places, int begin = 0);
  int Remaining() const { return remaining_; }
  // The next tile from the front / the end, kNoTile when empty; `place` (if given) gets its
  // place.
  uint8_t DrawFront(int* place = nullptr);
  uint8_t DrawBack(int* place = nullptr);
  // Undoes the last DrawBack, putting `tile` in its place (the replacement not chosen).
  void PutBack(uint8_t tile);
  // Whether the last draw was a DrawBack that PutBack may undo.
  bool CanPutBack() const { return last_back_place_ >= 0; }
  // The n-th tile the front would draw next, and its place; false when fewer than n+1 left.
  bool PeekFront(int n, int* place, uint8_t* tile) const;
  uint8_t Begin() const;
  uint8_t End() const;
  const std::array<uint8_t, kWallPlaces>& Places() const { return tiles_; }
  bool Present(int place) const { return place >= 0 && place < kWallPlaces && present_[place]; }
  // Puts another tile at a place still present (tests that exchange hidden tiles).
  void SetTile(int place, uint8_t tile) {
    if (Present(place)) tiles_[place] = tile;
  }

 private:
  void Normalise();
  std::array<uint8_t, kWallPlaces> tiles_{};
  std::array<bool, kWallPlaces> present_{};
  int begin_ = 0;
  int end_ = 134;
  int remaining_ = 0;
  int last_back_place_ = -1;
  int last_back_end_ = -1;
  int last_back_begin_ = 0;
};

// The deal of a fair wall: each chair's tiles in the order dealt (the banker's 14th last)
// and the wall left to draw from, ready for the round's front and back draws.
struct FairDeal {
  std::array<std::vector<uint8_t>, 4> hands;
  WallDraws rest;
};
FairDeal DealFairWall(const FairWall& wall, int banker);
// The same deal from a wall already loaded (a rigged wall in tests).
FairDeal DealFrom(WallDraws wall, int banker);

}  // namespace mjrules
