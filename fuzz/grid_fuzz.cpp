// Fuzzes the polygon fill and the segment lists on small grids.
//
// Input: the grid (extents, cell sizes, offsets), the mode, the value, then rings of
// vertices, each coordinate either snapped to quarter cells around the grid or taken as the
// raw bits of a double (NaN, infinities, huge and tiny values included). The ring list is
// always well formed, except that a part end may be replaced by one that no edge reaches.
//
// The fill runs on arrays of exactly ldj x ldi elements (a write outside them is caught by
// AddressSanitizer) and must give the same window, count, marks and values as a literal
// transcription of its scan-line steps whenever the input is usable; otherwise it must leave
// every array untouched. The points are tested against the same polygon. Segments between
// consecutive vertices are listed with each variant, and gridline_5 and gridline_4 must list
// what walking every step lists.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "geometry/geometry.h"
#include "geometry/grid_common.h"
#include "geometry/grid_fill.h"
#include "geometry/grid_line.h"

namespace {

using namespace vq2::geometry;

using vq2::fuzz::check;
using vq2::fuzz::Input;

double cell_size(Input& in) {
  constexpr double sizes[] = {1.0, 0.5, 2.0, 0.3, 1.7, 0.25, 0.0, -1.0};
  const uint8_t b = in.byte();
  return b < 240 ? sizes[b % 8] : in.raw();
}

// Quarter cells from -2 to 2 beyond the grid's extent, or raw bits.
double coordinate(Input& in, double s, int32_t extent) {
  const uint8_t b = in.byte();
  if (b == 255) return in.raw();
  const double q = static_cast<double>(b % (4 * extent + 17)) / 4.0 - 2.0;
  return std::isfinite(s) && s > 0 ? q * s : q;
}

bool usable_cell(double v, double s) { return std::fabs(v / s) < 1e6; }

struct Poly {
  std::vector<double> x, y, z;
  std::vector<int32_t> pend;
};

// The fill's steps as written, with the window clamped to the arrays.
void reference_fill(std::vector<uint8_t>& mark, std::vector<uint8_t>& counts,
                    std::vector<int32_t>& it, std::vector<double>& rt, int32_t ldj, int32_t ldi,
                    double dx, double dy, int32_t jOffset, int32_t iOffset, bool clear, bool assign,
                    bool integer, bool constant, double value, bool add, bool second, const Poly& p,
                    int32_t w[5]) {
  const int n = static_cast<int>(p.x.size());
  double xmin = p.x[0], xmax = p.x[0], ymin = p.y[0], ymax = p.y[0];
  for (int k = 1; k < n; ++k) {
    xmin = std::min(xmin, p.x[k]);
    xmax = std::max(xmax, p.x[k]);
    ymin = std::min(ymin, p.y[k]);
    ymax = std::max(ymax, p.y[k]);
  }
  const int jlow = jOffset >= 1 ? jOffset : 1, ilow = iOffset >= 1 ? iOffset : 1;
  const int jmin = std::max(int(ymin / dy) + 1, jlow);
  const int jmax = std::min({int(ymax / dy) + 1, ldj - jOffset, ldj});
  const int imin = std::max(int(xmin / dx) + 1, ilow);
  const int imax = std::min({int(xmax / dx) + 1, ldi - iOffset, ldi});
  w[0] = jmin, w[1] = imin, w[2] = jmax, w[3] = imax, w[4] = 0;
  if (jmin > jmax || imin > imax) return;
  const auto at = [&](int j, int i) { return std::size_t(j - 1) + std::size_t(i - 1) * ldj; };
  for (int j = jmin; j <= jmax; ++j)
    for (int i = imin; i <= imax; ++i) {
      counts[at(j, i)] = 0;
      if (clear) mark[at(j, i)] = 0;
    }
  for (int a = 1, k = 1; a + 1 <= n - 1;) {
    const double x1 = p.x[a - 1], y1 = p.y[a - 1], x2 = p.x[a], y2 = p.y[a];
    const int r1 = std::clamp(int(y1 / dy) + 1, jmin, jmax + 1);
    const int r2 = std::clamp(int(y2 / dy) + 1, jmin, jmax + 1);
    for (int j = std::min(r1, r2); j < std::max(r1, r2); ++j) {
      double xc = x1;
      if (x1 != x2) {
        const double m = (y2 - y1) / (x2 - x1);
        xc = (m * x1 - y1 + j * dy) / m;
      }
      const int64_t col = grid::cell_of(xc / dx);
      if (col < imin)
        ++counts[at(j, imin)];
      else if (col <= imax)
        ++counts[at(j, int(col))];
    }
    if (k <= int(p.pend.size()) && a + 1 == p.pend[std::size_t(k - 1)]) {
      a += 3;
      ++k;
    } else {
      ++a;
    }
  }
  int32_t rounded = 0;
  const bool haveRounded = grid::rounded_value(value, rounded);
  for (int j = jmin; j <= jmax; ++j) {
    bool inside = false;
    for (int i = imin; i <= imax; ++i) {
      if (counts[at(j, i)] % 2 == 1) inside = !inside;
      if (!inside) continue;
      mark[at(j, i)] = 1;
      ++w[4];
      if (!assign) continue;
      if (integer) {
        if (haveRounded) it[at(j, i)] = add ? grid::add_saturated(it[at(j, i)], rounded) : rounded;
      } else if (constant) {
        rt[at(j, i)] = add ? rt[at(j, i)] + value : value;
      } else if (n == 5) {
        double zc = 0.0;
        const Corners tx(p.x.data(), 3), ty(p.y.data(), 3), tz(p.z.data(), 3);
        if (second)
          INTERPOLATE_TRIANGLE_NO_CHECKS_8(i * dx, j * dy, tx, ty, tz, zc);
        else
          INTERPOLATE_TRIANGLE_NO_CHECKS(i * dx, j * dy, tx, ty, tz, zc);
        rt[at(j, i)] = add ? rt[at(j, i)] + zc : zc;
      }
    }
  }
}

// Every step of the walk of gridline_5 (four false) or gridline_4, as written.
std::vector<int32_t> reference_walk(bool four, double x1, double y1, double x2, double y2,
                                    double dx, double dy) {
  std::vector<int32_t> cells;  // j, i pairs
  const auto cell = [](double q) { return grid::saturate32(grid::cell_of(q)); };
  const int32_t j1 = cell(y1 / dy), i1 = cell(x1 / dx), j2 = cell(y2 / dy), i2 = cell(x2 / dx);
  const double xlo = std::min(x1, x2) - dx, xhi = std::max(x1, x2) + dx;
  const double ylo = std::min(y1, y2) - dy, yhi = std::max(y1, y2) + dy;
  const int32_t n = std::max(std::abs(j2 - j1), std::abs(i2 - i1)) + 1;
  const bool steep = std::fabs(x2 - x1) < std::fabs(y2 - y1);
  double xi = 0, yi = 0;
  for (int32_t s = 1; s <= n; ++s) {
    const bool last = s == 1 || s == n;
    if (!steep) {
      const double xc = (i1 + (s - 1) * (i2 - i1 >= 0 ? 1 : -1) - 0.5) * dx;
      const double yh = ((s == 1 ? j1 : j2) - 0.5) * dy;
      if (INTERSECT_LINE_V2(x1, y1, x2, y2, xc, ylo, xc, yhi) == 3) {
        check(INTERSECTION_POINT(x1, y1, x2, y2, xc, ylo, xc, yhi, xi, yi));
        cells.insert(cells.end(), {cell(yi / dy), cell(xi / dx)});
      } else if (last && !four) {
        if (INTERSECT_LINE_V2(x1, y1, x2, y2, xc - dx / 2, yh, xc + dx / 2, yh) == 3)
          cells.insert(cells.end(), {cell(yh / dy), cell(xc / dx)});
      } else if (last && INTERSECT_LINE_V2(x1, y1, x2, y2, xlo, yh, xhi, yh) == 3) {
        check(INTERSECTION_POINT(x1, y1, x2, y2, xlo, yh, xhi, yh, xi, yi));
        cells.insert(cells.end(), {cell(yi / dy), cell(xi / dx)});
      }
    } else {
      const double yc = (j1 + (s - 1) * (j2 - j1 >= 0 ? 1 : -1) - 0.5) * dy;
      const double xh = ((s == 1 ? i1 : i2) - 0.5) * dx;
      if (INTERSECT_LINE_V2(x1, y1, x2, y2, xlo, yc, xhi, yc) == 3) {
        check(INTERSECTION_POINT(x1, y1, x2, y2, xlo, yc, xhi, yc, xi, yi));
        cells.insert(cells.end(), {cell(yi / dy), cell(xi / dx)});
      } else if (last && !four) {
        if (INTERSECT_LINE_V2(x1, y1, x2, y2, xh, yc - dy / 2, xh, yc + dy / 2) == 3)
          cells.insert(cells.end(), {cell(yc / dy), cell(xh / dx)});
      } else if (last && INTERSECT_LINE_V2(x1, y1, x2, y2, xh, ylo, xh, yhi) == 3) {
        check(INTERSECTION_POINT(x1, y1, x2, y2, xh, ylo, xh, yhi, xi, yi));
        cells.insert(cells.end(), {cell(yi / dy), cell(xi / dx)});
      }
    }
  }
  return cells;
}

// gridline_4 and gridline end the process when their touch or crossing test and the
// crossing point disagree, which underflow in the tests can bring about with raw values
// (gridline_5 cannot get there); they are given tame input only.
void segments(const Poly& p, double dx, double dy, bool tame) {
  constexpr int32_t kLimit = 4096;
  std::vector<int32_t> js(kLimit), is(kLimit);
  const bool sizesUsable = dx > 0 && dy > 0 && std::isfinite(dx) && std::isfinite(dy);
  for (std::size_t k = 1; k < p.x.size() && k < 12; ++k) {
    const double x1 = p.x[k - 1], y1 = p.y[k - 1], x2 = p.x[k], y2 = p.y[k];
    const bool finite =
        std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
    // Longer lists than the limit end the process; such segments are left out.
    if (sizesUsable && finite) {
      const int64_t dj = grid::cell_of(y2 / dy) - grid::cell_of(y1 / dy);
      const int64_t di = grid::cell_of(x2 / dx) - grid::cell_of(x1 / dx);
      if (std::max(std::llabs(dj), std::llabs(di)) + 1 > kLimit) continue;
    }
    const bool exact = sizesUsable && finite && usable_cell(x1, dx) && usable_cell(x2, dx) &&
                       usable_cell(y1, dy) && usable_cell(y2, dy);
    for (int variant = 0; variant < (tame ? 3 : 1); ++variant) {
      int32_t jFirst = -5, jLast = -5, iFirst = -5, iLast = -5, count = -5;
      if (variant == 2) {
        gridline(x1, y1, x2, y2, dx, dy, jFirst, jLast, iFirst, iLast, count, js.data(), is.data(),
                 kLimit);
      } else {
        (variant == 0 ? gridline_5 : gridline_4)(x1, y1, x2, y2, false, dx, dy, jFirst, jLast,
                                                 iFirst, iLast, count, js.data(), is.data(), kLimit,
                                                 0, 0);
      }
      check(count >= 0 && count <= kLimit);
      if (!exact) {
        if (!(sizesUsable && finite)) check(count == 0 && jFirst == -5 && iLast == -5);
        continue;
      }
      if (variant == 2 || SAME_POINT(x1, y1, x2, y2, 0.0001)) continue;
      const std::vector<int32_t> want = reference_walk(variant == 1, x1, y1, x2, y2, dx, dy);
      check(want.size() == 2 * std::size_t(count));
      for (int32_t c = 0; c < count; ++c)
        check(js[std::size_t(c)] == want[2 * std::size_t(c)] &&
              is[std::size_t(c)] == want[2 * std::size_t(c) + 1]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int32_t ldj = 1 + in.byte() % 20, ldi = 1 + in.byte() % 20;
  const double dx = cell_size(in), dy = cell_size(in);
  const int32_t jOffset = int32_t(in.byte() % 7) - 3, iOffset = int32_t(in.byte() % 7) - 3;
  const uint8_t modes = in.byte();
  const bool clear = modes & 1, assign = modes & 2, integer = modes & 4, constant = modes & 8,
             add = modes & 16, second = modes & 32;
  const uint8_t vb = in.byte();
  const double value = vb == 255 ? in.raw() : (static_cast<double>(vb) - 128.0) / 4.0;

  Poly p;
  const int rings = 1 + in.byte() % 3;
  for (int r = 0; r < rings && !in.done(); ++r) {
    const int nv = 3 + in.byte() % 8;
    const std::size_t first = p.x.size();
    for (int v = 0; v < nv; ++v) {
      p.x.push_back(coordinate(in, dx, ldi));
      p.y.push_back(coordinate(in, dy, ldj));
    }
    p.x.push_back(p.x[first]);
    p.y.push_back(p.y[first]);
    p.pend.push_back(int32_t(p.x.size()));
    p.x.push_back(p.x[first + 1]);
    p.y.push_back(p.y[first + 1]);
  }
  if (p.x.empty()) return 0;
  // A part end that no edge reaches: the walk then goes on through the following rings.
  const uint8_t corrupt = in.byte();
  if (corrupt >= 200) p.pend[corrupt % p.pend.size()] = corrupt % 2 ? -7 : int32_t(p.x.size()) + 5;
  for (std::size_t k = 0; k < p.x.size(); ++k) p.z.push_back(double(k % 7) - 2.0);
  const int32_t n = int32_t(p.x.size()), np = int32_t(p.pend.size());

  const std::size_t cells = std::size_t(ldj) * std::size_t(ldi);
  std::vector<uint8_t> mark(cells), counts(cells, 3);
  std::vector<int32_t> it(cells);
  std::vector<double> rt(cells);
  for (std::size_t k = 0; k < cells; ++k) {
    mark[k] = uint8_t(k % 3);
    it[k] = int32_t(k % 11) - 5;
    rt[k] = double(k % 13) / 4;
  }
  std::vector<uint8_t> mark0 = mark, counts0 = counts;
  std::vector<int32_t> it0 = it;
  std::vector<double> rt0 = rt;

  int32_t w[5] = {-9, -9, -9, -9, -9};
  (second ? grid_inside_polygon_2 : grid_inside_polygon)(
      mark.data(), counts.data(), it.data(), rt.data(), ldj, ldi, dx, dy, jOffset, iOffset, clear,
      assign, integer, constant, value, add, w[0], w[1], w[2], w[3], w[4], p.x.data(), p.y.data(),
      p.z.data(), n, p.pend.data(), np);
  check(w[4] >= 0);

  bool usable = dx > 0 && dy > 0 && std::isfinite(dx) && std::isfinite(dy);
  bool exact = usable && std::isfinite(value);
  for (int32_t k = 0; k < n; ++k) {
    usable = usable && std::isfinite(p.x[std::size_t(k)]) && std::isfinite(p.y[std::size_t(k)]);
    exact = exact && usable && usable_cell(p.x[std::size_t(k)], dx) &&
            usable_cell(p.y[std::size_t(k)], dy);
  }
  if (!usable) {
    check(w[4] == 0 && w[0] > w[2] && w[1] > w[3]);
    check(mark == mark0 && counts == counts0 && it == it0);
    check(std::memcmp(rt.data(), rt0.data(), cells * sizeof(double)) == 0);
  } else if (exact) {
    int32_t v[5];
    reference_fill(mark0, counts0, it0, rt0, ldj, ldi, dx, dy, jOffset, iOffset, clear, assign,
                   integer, constant, value, add, second, p, v);
    check(v[4] == w[4]);
    if (v[0] <= v[2] && v[1] <= v[3]) check(std::equal(v, v + 4, w));
    check(mark == mark0 && it == it0);
    check(std::memcmp(rt.data(), rt0.data(), cells * sizeof(double)) == 0);
  }

  // The vertices themselves as points.
  std::vector<int32_t> flags(std::size_t(n), 7);
  int32_t inside = -1;
  (second ? points_inside_polygon_2 : points_inside_polygon)(flags.data(), p.x.data(), p.y.data(),
                                                             n, inside, p.x.data(), p.y.data(), n,
                                                             p.pend.data(), np);
  int32_t flagged = 0;
  for (const int32_t f : flags) {
    check(f == 0 || f == 1);
    flagged += f;
  }
  check(flagged == inside);

  segments(p, dx, dy, in.tame());
  return 0;
}
