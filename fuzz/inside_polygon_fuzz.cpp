// Fuzzes the point-in-polygon test on arbitrary ring lists, part-end lists included.
//
// Input: byte 0: the number of part ends (low 4 bits), bit 4 picks INSIDE_POLYGON or
// INSIDE_POLYGON_8, bit 5 coordinates as raw 8-byte reals instead of small steps, bit 6 a
// vertex count of 0 or less passed through the exported entry point. Then the part ends
// (4 bytes each, any value), the point and xmin, and the vertices' x and y up to the end.
// Small-step coordinates (a signed byte / 2) put many vertices exactly on the ray's line.
// The arrays lie in heap blocks of exactly their sizes, so a read past them is caught by
// the sanitizers. Every form of the edge filter must give the result of examining every
// edge. Part-end lists that would be used up while edges remain end the run by design: the
// tests run with that end caught, every form must end exactly on the inputs that a plain walk
// over the ring list finds short, and only the others reach the exported entry points (which
// stop any exception).
#include <cstdint>
#include <memory>
#include <span>

#include "fuzz_support.h"
#include "geometry/geometry.h"
#include "velquin2.h"

namespace {

using namespace vq2::geometry;

using vq2::fuzz::check;

// A coordinate: a small step (a signed byte / 2) or a raw 8-byte real.
double coordinate(vq2::fuzz::Input& in, bool raw) {
  return raw ? in.take<double>() : static_cast<int8_t>(in.take<uint8_t>()) / 2.0;
}

// The ring-list walk: after each edge j the part end pend(k) = j moves on to ring k + 1
// two vertices further on. False when the part ends are used up while edges remain.
bool part_ends_suffice(int64_t n, std::span<const int32_t> pend) {
  const auto np = static_cast<int64_t>(pend.size());
  int64_t j = 1, k = 1;
  while (j < n - 1) {
    ++j;
    if (k > np) return false;
    if (pend[static_cast<std::size_t>(k - 1)] == j) {
      j += 2;
      ++k;
      if (k > np && j < n - 1) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  vq2::fuzz::Input in(data, size);
  const auto mode = in.take<uint8_t>();
  const std::size_t np = mode & 15u;
  const bool eight = (mode & 16u) != 0;
  const bool raw = (mode & 32u) != 0;
  const bool no_vertices = (mode & 64u) != 0;

  std::unique_ptr<int32_t[]> pend(new int32_t[np + 1]);
  for (std::size_t k = 0; k < np; ++k) pend[k] = in.take<int32_t>();
  const double x = coordinate(in, raw);
  const double y = coordinate(in, raw);
  const double xmin = coordinate(in, raw);

  const std::size_t pair = raw ? 16 : 2;
  const std::size_t n = in.left() / pair;
  if (n > 100000) return 0;
  std::unique_ptr<double[]> px(new double[n + (n == 0)]), py(new double[n + (n == 0)]);
  for (std::size_t i = 0; i < n; ++i) {
    px[i] = coordinate(in, raw);
    py[i] = coordinate(in, raw);
  }
  const std::span<const double> xs(px.get(), n), ys(py.get(), n);
  const std::span<const int32_t> ends(pend.get(), np);

  // A vertex count of 0 or less through the exported entry point examines nothing.
  if (no_vertices) {
    const int32_t count = -static_cast<int32_t>(n), parts = static_cast<int32_t>(np);
    check(::INSIDE_POLYGON_8(&x, &y, px.get(), py.get(), &count, &xmin, pend.get(), &parts) == 0);
    return 0;
  }
  bool every = false;
  const bool ended = vq2::fuzz::ends_run(
      [&] { every = inside_ring_list(x, y, xs, ys, xmin, ends, 1, EdgeScan::Every); });
  check(ended == !part_ends_suffice(static_cast<int64_t>(n), ends));
  for (EdgeScan form : {EdgeScan::FilteredPortable, EdgeScan::FilteredAvx2}) {
    bool inside = false;
    check(vq2::fuzz::ends_run(
              [&] { inside = inside_ring_list(x, y, xs, ys, xmin, ends, 1, form); }) == ended);
    check(ended || inside == every);
  }
  if (ended) return 0;

  const int32_t count = static_cast<int32_t>(n), parts = static_cast<int32_t>(np);
  const int32_t exported =
      eight ? ::INSIDE_POLYGON_8(&x, &y, px.get(), py.get(), &count, &xmin, pend.get(), &parts)
            : ::INSIDE_POLYGON(&x, &y, px.get(), py.get(), &count, &xmin, pend.get(), &parts);
  check(exported == 0 || exported == -1);
  check((exported == -1) == every);
  return 0;
}
