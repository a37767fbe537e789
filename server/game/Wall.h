#pragma once
// The wall: 136 places as the client numbers them (stack k holds place 2k on top
// of place 2k+1), drawn as rules/FairShuffle.h says.
#include <array>
#include <cstdint>

#include "rules/FairShuffle.h"

namespace mjserver::game {

// A small, seedable generator (xoshiro256**) so that a round replays from its seed.
class Rng {
 public:
  explicit Rng(uint64_t seed);
  uint64_t Next();
  uint32_t Below(uint32_t n);  // uniform in [0, n), n > 0

 private:
  uint64_t s_[4];
};

// A seed from the operating system's cryptographic generator.
uint64_t CryptoSeed();

// The round's wall; how it is drawn is shared with the client (rules/FairShuffle.h).
class Wall : public mjrules::WallDraws {
 public:
  // A full wall shuffled from the seed (Fisher-Yates over the 136 tiles), front at place 0.
  void Shuffle(uint64_t seed);
};

}  // namespace mjserver::game
