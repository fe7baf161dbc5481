// Helpers shared by the grid fill and the segment rasterisation: the cell index of the grid
// frame in 64-bit arithmetic, saturation into 32 bits, the rounded assignment value and the
// walk over the edges of a ring list.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace vq2::geometry::grid {

// Quotients beyond this magnitude give indices far outside any grid; they are clamped so
// that the index stays exact in 64 bits.
inline constexpr double kQuotientLimit = 4503599627370496.0;  // 2^52

// The cell index int(q) + 1 of the quotient q = c / s, int truncating toward zero. A
// quotient beyond +-2^52 is clamped to that bound; NaN gives the lowest index.
inline int64_t cell_of(double q) noexcept {
  if (!(q >= -kQuotientLimit)) return -static_cast<int64_t>(kQuotientLimit) + 1;
  if (q > kQuotientLimit) return static_cast<int64_t>(kQuotientLimit) + 1;
  return static_cast<int64_t>(q) + 1;
}

// Cell sizes that a grid can be walked with: both positive and finite. Any other size
// (zero, negative, infinite or NaN) leaves nothing to fill or list.
inline bool usable_cell_sizes(double dx, double dy) noexcept {
  return dx > 0.0 && dy > 0.0 && std::isfinite(dx) && std::isfinite(dy);
}

inline int32_t saturate32(int64_t v) noexcept {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

// The value rounded to the nearest integer, halves away from zero, saturated to 32 bits.
// False for NaN, which has no integer value.
inline bool rounded_value(double value, int32_t& rounded) noexcept {
  const double r = std::round(value);
  if (std::isnan(r)) return false;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  rounded = r <= lo ? std::numeric_limits<int32_t>::min()
                    : (r >= hi ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(r));
  return true;
}

// a + b saturated to the 32-bit range.
inline int32_t add_saturated(int32_t a, int32_t b) noexcept {
  return saturate32(static_cast<int64_t>(a) + b);
}

// Prints an empty line and "Invalid number of polygons in region sent to
// grid_inside_polygon routine [tag] - contact <support address>", then ends the process
// through the exit routine.
[[noreturn]] void invalid_polygons(int tag);

// Visits the edges of a ring list of n vertices with part ends pend(1..np), ring by ring:
// ring k joins its consecutive vertices from its first vertex to its closing vertex
// pend(k), and ring k + 1 begins at pend(k) + 2; the trailing copy of each ring's second
// vertex starts no edge. The walk ends once the next edge would end beyond vertex n - 1.
// visit(a, b) gets the 0-based array indices of the edge's two vertices. Part ends that are
// used up while vertices remain (a missing part list included) end the process through
// invalid_polygons(tag).
template <class Visit>
void walk_edges(int32_t n, const int32_t* pend, int32_t np, int tag, Visit&& visit) {
  const int64_t last = static_cast<int64_t>(n) - 1;  // the last vertex an edge may end at
  if (last >= 2 && (np < 1 || pend == nullptr)) invalid_polygons(tag);
  int64_t a = 1;  // 1-based start vertex of the next edge
  int64_t k = 1;  // ring number
  while (a + 1 <= last) {
    visit(a - 1, a);
    if (a + 1 == pend[k - 1]) {
      a += 3;
      ++k;
      if (k > np && a < n) invalid_polygons(tag);
    } else {
      ++a;
    }
  }
}

}  // namespace vq2::geometry::grid
