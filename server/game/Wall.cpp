#include "server/game/Wall.h"

#include <sodium.h>

#include "server/game/Rules.h"

namespace mjserver::game {
namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
inline uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

Rng::Rng(uint64_t seed) {
  for (auto& s : s_) s = SplitMix(seed);
}

uint64_t Rng::Next() {
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

uint32_t Rng::Below(uint32_t n) {
  // Rejection keeps it unbiased.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  uint64_t x;
  do x = Next();
  while (x >= limit);
  return static_cast<uint32_t>(x % n);
}

uint64_t CryptoSeed() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  uint64_t seed = 0;
  while (seed == 0) randombytes_buf(&seed, sizeof seed);
  return seed;
}

void Wall::Shuffle(uint64_t seed) {
  int n = 0;
  for (int k = 0; k < kKinds; ++k)
    for (int i = 0; i < 4; ++i) tiles_[n++] = CodeOf(k);
  Rng rng(seed);
  for (int i = 135; i > 0; --i) {
    const int j = static_cast<int>(rng.Below(static_cast<uint32_t>(i + 1)));
    std::swap(tiles_[i], tiles_[j]);
  }
  Load(tiles_);
}

void Wall::Load(const std::array<uint8_t, 136>& places) {
  tiles_ = places;
  present_.fill(true);
  begin_ = 0;
  end_ = 134;
  remaining_ = 136;
  last_back_place_ = -1;
}

uint8_t Wall::DrawFront() {
  if (remaining_ == 0) return kNoTile;
  while (!present_[begin_]) begin_ = (begin_ + 1) % 136;
  const uint8_t t = tiles_[begin_];
  present_[begin_] = false;
  begin_ = (begin_ + 1) % 136;
  --remaining_;
  last_back_place_ = -1;
  Normalise();
  return t;
}

uint8_t Wall::DrawBack() {
  if (remaining_ == 0) return kNoTile;
  const int place = end_;
  const uint8_t t = tiles_[place];
  present_[place] = false;
  --remaining_;
  last_back_place_ = place;
  last_back_end_ = end_;
  last_back_begin_ = begin_;
  end_ = (place % 2 == 0) ? place + 1 : (place + 136 - 3) % 136;
  Normalise();
  return t;
}

void Wall::PutBack(uint8_t tile) {
  if (last_back_place_ < 0) return;
  tiles_[last_back_place_] = tile;
  present_[last_back_place_] = true;
  end_ = last_back_end_;
  begin_ = last_back_begin_;
  ++remaining_;
  last_back_place_ = -1;
}

void Wall::Normalise() {
  if (remaining_ == 0) return;
  // The begin side took the top of the last stack: only its bottom is left.
  if (end_ % 2 == 0 && !present_[end_]) end_ = end_ + 1;
  // The end side took the top of a stack the begin side has reached.
  while (!present_[begin_]) begin_ = (begin_ + 1) % 136;
}

bool Wall::PeekFront(int n, int* place, uint8_t* tile) const {
  if (n < 0 || n >= remaining_) return false;
  int p = begin_;
  for (int seen = 0;; p = (p + 1) % 136) {
    if (!present_[p]) continue;
    if (seen++ == n) break;
  }
  *place = p;
  *tile = tiles_[p];
  return true;
}

uint8_t Wall::Begin() const { return static_cast<uint8_t>(begin_); }

uint8_t Wall::End() const {
  if (remaining_ == 0) return static_cast<uint8_t>((begin_ + 135) % 136);
  return static_cast<uint8_t>(end_);
}

}  // namespace mjserver::game
