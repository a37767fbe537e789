/*
 * Turns a 64-bit seed into a full shuffled wall. SplitMix spreads the seed over the generator's
 * four state words, Below draws indexes from that generator, and Shuffle permutes the ordered
 * tiles with them before Load takes the result. Nothing but the seed enters, so equal seeds give
 * equal walls; CryptoSeed supplies a fresh one through libsodium.
 */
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
inline uint64_t Rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}
}  // namespace

Rng::Rng(uint64_t seed) {
  // SplitMix advances the seed by reference, so the four words differ and the state cannot be all
  // zero, which xoshiro would never leave.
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
  // For n = 10 the limit is 18446744073709551610, so only the top six values are drawn again.
  uint64_t x;
  do x = Next();
  while (x >= limit);
  return static_cast<uint32_t>(x % n);
}

uint64_t CryptoSeed() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  // Zero marks "not drawn yet", so the returned seed is never 0.
  uint64_t seed = 0;
  while (seed == 0) randombytes_buf(&seed, sizeof seed);
  return seed;
}

void Wall::Shuffle(uint64_t seed) {
  std::array<uint8_t, 136> tiles{};
  int n = 0;
  for (int k = 0; k < kKinds; ++k)
    for (int i = 0; i < 4; ++i) tiles[n++] = CodeOf(k);
  Rng rng(seed);
  // Index i may swap with itself; without that choice the permutations would not be equally
  // likely.
  for (int i = 135; i > 0; --i) {
    const int j = static_cast<int>(rng.Below(static_cast<uint32_t>(i + 1)));
    std::swap(tiles[i], tiles[j]);
  }
  Load(tiles);
}

}  // namespace mjserver::game
