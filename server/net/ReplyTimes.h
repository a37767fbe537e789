#pragma once
// How long the server took to answer: from a packet reaching the host (the
// kernel's stamp) to the answer's last byte handed back to it. Kept as a
// histogram of 10 us steps up to 100 ms, so it costs the same however long the
// server runs.
#include <array>
#include <cstdint>
#include <string>

namespace mjserver {

class ReplyTimes {
 public:
  static constexpr int64_t kStepNs = 10'000;
  static constexpr size_t kSteps = 10'000;

  void Add(int64_t ns);
  void Merge(const ReplyTimes& other);
  uint64_t Count() const { return count_; }
  // The time below which that share of the answers came, in ms (0 with none);
  // past the histogram's end, the longest seen.
  double PercentileMs(double share) const;
  double MaxMs() const { return static_cast<double>(max_ns_) / 1e6; }
  // "N p50 P p99 Q max M" (ms), for the operator's channel.
  std::string Summary() const;

 private:
  std::array<uint32_t, kSteps> steps_{};
  uint64_t beyond_ = 0;
  uint64_t count_ = 0;
  int64_t max_ns_ = 0;
};

}  // namespace mjserver
