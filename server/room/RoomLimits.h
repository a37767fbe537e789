#pragma once
// Limits on what one user may make a room announce to everybody in it.
//
// A seat change or a room entry costs one record to every reader of the room,
// so a user who repeats them fast multiplies what he sends by the room's size.
// Each user gets a token bucket per kind: `burst` requests at once, then one
// more every `refill_ms`. Keyed by user id, so a new connection does not start
// afresh.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace mjserver {

struct RoomLimits {
  int seat_burst = 5;             // seat requests at once (sit, change, create); 0: no limit
  int64_t seat_refill_ms = 2000;  // ... and one more this often
  int entry_burst = 5;            // fresh entries into one room at once; 0: no limit
  int64_t entry_refill_ms = 10000;
};

// Token buckets by key. Times are milliseconds of a monotonic clock.
class KeyedBuckets {
 public:
  KeyedBuckets(int burst, int64_t refill_ms)
      : burst_(std::max(0, burst)), refill_ms_(std::max<int64_t>(1, refill_ms)) {}

  // True (and one token spent) when the key may act now.
  bool Take(uint64_t key, int64_t now_ms) {
    if (burst_ == 0) return true;
    const int64_t full = refill_ms_ * burst_;
    if (buckets_.size() > kPruneAt) Prune(now_ms);
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{full, now_ms});
    Bucket& b = it->second;
    if (!fresh) {
      // Time runs backwards only on a broken clock: count it as no time.
      b.level = std::min(full, b.level + std::max<int64_t>(0, now_ms - b.at_ms));
      b.at_ms = now_ms;
    }
    if (b.level < refill_ms_) return false;
    b.level -= refill_ms_;
    return true;
  }
  size_t Size() const { return buckets_.size(); }

 private:
  static constexpr size_t kPruneAt = 20000;
  struct Bucket {
    int64_t level;  // milliseconds of refill; a token costs refill_ms_
    int64_t at_ms;
  };
  // Forgets the keys whose bucket has filled up again: they lose nothing.
  void Prune(int64_t now_ms) {
    const int64_t full = refill_ms_ * burst_;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      if (it->second.level + (now_ms - it->second.at_ms) >= full)
        it = buckets_.erase(it);
      else
        ++it;
    }
  }

  int burst_;
  int64_t refill_ms_;
  std::unordered_map<uint64_t, Bucket> buckets_;
};

}  // namespace mjserver
