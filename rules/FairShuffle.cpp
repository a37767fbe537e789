/*
 * Derives a repeatable wall from a key and then deals it out. ShuffleKey feeds
 * BuildFairWallFromKey, which takes the swaps, the dice and the break from a single Stream in that
 * order; WallDraws then moves a front and a back cursor round the ring of places, and DealFrom
 * uses only the front. Reading the stream in another order would give a different wall for the
 * same key.
 */
#include "rules/FairShuffle.h"

#include <sodium.h>

#include <cstring>

namespace mjrules {
namespace {

bool SodiumReady() {
  // sodium_init returns 1 when the library was already set up, so both 0 and 1 count as success.
  // The static runs it once, even with several threads.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The keyed stream, one 64-byte ChaCha20 block at a time.
class Stream {
 public:
  explicit Stream(const FairBytes& key) : key_(key) {}

  uint32_t Word() {
    if (at_ == sizeof block_) Refill();
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(block_[at_ + i]) << (8 * i);
    at_ += 4;
    return w;
  }
  // Uniform in [0, n) for 0 < n: words at or above the largest multiple of n are skipped.
  uint32_t Below(uint32_t n) {
    // For n = 6, 2^32 mod 6 is 4, so the limit is 4294967292 and the top four words are drawn
    // again; a plain x % n would favour small results. For a power of two the limit is 2^32
    // itself, hence 64 bits.
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % n);
    uint32_t x;
    do x = Word();
    while (x >= limit);
    return x % n;
  }

 private:
  void Refill() {
    static const unsigned char nonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
    // XOR over zeros leaves the bare key stream; without the clearing, the previous block would be
    // mixed into the next.
    std::memset(block_, 0, sizeof block_);
    crypto_stream_chacha20_ietf_xor_ic(block_, block_, sizeof block_, nonce, counter_++,
                                       key_.data());
    at_ = 0;
  }
  FairBytes key_;
  unsigned char block_[64] = {};
  // Starts at the end of the block, so the first Word calls Refill.
  std::size_t at_ = sizeof block_;
  uint32_t counter_ = 0;
};

}  // namespace

FairBytes FairRandom() {
  SodiumReady();
  FairBytes b;
  randombytes_buf(b.data(), b.size());
  return b;
}

FairBytes ShuffleCommitment(const FairBytes& server_seed) {
  SodiumReady();
  FairBytes h;
  crypto_generichash(h.data(), h.size(), server_seed.data(), server_seed.size(), nullptr, 0);
  return h;
}

bool CheckShuffleCommitment(const FairBytes& commitment, const FairBytes& server_seed) {
  const FairBytes h = ShuffleCommitment(server_seed);
  return sodium_memcmp(h.data(), commitment.data(), h.size()) == 0;
}

FairBytes ShuffleKey(const FairBytes& server_seed, const FairValues& values) {
  SodiumReady();
  crypto_generichash_state st;
  crypto_generichash_init(&st, nullptr, 0, kFairBytes);
  crypto_generichash_update(&st, server_seed.data(), server_seed.size());
  // Chair order matters, and as each value has a fixed 32 bytes the joined input can be split in
  // one way only.
  for (const FairBytes& v : values) crypto_generichash_update(&st, v.data(), v.size());
  FairBytes key;
  crypto_generichash_final(&st, key.data(), key.size());
  return key;
}

FairWall BuildFairWallFromKey(const FairBytes& key) {
  SodiumReady();
  FairWall w;
  int n = 0;
  for (int k = 0; k < kKinds; ++k)
    for (int i = 0; i < 4; ++i) w.order[n++] = CodeOf(k);
  Stream s(key);
  // j may equal i, which leaves the tile where it is; without that choice some orders could never
  // come up.
  for (int i = kWallPlaces - 1; i > 0; --i) {
    const int j = static_cast<int>(s.Below(static_cast<uint32_t>(i + 1)));
    std::swap(w.order[i], w.order[j]);
  }
  w.dice[0] = static_cast<uint8_t>(1 + s.Below(6));
  w.dice[1] = static_cast<uint8_t>(1 + s.Below(6));
  // The break has its own draw and does not depend on the dice. It is an even place from 0 to 134,
  // the top of a stack.
  w.break_place = 2 * static_cast<int>(s.Below(kWallStacks));
  // Wraps round the ring: with a break at 134, order[0] goes to 134, order[1] to 135 and order[2]
  // to 0.
  for (int i = 0; i < kWallPlaces; ++i) w.places[(w.break_place + i) % kWallPlaces] = w.order[i];
  return w;
}

FairWall BuildFairWall(const FairBytes& server_seed, const FairValues& values) {
  return BuildFairWallFromKey(ShuffleKey(server_seed, values));
}

// ---------------------------------------------------------------- drawing

void WallDraws::Load(const std::array<uint8_t, kWallPlaces>& places, int begin) {
  tiles_ = places;
  present_.fill(true);
  // Brings a begin of any sign into range, then down to the top of its stack: -1 becomes 135, then
  // 134.
  begin_ = ((begin % kWallPlaces) + kWallPlaces) % kWallPlaces & ~1;
  end_ = (begin_ + kWallPlaces - 2) % kWallPlaces;
  remaining_ = kWallPlaces;
  last_back_place_ = -1;
}

uint8_t WallDraws::DrawFront(int* place) {
  if (remaining_ == 0) return kNoTile;
  while (!present_[begin_]) begin_ = (begin_ + 1) % kWallPlaces;
  if (place) *place = begin_;
  const uint8_t t = tiles_[begin_];
  present_[begin_] = false;
  begin_ = (begin_ + 1) % kWallPlaces;
  --remaining_;
  // A front draw ends the chance to undo, since the saved begin_ would be out of date.
  last_back_place_ = -1;
  Normalise();
  return t;
}

uint8_t WallDraws::DrawBack(int* place) {
  if (remaining_ == 0) return kNoTile;
  const int p = end_;
  if (place) *place = p;
  const uint8_t t = tiles_[p];
  present_[p] = false;
  --remaining_;
  last_back_place_ = p;
  // Both cursors are saved before they move, because Normalise may also advance begin_.
  last_back_end_ = end_;
  last_back_begin_ = begin_;
  // From a top go to the bottom below it, from a bottom to the top of the stack before: 135 gives
  // 132, and 1 wraps to 134.
  end_ = (p % 2 == 0) ? p + 1 : (p + kWallPlaces - 3) % kWallPlaces;
  Normalise();
  return t;
}

void WallDraws::PutBack(uint8_t tile) {
  if (last_back_place_ < 0) return;
  tiles_[last_back_place_] = tile;
  present_[last_back_place_] = true;
  end_ = last_back_end_;
  begin_ = last_back_begin_;
  ++remaining_;
  last_back_place_ = -1;
}

void WallDraws::Normalise() {
  // With no tile present the loop below would never end.
  if (remaining_ == 0) return;
  // The front took the top of the last stack: only its bottom is left.
  if (end_ % 2 == 0 && !present_[end_]) end_ = end_ + 1;
  // The end took the top of a stack the front has reached.
  while (!present_[begin_]) begin_ = (begin_ + 1) % kWallPlaces;
}

bool WallDraws::PeekFront(int n, int* place, uint8_t* tile) const {
  // This bound also guarantees that the scan finds its tile and stops.
  if (n < 0 || n >= remaining_) return false;
  int p = begin_;
  for (int seen = 0;; p = (p + 1) % kWallPlaces) {
    if (!present_[p]) continue;
    if (seen++ == n) break;
  }
  *place = p;
  *tile = tiles_[p];
  return true;
}

uint8_t WallDraws::Begin() const {
  return static_cast<uint8_t>(begin_);
}

uint8_t WallDraws::End() const {
  if (remaining_ == 0) return static_cast<uint8_t>((begin_ + kWallPlaces - 1) % kWallPlaces);
  return static_cast<uint8_t>(end_);
}

// ---------------------------------------------------------------- the deal

FairDeal DealFrom(WallDraws wall, int banker) {
  FairDeal d;
  banker &= 3;
  for (int i = 0; i < 4; ++i) {
    auto& hand = d.hands[(banker + i) & 3];
    // Thirteen in one run for each chair, not in rounds. With the 14th, 53 tiles leave the front,
    // so a full wall keeps 83.
    for (int n = 0; n < 13; ++n) hand.push_back(wall.DrawFront());
  }
  d.hands[banker].push_back(wall.DrawFront());
  d.rest = wall;
  return d;
}

FairDeal DealFairWall(const FairWall& wall, int banker) {
  WallDraws w;
  w.Load(wall.places, wall.break_place);
  return DealFrom(w, banker);
}

}  // namespace mjrules
