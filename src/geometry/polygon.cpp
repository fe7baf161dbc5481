// The point-in-polygon test on ring lists.
//
// The test counts the edges that the ray from R = (xmin - 10, y) to the point P crosses.
// Edges are examined ring by ring, from the edge leaving the ring's second vertex to the
// edge from its closing vertex to its trailing vertex (the edge from its first vertex to
// its second). A vertex on the ray's line is counted by one rule: an edge that ends on the
// line remembers the y its start had (r), and the edge that then starts on the line, at or
// left of P, counts one crossing when it goes on to the other side of the line than r.
//
// Speed: a polygon of many vertices meets the line y = P.y in few edges. A filter looks at
// the vertices' y alone and skips every edge whose two ends lie clearly above, or clearly
// below, the line; the edges that remain are examined in full and in order. A skipped edge
// neither counts a crossing nor changes r (see band_for), so the result is that of
// examining every edge. The filter works on blocks of 64 edges with vector compares.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "files/exits.h"
#include "geometry/geometry.h"
#include "messages/config.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VQ2_X86_VECTORS 1
#endif

namespace vq2::geometry {

namespace {

// The ray starts this far left (in coordinate units) of the caller's smallest x.
constexpr double kRayLead = 10.0;

// ---- The state of one test ----

struct Ray {
  double x, y;  // the point P
  double rx;    // the abscissa of the ray's start R
  double r;     // the y of the start of the last edge that ended on the ray's line
  bool odd;     // the parity of the crossings counted so far
};

// Examines the edge from vertex j to vertex j + 1 (0-based indices).
inline void examine(Ray& ray, const double* px, const double* py, std::size_t j) {
  const double ya = py[j];
  const double yb = py[j + 1];
  if (ya == yb) return;  // horizontal: r keeps its value
  if (yb == ray.y) {     // ends on the ray's line: remember the side it came from
    ray.r = ya;
    return;
  }
  if (ya == ray.y && px[j] <= ray.x) {  // starts on the line, at or left of P
    if ((ray.r - ray.y) * (yb - ray.y) < 0.0) ray.odd = !ray.odd;
    return;
  }
  if (INTERSECT_LINE(ray.rx, ray.y, ray.x, ray.y, px[j], ya, px[j + 1], yb)) ray.odd = !ray.odd;
}

// ---- The filter ----

// A vertex with y > hi lies clearly above the ray's line, one with y < lo clearly below.
struct Band {
  double hi, lo;
};

// The smallest difference from the ray's line that the filter relies on.
constexpr double kBandGap = 0x1p-500;  // 2^-500

// Finds the band for the ray; false when the filter would not be exact for it.
//
// For an edge from A to B, INTERSECT_LINE(R, P, A, B) first takes the product of
//   c1 = dx (ya - y) - (y - y)(xa - rx)   and   c2 = dx (yb - y) - (y - y)(xb - x),
// with dx = x - rx, and counts nothing unless the product is 0 or less. With y finite,
// y - y is 0, so each term is dx times the end's difference from y (or NaN). With dx finite
// and |dx| >= 1, and both differences beyond the gap 2^-500 on one side, c1 and c2 have one
// sign and magnitudes of at least 2^-500: the product is positive (no underflow) or NaN,
// and the edge counts nothing. Such an edge neither ends nor starts on the line, so it
// leaves r alone as well. hi and lo are chosen so that y > hi implies that the computed
// difference y - ray.y exceeds the gap (and y < lo that it lies below minus the gap);
// the computed difference rises with y, so checking the next value beyond hi (lo) suffices.
bool band_for(const Ray& ray, Band& band) {
  const double dx = ray.x - ray.rx;
  if (!std::isfinite(ray.y) || !std::isfinite(dx) || !(std::fabs(dx) >= 1.0)) return false;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr int kTries = 64;
  double hi = ray.y + kBandGap;
  int tries = 0;
  while (!(std::nextafter(hi, kInf) - ray.y > kBandGap)) {
    if (++tries > kTries) return false;
    hi = std::nextafter(hi, kInf);
  }
  double lo = ray.y - kBandGap;
  tries = 0;
  while (!(std::nextafter(lo, -kInf) - ray.y < -kBandGap)) {
    if (++tries > kTries) return false;
    lo = std::nextafter(lo, -kInf);
  }
  band = {hi, lo};
  return true;
}

// The filter works on blocks of 64 edges (65 vertices) in two steps: a block whose vertices
// all lie clearly above the line, or all clearly below it, is skipped whole; in any other
// block each edge is tested by its two ends. A form of the filter gives both steps:
//
// next_block: from edge j on, while whole blocks remain (j + 63 <= last), the first block
// that is not skipped whole; returns its first edge, or the first edge after the whole
// blocks. A NaN vertex is either left out of a block's test or keeps the block from being
// skipped; both are exact, since an edge with a NaN end neither counts nor sets r.
//
// classify: sets bit t of above when p[t] > hi and of below when p[t] < lo, t = 0..63 (NaN
// sets neither).
struct FilterForm {
  std::size_t (*next_block)(const double* py, std::size_t j, std::size_t last, double hi,
                            double lo);
  void (*classify)(const double* p, double hi, double lo, uint64_t& above, uint64_t& below);
};

// The minimum (maximum) of the 65 vertices p[0..64], NaN left out; four running values
// keep the compares independent of each other.
double block_min(const double* p) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double m0 = kInf, m1 = kInf, m2 = kInf, m3 = kInf;
  for (int t = 0; t < 64; t += 4) {
    m0 = p[t] < m0 ? p[t] : m0;
    m1 = p[t + 1] < m1 ? p[t + 1] : m1;
    m2 = p[t + 2] < m2 ? p[t + 2] : m2;
    m3 = p[t + 3] < m3 ? p[t + 3] : m3;
  }
  m0 = p[64] < m0 ? p[64] : m0;
  return std::fmin(std::fmin(m0, m1), std::fmin(m2, m3));
}
double block_max(const double* p) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double m0 = -kInf, m1 = -kInf, m2 = -kInf, m3 = -kInf;
  for (int t = 0; t < 64; t += 4) {
    m0 = p[t] > m0 ? p[t] : m0;
    m1 = p[t + 1] > m1 ? p[t + 1] : m1;
    m2 = p[t + 2] > m2 ? p[t + 2] : m2;
    m3 = p[t + 3] > m3 ? p[t + 3] : m3;
  }
  m0 = p[64] > m0 ? p[64] : m0;
  return std::fmax(std::fmax(m0, m1), std::fmax(m2, m3));
}

std::size_t next_block_plain(const double* py, std::size_t j, std::size_t last, double hi,
                             double lo) {
  bool below_first = false;  // see the vector forms below
  for (; j + 63 <= last; j += 64) {
    const double* p = py + j;
    if (below_first ? block_max(p) < lo : block_min(p) > hi) continue;
    if (below_first ? block_min(p) > hi : block_max(p) < lo) {
      below_first = !below_first;
      continue;
    }
    return j;
  }
  return j;
}

void classify_plain(const double* p, double hi, double lo, uint64_t& above, uint64_t& below) {
  uint64_t a = 0, b = 0;
  for (int t = 0; t < 64; ++t) {
    a |= static_cast<uint64_t>(p[t] > hi) << t;
    b |= static_cast<uint64_t>(p[t] < lo) << t;
  }
  above = a;
  below = b;
}

constexpr FilterForm kPlain = {&next_block_plain, &classify_plain};

#if VQ2_X86_VECTORS
// The vector forms take each block's minimum (all above when it exceeds hi) or maximum (all
// below when it is under lo). A boundary stays on one side of the line for many blocks, so
// the test that held for the previous block is tried first and the other one only when it
// fails. min(v, m) and max(v, m) give m when v is NaN, and the running values start at +inf
// and -inf, so NaN vertices are left out and the running values are never NaN.

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 warns about the unset operand that its own 512-bit min and max helpers pass.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// True when all 65 vertices p[0..64] lie above hi (or below lo, for the maximum form).
__attribute__((target("avx2"))) inline bool all_above_avx2(const double* p, __m256d hi) {
  __m256d m0 = _mm256_set1_pd(std::numeric_limits<double>::infinity()), m1 = m0;
  for (int t = 0; t < 64; t += 8) {
    m0 = _mm256_min_pd(_mm256_loadu_pd(p + t), m0);
    m1 = _mm256_min_pd(_mm256_loadu_pd(p + t + 4), m1);
  }
  m0 = _mm256_min_pd(_mm256_min_pd(_mm256_loadu_pd(p + 61), m0), m1);  // vertices 61..64
  return _mm256_movemask_pd(_mm256_cmp_pd(m0, hi, _CMP_GT_OQ)) == 0xF;
}
__attribute__((target("avx2"))) inline bool all_below_avx2(const double* p, __m256d lo) {
  __m256d m0 = _mm256_set1_pd(-std::numeric_limits<double>::infinity()), m1 = m0;
  for (int t = 0; t < 64; t += 8) {
    m0 = _mm256_max_pd(_mm256_loadu_pd(p + t), m0);
    m1 = _mm256_max_pd(_mm256_loadu_pd(p + t + 4), m1);
  }
  m0 = _mm256_max_pd(_mm256_max_pd(_mm256_loadu_pd(p + 61), m0), m1);
  return _mm256_movemask_pd(_mm256_cmp_pd(m0, lo, _CMP_LT_OQ)) == 0xF;
}

__attribute__((target("avx2"))) std::size_t next_block_avx2(const double* py, std::size_t j,
                                                            std::size_t last, double hi,
                                                            double lo) {
  const __m256d h = _mm256_set1_pd(hi);
  const __m256d l = _mm256_set1_pd(lo);
  bool below_first = false;
  for (; j + 63 <= last; j += 64) {
    const double* p = py + j;
    if (below_first ? all_below_avx2(p, l) : all_above_avx2(p, h)) continue;
    if (below_first ? all_above_avx2(p, h) : all_below_avx2(p, l)) {
      below_first = !below_first;
      continue;
    }
    return j;
  }
  return j;
}

__attribute__((target("avx2"))) void classify_avx2(const double* p, double hi, double lo,
                                                   uint64_t& above, uint64_t& below) {
  const __m256d h = _mm256_set1_pd(hi);
  const __m256d l = _mm256_set1_pd(lo);
  uint64_t a = 0, b = 0;
  for (int t = 0; t < 64; t += 4) {
    const __m256d v = _mm256_loadu_pd(p + t);
    a |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, h, _CMP_GT_OQ))) << t;
    b |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, l, _CMP_LT_OQ))) << t;
  }
  above = a;
  below = b;
}

__attribute__((target("avx512f"))) inline bool all_above_avx512(const double* p, __m512d hi) {
  __m512d m0 = _mm512_set1_pd(std::numeric_limits<double>::infinity()), m1 = m0;
  for (int t = 0; t < 64; t += 16) {
    m0 = _mm512_min_pd(_mm512_loadu_pd(p + t), m0);
    m1 = _mm512_min_pd(_mm512_loadu_pd(p + t + 8), m1);
  }
  m0 = _mm512_min_pd(_mm512_min_pd(_mm512_loadu_pd(p + 57), m0), m1);  // vertices 57..64
  return _mm512_cmp_pd_mask(m0, hi, _CMP_GT_OQ) == 0xFF;
}
__attribute__((target("avx512f"))) inline bool all_below_avx512(const double* p, __m512d lo) {
  __m512d m0 = _mm512_set1_pd(-std::numeric_limits<double>::infinity()), m1 = m0;
  for (int t = 0; t < 64; t += 16) {
    m0 = _mm512_max_pd(_mm512_loadu_pd(p + t), m0);
    m1 = _mm512_max_pd(_mm512_loadu_pd(p + t + 8), m1);
  }
  m0 = _mm512_max_pd(_mm512_max_pd(_mm512_loadu_pd(p + 57), m0), m1);
  return _mm512_cmp_pd_mask(m0, lo, _CMP_LT_OQ) == 0xFF;
}

__attribute__((target("avx512f"))) std::size_t next_block_avx512(const double* py, std::size_t j,
                                                                 std::size_t last, double hi,
                                                                 double lo) {
  const __m512d h = _mm512_set1_pd(hi);
  const __m512d l = _mm512_set1_pd(lo);
  bool below_first = false;
  for (; j + 63 <= last; j += 64) {
    const double* p = py + j;
    if (below_first ? all_below_avx512(p, l) : all_above_avx512(p, h)) continue;
    if (below_first ? all_above_avx512(p, h) : all_below_avx512(p, l)) {
      below_first = !below_first;
      continue;
    }
    return j;
  }
  return j;
}

__attribute__((target("avx512f"))) void classify_avx512(const double* p, double hi, double lo,
                                                        uint64_t& above, uint64_t& below) {
  const __m512d h = _mm512_set1_pd(hi);
  const __m512d l = _mm512_set1_pd(lo);
  uint64_t a = 0, b = 0;
  for (int t = 0; t < 64; t += 8) {
    const __m512d v = _mm512_loadu_pd(p + t);
    a |= static_cast<uint64_t>(_mm512_cmp_pd_mask(v, h, _CMP_GT_OQ)) << t;
    b |= static_cast<uint64_t>(_mm512_cmp_pd_mask(v, l, _CMP_LT_OQ)) << t;
  }
  above = a;
  below = b;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

constexpr FilterForm kAvx2 = {&next_block_avx2, &classify_avx2};
constexpr FilterForm kAvx512 = {&next_block_avx512, &classify_avx512};
#endif

// The form of the filter for the scan: the widest vector form that the processor has,
// unless a narrower one is asked for.
const FilterForm& filter_form(EdgeScan scan) {
#if VQ2_X86_VECTORS
  static const bool has_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  static const bool has_avx512 = __builtin_cpu_supports("avx512f");
  switch (scan) {
    case EdgeScan::FilteredPortable:
      return kPlain;
    case EdgeScan::FilteredAvx2:
      return has_avx2 ? kAvx2 : kPlain;
    default:
      return has_avx512 ? kAvx512 : has_avx2 ? kAvx2 : kPlain;
  }
#else
  (void)scan;
  return kPlain;
#endif
}

// ---- Walking the edges of one ring ----

// Examines the edges first..last (0-based; the last one ends at vertex last + 1).
void scan_every(Ray& ray, const double* px, const double* py, std::size_t first, std::size_t last) {
  for (std::size_t j = first; j <= last; ++j) examine(ray, px, py, j);
}

// The same, skipping the edges whose ends both lie clearly above or clearly below the line.
void scan_filtered(Ray& ray, const double* px, const double* py, std::size_t first,
                   std::size_t last, const Band& band, const FilterForm& form) {
  std::size_t j = first;
  for (;; j += 64) {
    j = form.next_block(py, j, last, band.hi, band.lo);
    if (j + 63 > last) break;
    // The block of edges j..j+63 (vertices j..j+64) comes near the line: test its edges.
    uint64_t above, below;
    form.classify(py + j, band.hi, band.lo, above, below);
    const double next = py[j + 64];
    const uint64_t above_end = (above >> 1) | (static_cast<uint64_t>(next > band.hi) << 63);
    const uint64_t below_end = (below >> 1) | (static_cast<uint64_t>(next < band.lo) << 63);
    for (uint64_t near = ~((above & above_end) | (below & below_end)); near != 0; near &= near - 1)
      examine(ray, px, py, j + static_cast<std::size_t>(std::countr_zero(near)));
  }
  for (; j <= last; ++j) {
    const double ya = py[j];
    const double yb = py[j + 1];
    if ((ya > band.hi && yb > band.hi) || (ya < band.lo && yb < band.lo)) continue;
    examine(ray, px, py, j);
  }
}

// The remembered y with which a ring's walk starts (0-based indices: first is the ring's
// second vertex, last its closing vertex). When the second vertex lies on the ray's line,
// the edge into it is examined only at the end of the ring's walk, so the value it and the
// horizontal edges before it would leave is taken from the ring's own vertices: the nearest
// one before the second vertex that lies off the line. Otherwise an edge of the ring sets r
// before any edge of the ring reads it.
double ring_start_r(const double* py, std::size_t first, std::size_t last, double y) {
  if (py[first] == y) {
    for (std::size_t i = last; i > first; --i)
      if (py[i] != y) return py[i];
  }
  return y;  // reads as "no side": no crossing is counted with it
}

[[noreturn]] void parts_used_up(int tag) {
  files::should_not_be_here(
      "Invalid number of polygons in region sent to inside_polygon routine [" +
          std::to_string(tag) + "] - contact " + messages::supportAddress(),
      true);
}

}  // namespace

bool inside_ring_list(double x, double y, std::span<const double> px, std::span<const double> py,
                      double xmin, std::span<const int32_t> pend, int tag, EdgeScan scan) {
  // Indices below are the ring list's 1-based ones, in 64 bits so that no part end can
  // overflow them.
  const int64_t n = static_cast<int64_t>(std::min(px.size(), py.size()));
  const int64_t np = static_cast<int64_t>(pend.size());
  Ray ray{x, y, xmin - kRayLead, y, false};
  Band band{};
  const bool filtered = scan != EdgeScan::Every && band_for(ray, band);
  const FilterForm& form = filter_form(scan);

  int64_t j = 1;  // the vertex before the current ring's second vertex
  int64_t k = 1;  // the ring number
  while (j < n - 1) {
    if (k > np) parts_used_up(tag);  // an empty part-end list
    const int64_t first = j + 1;
    const int64_t end = pend[static_cast<std::size_t>(k - 1)];
    // The walk meets the part end only when it lies within first..n-1; otherwise the ring's
    // edges run on to the end of the vertex list.
    const bool closes = end >= first && end <= n - 1;
    const int64_t last = closes ? end : n - 1;
    const auto f = static_cast<std::size_t>(first - 1);
    const auto l = static_cast<std::size_t>(last - 1);
    ray.r = ring_start_r(py.data(), f, l, y);
    if (filtered) {
      scan_filtered(ray, px.data(), py.data(), f, l, band, form);
    } else {
      scan_every(ray, px.data(), py.data(), f, l);
    }
    if (!closes) break;
    j = last + 2;
    ++k;
    if (k > np && j < n - 1) parts_used_up(tag);
  }
  return ray.odd;
}

bool INSIDE_POLYGON(double x, double y, std::span<const double> px, std::span<const double> py,
                    double xmin, std::span<const int32_t> pend) {
  return inside_ring_list(x, y, px, py, xmin, pend, 1);
}

bool INSIDE_POLYGON_8(double x, double y, std::span<const double> px, std::span<const double> py,
                      double xmin, std::span<const int32_t> pend) {
  return inside_ring_list(x, y, px, py, xmin, pend, 2);
}

}  // namespace vq2::geometry
