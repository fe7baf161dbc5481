// Shared by the benchmarks: the best time of several runs of a piece of work.
#pragma once

#include <algorithm>
#include <chrono>

namespace vq2::bench {

// The shortest of runs timings of f, in milliseconds.
template <class F>
double best_ms(int runs, F&& f) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

}  // namespace vq2::bench
