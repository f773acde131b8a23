#pragma once
// Order statistics of a benchmark's samples: on a shared machine a few preempted runs would
// swing a mean, so the benchmarks compare medians and tail percentiles.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace bench {

// The sample at rank p (0..1) of the sorted samples, by the index p * (n - 1) rounded down;
// 0 for no samples.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  const auto at = v.begin() + static_cast<std::ptrdiff_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), at, v.end());
  return *at;
}

inline double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

}  // namespace bench
