// Shared by the benchmarks: the best time of several runs of a piece of work, and a report
// on standard output apart from the library's console lines.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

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

// A stream on the standard output that the program was given, for the report; standard
// output itself goes to /dev/null from then on, so that the library's console lines are not
// part of the measure or of the report. nullptr when that cannot be arranged.
inline FILE* report_on_stdout() {
  std::fflush(stdout);
  FILE* report = ::fdopen(::dup(STDOUT_FILENO), "w");
  const int null = ::open("/dev/null", O_WRONLY);
  if (report == nullptr || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) return nullptr;
  ::close(null);
  return report;
}

}  // namespace vq2::bench
