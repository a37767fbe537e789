/*
 * Counts answer times in fixed steps and reads percentiles back from the counts, exact to one
 * step.
 */
#include "server/net/ReplyTimes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mjserver {

void ReplyTimes::Add(int64_t ns) {
  // The wall clock may be set back between two stamps; a negative time would give a huge index.
  ns = std::max<int64_t>(ns, 0);
  ++count_;
  max_ns_ = std::max(max_ns_, ns);
  // 25000 ns falls in step 2, 20 to 30 us; 100 ms or more counts as beyond.
  const uint64_t step = static_cast<uint64_t>(ns / kStepNs);
  if (step < kSteps)
    ++steps_[step];
  else
    ++beyond_;
}

void ReplyTimes::Merge(const ReplyTimes& other) {
  for (size_t i = 0; i < kSteps; ++i) steps_[i] += other.steps_[i];
  beyond_ += other.beyond_;
  count_ += other.count_;
  max_ns_ = std::max(max_ns_, other.max_ns_);
}

double ReplyTimes::PercentileMs(double share) const {
  if (count_ == 0) return 0;
  // Rounded up: half of 5 answers is the 3rd.
  const uint64_t rank =
      std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(share * static_cast<double>(count_))));
  uint64_t seen = 0;
  for (size_t i = 0; i < kSteps; ++i) {
    seen += steps_[i];
    // The step's top, but never past the longest seen.
    if (seen >= rank) return std::min(static_cast<double>((i + 1) * kStepNs) / 1e6, MaxMs());
  }
  return MaxMs();
}

std::string ReplyTimes::Summary() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%llu p50 %.2f p99 %.2f max %.2f",
                static_cast<unsigned long long>(count_), PercentileMs(0.5), PercentileMs(0.99),
                MaxMs());
  return buf;
}

}  // namespace mjserver
