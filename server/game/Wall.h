#pragma once
// The wall: 136 places as the client numbers them (stack k holds place 2k on top
// of place 2k+1). Tiles are drawn from `begin` upwards and kong replacements
// come from the end, top of a stack first: with a full wall the end steps
// 134 -> 135 -> 132 -> 133 -> 130 ... Begin() and End() are the pair the client's
// wall message takes; an empty wall is sent as end == (begin + 135) % 136.
#include <array>
#include <cstdint>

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

class Wall {
 public:
  // A full wall shuffled from the seed (Fisher-Yates over the 136 tiles).
  void Shuffle(uint64_t seed);
  // A full wall in the given place order (fixed deals in tests).
  void Load(const std::array<uint8_t, 136>& places);
  int Remaining() const { return remaining_; }
  // Take the next tile from the begin side / from the end; 255 when empty.
  uint8_t DrawFront();
  uint8_t DrawBack();
  // Undo the last DrawBack, putting `tile` back in its place.
  void PutBack(uint8_t tile);
  // The n-th tile the begin side would draw next (for the birds), and its place;
  // false when fewer than n+1 tiles remain.
  bool PeekFront(int n, int* place, uint8_t* tile) const;
  uint8_t Begin() const;
  uint8_t End() const;
  const std::array<uint8_t, 136>& Places() const { return tiles_; }
  // Whether a place still holds its tile, and (tests that exchange hidden tiles)
  // another tile put there.
  bool Present(int place) const { return place >= 0 && place < 136 && present_[place]; }
  void SetTile(int place, uint8_t tile) {
    if (Present(place)) tiles_[place] = tile;
  }

 private:
  void Normalise();
  std::array<uint8_t, 136> tiles_{};
  std::array<bool, 136> present_{};
  int begin_ = 0;
  int end_ = 134;
  int remaining_ = 0;
  int last_back_place_ = -1;
  int last_back_end_ = -1;
  int last_back_begin_ = 0;
};

}  // namespace mjserver::game
