// Segment-to-cell rasterisation.
//
// The walk steps through the columns (rows when steep) from the start cell towards the end
// cell and lists the cell where the segment crosses each column's centre line. When the
// cell sizes differ much, most steps of a long walk lie beyond the segment's end; the
// steps whose centre line can cross within the segment are found by bisection instead
// (the crossing's position along the segment is monotone in the step), so a walk costs its
// crossings, not its steps, and lists exactly the same cells.
#include "geometry/grid_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/exits.h"
#include "geometry/grid_common.h"
#include "geometry/primitives.h"
#include "messages/config.h"
#include "platform/console.h"
#include "platform/fields.h"

namespace vq2::geometry {

namespace {

using grid::cell_of;

// Tolerance below which the two points are one.
constexpr double kSamePoint = 0.0001;

// Walks of at most this many steps are walked step by step.
constexpr int64_t kShortWalk = 64;

[[noreturn]] void limit_exceeded(int32_t limit) {
  platform::console::write("SORRY - Exceeded limit of" + platform::format_i(limit, 9) +
                           " HX cells per HX polyline segment.  Contact " +
                           messages::supportAddress() + ".");
  files::EXITS();
}

[[noreturn]] void no_crossing_point(std::string_view prefix, std::string_view routine,
                                    std::string_view which) {
  platform::console::write(std::string(prefix) + " - " + std::string(routine) +
                           " - intersection point" + std::string(which) + " - contact " +
                           messages::supportAddress());
  files::EXITS();
}

// The caller's two cell lists, filled in walk order up to the limit.
class CellList {
 public:
  CellList(int32_t* js, int32_t* is, int32_t limit) : js_(js), is_(is), limit_(limit) {}

  void append(int64_t j, int64_t i) {
    if (count_ >= limit_) limit_exceeded(limit_);
    js_[count_] = grid::saturate32(j);
    is_[count_] = grid::saturate32(i);
    ++count_;
  }
  int32_t count() const { return count_; }
  int32_t j(int32_t k) const { return js_[k]; }
  int32_t i(int32_t k) const { return is_[k]; }

 private:
  int32_t* js_;
  int32_t* is_;
  int32_t limit_;
  int32_t count_ = 0;
};

// The segment, its cell sizes and its search box (its bounding box widened by one cell).
struct Segment {
  double x1, y1, x2, y2, dx, dy;
  double xlo, xhi, ylo, yhi;
  int64_t j1, i1, j2, i2;  // start and end cell
};

// Fills the segment record; false when the input cannot be walked: cell sizes that are not
// positive, coordinates that are not finite, or cells whose indices do not fit the 32-bit
// lists. (Test lines that overflow are harmless: they find no crossing.)
bool make_segment(double x1, double y1, double x2, double y2, double dx, double dy, Segment& g) {
  if (!grid::usable_cell_sizes(dx, dy)) return false;
  if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)))
    return false;
  g = Segment{x1,
              y1,
              x2,
              y2,
              dx,
              dy,
              std::min(x1, x2) - dx,
              std::max(x1, x2) + dx,
              std::min(y1, y2) - dy,
              std::max(y1, y2) + dy,
              cell_of(y1 / dy),
              cell_of(x1 / dx),
              cell_of(y2 / dy),
              cell_of(x2 / dx)};
  constexpr int64_t kMax = int64_t{1} << 31;
  for (const int64_t k : {g.j1, g.i1, g.j2, g.i2})
    if (k <= -kMax || k >= kMax) return false;
  return true;
}

// The position along the segment of its crossing with the line through (x3, y3), (x4, y4),
// computed exactly as INTERSECT_LINE_V2 computes it; false when that routine finds the
// lines parallel. Serves only to bound the steps of a walk.
inline bool crossing_position(const Segment& g, double x3, double y3, double x4, double y4,
                              double& ua) {
  const double d = (y4 - y3) * (g.x2 - g.x1) - (x4 - x3) * (g.y2 - g.y1);
  if (d == 0.0) return false;
  const double na = (x4 - x3) * (g.y1 - y3) - (y4 - y3) * (g.x1 - x3);
  ua = na / d;
  return true;
}

// First s in [lo, hi] with pred(s) true for a predicate that is false then true; hi + 1
// when there is none.
template <class Pred>
int64_t first_true(int64_t lo, int64_t hi, Pred&& pred) {
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (pred(mid))
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return lo;
}

// The steps 1..n of a walk whose main centre line can cross within the segment: the
// crossing must lie after the segment's start and up to its end (0 < ua <= 1). Step s
// tests the centre line of index first + (s - 1) dir, given by line(s, x3, y3, x4, y4).
//
// The line's position is monotone in the step and smallest in magnitude at index 1, so the
// steps whose line is finite form one run around that index; an infinite line finds no
// crossing (its denominator is NaN). Over that run the denominator is one finite value and
// ua a monotone function of the position, so the steps with 0 < ua <= 1 form one run
// [lo, hi] too; lo > hi when there are none.
template <class Line>
void crossing_steps(const Segment& g, int64_t n, int64_t first, int64_t dir, Line&& line,
                    int64_t& lo, int64_t& hi) {
  lo = 1;
  hi = 0;
  const auto finite = [&](int64_t s) {
    double x3, y3, x4, y4;
    line(s, x3, y3, x4, y4);
    return std::isfinite(x3) && std::isfinite(y3) && std::isfinite(x4) && std::isfinite(y4);
  };
  const int64_t s0 = std::clamp((1 - first) * dir + 1, int64_t{1}, n);
  if (!finite(s0)) return;
  const int64_t f1 = first_true(1, s0, finite);
  const int64_t f2 = first_true(s0, n, [&](int64_t s) { return !finite(s); }) - 1;

  // Parallel for one step means parallel for all; an infinite denominator puts every
  // crossing at 0 or NaN, never within (0, 1].
  {
    double x3, y3, x4, y4;
    line(f1, x3, y3, x4, y4);
    const double d = (y4 - y3) * (g.x2 - g.x1) - (x4 - x3) * (g.y2 - g.y1);
    if (d == 0.0 || !std::isfinite(d)) return;
  }
  const auto pos = [&](int64_t s) {
    double x3, y3, x4, y4, u = 0.0;
    line(s, x3, y3, x4, y4);
    crossing_position(g, x3, y3, x4, y4, u);
    return u;
  };
  if (pos(f1) <= pos(f2)) {
    lo = first_true(f1, f2, [&](int64_t s) { return pos(s) > 0.0; });
    hi = first_true(f1, f2, [&](int64_t s) { return !(pos(s) <= 1.0); }) - 1;
  } else {
    lo = first_true(f1, f2, [&](int64_t s) { return pos(s) <= 1.0; });
    hi = first_true(f1, f2, [&](int64_t s) { return !(pos(s) > 0.0); }) - 1;
  }
}

// Runs the steps of a walk of n steps: end(s) for the first and the last step, main(s) for
// the steps between whose centre line can cross within the segment.
template <class Line, class Main, class End>
void run_steps(const Segment& g, int64_t n, int64_t first, int64_t dir, Line&& line, Main&& main,
               End&& end) {
  if (n <= kShortWalk) {
    for (int64_t s = 1; s <= n; ++s) {
      if (s == 1 || s == n)
        end(s);
      else
        main(s);
    }
    return;
  }
  int64_t lo = 1, hi = 0;
  crossing_steps(g, n, first, dir, line, lo, hi);
  end(1);
  for (int64_t s = std::max<int64_t>(lo, 2); s <= std::min(hi, n - 1); ++s) main(s);
  end(n);
}

enum class Variant { Five, Four };

// The walk of gridline_5 and gridline_4 (steps 4 to 7), after the same-point test.
void walk(const Segment& g, Variant variant, CellList& out) {
  const std::string_view routine = variant == Variant::Five ? "gridline_5" : "gridline";
  constexpr std::string_view prefix = "Should not be here";
  const int64_t n = std::max(std::llabs(g.j2 - g.j1), std::llabs(g.i2 - g.i1)) + 1;
  const bool steep = std::fabs(g.x2 - g.x1) < std::fabs(g.y2 - g.y1);
  double xi = 0.0, yi = 0.0;

  if (!steep) {
    const int64_t dir = g.i2 - g.i1 >= 0 ? 1 : -1;
    const auto centre = [&](int64_t s) {
      return (static_cast<double>(g.i1 + (s - 1) * dir) - 0.5) * g.dx;
    };
    const auto line = [&](int64_t s, double& x3, double& y3, double& x4, double& y4) {
      x3 = x4 = centre(s);
      y3 = g.ylo;
      y4 = g.yhi;
    };
    const auto main = [&](int64_t s) {
      const double xc = centre(s);
      if (INTERSECT_LINE_V2(g.x1, g.y1, g.x2, g.y2, xc, g.ylo, xc, g.yhi) != kCrossingBoth)
        return false;
      if (!INTERSECTION_POINT(g.x1, g.y1, g.x2, g.y2, xc, g.ylo, xc, g.yhi, xi, yi))
        no_crossing_point(prefix, routine, " 3");
      out.append(cell_of(yi / g.dy), cell_of(xi / g.dx));
      return true;
    };
    const auto end = [&](int64_t s) {
      if (main(s)) return;
      const double xc = centre(s);
      const double yh = (static_cast<double>(s == 1 ? g.j1 : g.j2) - 0.5) * g.dy;
      if (variant == Variant::Five) {
        if (INTERSECT_LINE_V2(g.x1, g.y1, g.x2, g.y2, xc - g.dx / 2, yh, xc + g.dx / 2, yh) ==
            kCrossingBoth)
          out.append(cell_of(yh / g.dy), cell_of(xc / g.dx));
      } else if (INTERSECT_LINE_V2(g.x1, g.y1, g.x2, g.y2, g.xlo, yh, g.xhi, yh) == kCrossingBoth) {
        if (!INTERSECTION_POINT(g.x1, g.y1, g.x2, g.y2, g.xlo, yh, g.xhi, yh, xi, yi))
          no_crossing_point(prefix, routine, " 4");
        out.append(cell_of(yi / g.dy), cell_of(xi / g.dx));
      }
    };
    run_steps(g, n, g.i1, dir, line, main, end);
  } else {
    const int64_t dir = g.j2 - g.j1 >= 0 ? 1 : -1;
    const auto centre = [&](int64_t s) {
      return (static_cast<double>(g.j1 + (s - 1) * dir) - 0.5) * g.dy;
    };
    const auto line = [&](int64_t s, double& x3, double& y3, double& x4, double& y4) {
      x3 = g.xlo;
      x4 = g.xhi;
      y3 = y4 = centre(s);
    };
    const auto main = [&](int64_t s) {
      const double yc = centre(s);
      if (INTERSECT_LINE_V2(g.x1, g.y1, g.x2, g.y2, g.xlo, yc, g.xhi, yc) != kCrossingBoth)
        return false;
      if (!INTERSECTION_POINT(g.x1, g.y1, g.x2, g.y2, g.xlo, yc, g.xhi, yc, xi, yi))
        no_crossing_point(prefix, routine, " 1");
      out.append(cell_of(yi / g.dy), cell_of(xi / g.dx));
      return true;
    };
    const auto end = [&](int64_t s) {
      if (main(s)) return;
      const double yc = centre(s);
      const double xh = (static_cast<double>(s == 1 ? g.i1 : g.i2) - 0.5) * g.dx;
      if (variant == Variant::Five) {
        if (INTERSECT_LINE_V2(g.x1, g.y1, g.x2, g.y2, xh, yc - g.dy / 2, xh, yc + g.dy / 2) ==
            kCrossingBoth)
          out.append(cell_of(yc / g.dy), cell_of(xh / g.dx));
      } else if (INTERSECT_LINE_V2(g.x1, g.y1, g.x2, g.y2, xh, g.ylo, xh, g.yhi) == kCrossingBoth) {
        if (!INTERSECTION_POINT(g.x1, g.y1, g.x2, g.y2, xh, g.ylo, xh, g.yhi, xi, yi))
          no_crossing_point(prefix, routine, " 2");
        out.append(cell_of(yi / g.dy), cell_of(xi / g.dx));
      }
    };
    run_steps(g, n, g.j1, dir, line, main, end);
  }
}

void gridline_walk(Variant variant, double x1, double y1, double x2, double y2, bool single,
                   double dx, double dy, int32_t& jFirst, int32_t& jLast, int32_t& iFirst,
                   int32_t& iLast, int32_t& count, int32_t* cellJList, int32_t* cellIList,
                   int32_t limit, int32_t jOffset, int32_t iOffset) {
  count = 0;
  Segment g{};
  if (!make_segment(x1, y1, x2, y2, dx, dy, g)) return;
  CellList out(cellJList, cellIList, limit);
  const bool samePoint = SAME_POINT(x1, y1, x2, y2, kSamePoint);
  if (single || samePoint) {
    jFirst = grid::saturate32(g.j1);
    iFirst = grid::saturate32(g.i1);
    jLast = grid::saturate32(g.j2);
    iLast = grid::saturate32(g.i2);
    if (single) {
      out.append(g.j1, g.i1);
      count = 1;
    } else if (limit >= 1) {
      cellJList[0] = jFirst;
      cellIList[0] = iFirst;
    }
    return;
  }
  walk(g, variant, out);
  count = out.count();
  if (count == 0) return;
  for (int32_t k = 0; k < count; ++k) {
    cellJList[k] = grid::add_saturated(cellJList[k], jOffset);
    cellIList[k] = grid::add_saturated(cellIList[k], iOffset);
  }
  jFirst = cellJList[0];
  iFirst = cellIList[0];
  jLast = cellJList[count - 1];
  iLast = cellIList[count - 1];
}

// First and last index from a to b (inclusive, in that order) for which met(k) is true;
// false when there is none. The last is sought from b backwards, so a long run costs only
// the steps to its ends.
template <class Met>
bool met_range(int64_t a, int64_t b, Met&& met, int64_t& first, int64_t& last) {
  const int64_t dir = b - a >= 0 ? 1 : -1;
  for (int64_t k = a;; k += dir) {
    if (met(k)) {
      first = k;
      break;
    }
    if (k == b) return false;
  }
  for (int64_t k = b;; k -= dir) {
    if (met(k)) {
      last = k;
      return true;
    }
  }
}

}  // namespace

void gridline_5(double x1, double y1, double x2, double y2, bool single, double dx, double dy,
                int32_t& jFirst, int32_t& jLast, int32_t& iFirst, int32_t& iLast, int32_t& count,
                int32_t* cellJList, int32_t* cellIList, int32_t limit, int32_t jOffset,
                int32_t iOffset) {
  gridline_walk(Variant::Five, x1, y1, x2, y2, single, dx, dy, jFirst, jLast, iFirst, iLast, count,
                cellJList, cellIList, limit, jOffset, iOffset);
}

void gridline_4(double x1, double y1, double x2, double y2, bool single, double dx, double dy,
                int32_t& jFirst, int32_t& jLast, int32_t& iFirst, int32_t& iLast, int32_t& count,
                int32_t* cellJList, int32_t* cellIList, int32_t limit, int32_t jOffset,
                int32_t iOffset) {
  gridline_walk(Variant::Four, x1, y1, x2, y2, single, dx, dy, jFirst, jLast, iFirst, iLast, count,
                cellJList, cellIList, limit, jOffset, iOffset);
}

void gridline(double x1, double y1, double x2, double y2, double dx, double dy, int32_t& jFirst,
              int32_t& jLast, int32_t& iFirst, int32_t& iLast, int32_t& count, int32_t* cellJList,
              int32_t* cellIList, int32_t limit) {
  count = 0;
  Segment g{};
  if (!make_segment(x1, y1, x2, y2, dx, dy, g)) return;
  CellList out(cellJList, cellIList, limit);
  if (SAME_POINT(x1, y1, x2, y2, kSamePoint)) {
    out.append(g.j1, g.i1);
    count = 1;
    jFirst = grid::saturate32(g.j1);
    iFirst = grid::saturate32(g.i1);
    jLast = grid::saturate32(g.j2);
    iLast = grid::saturate32(g.i2);
    return;
  }

  // The rows and columns whose centre line the segment touches, unless it lies on it.
  const auto rowCentre = [&](int64_t r) { return (static_cast<double>(r) - 0.5) * dy; };
  const auto colCentre = [&](int64_t c) { return (static_cast<double>(c) - 0.5) * dx; };
  int64_t firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
  const bool rowMet = met_range(
      g.j1, g.j2,
      [&](int64_t r) {
        const double yc = rowCentre(r);
        if (yc == y1 && yc == y2) return false;
        return INTERSECT_LINE(x1, y1, x2, y2, g.xlo, yc, g.xhi, yc);
      },
      firstRow, lastRow);
  const bool colMet = met_range(
      g.i1, g.i2,
      [&](int64_t c) {
        const double xc = colCentre(c);
        if (xc == x1 && xc == x2) return false;
        return INTERSECT_LINE(x1, y1, x2, y2, xc, g.ylo, xc, g.yhi);
      },
      firstCol, lastCol);
  if (!rowMet && !colMet) return;

  const int64_t rowSpan = rowMet ? std::llabs(lastRow - firstRow) : 0;
  const int64_t colSpan = colMet ? std::llabs(lastCol - firstCol) : 0;
  const bool byRows = !colMet || (rowMet && colSpan < rowSpan);
  const int64_t steps = std::max(rowSpan, colSpan) + 1;
  if (steps > limit) limit_exceeded(limit);
  double xi = 0.0, yi = 0.0;
  if (byRows) {
    const int64_t dir = lastRow - firstRow >= 0 ? 1 : -1;
    for (int64_t s = 1; s <= steps; ++s) {
      const int64_t r = firstRow + (s - 1) * dir;
      const double yc = rowCentre(r);
      if (!INTERSECTION_POINT(x1, y1, x2, y2, g.xlo, yc, g.xhi, yc, xi, yi))
        no_crossing_point("should not be here", "gridline", "");
      out.append(r, cell_of(xi / dx));
    }
  } else {
    const int64_t dir = lastCol - firstCol >= 0 ? 1 : -1;
    for (int64_t s = 1; s <= steps; ++s) {
      const int64_t c = firstCol + (s - 1) * dir;
      const double xc = colCentre(c);
      if (!INTERSECTION_POINT(x1, y1, x2, y2, xc, g.ylo, xc, g.yhi, xi, yi))
        no_crossing_point("Should not be here", "gridline", " 2");
      out.append(cell_of(yi / dy), c);
    }
  }
  count = out.count();
  jFirst = out.j(0);
  iFirst = out.i(0);
  jLast = out.j(count - 1);
  iLast = out.i(count - 1);
}

void gridline_steps(int32_t& a1, int32_t& b1, int32_t& a2, int32_t& b2, int32_t& n, double& da,
                    double& db) {
  if (a1 < 1) a1 = a2;
  if (a2 < 1) a2 = a1;
  if (b1 < 1) b1 = b2;
  if (b2 < 1) b2 = b1;
  const int64_t ea = static_cast<int64_t>(a2) - a1;
  const int64_t eb = static_cast<int64_t>(b2) - b1;
  const int64_t m = std::max(std::llabs(ea), std::llabs(eb));
  da = m == 0 ? 0.0 : static_cast<double>(ea) / static_cast<double>(m);
  db = m == 0 ? 0.0 : static_cast<double>(eb) / static_cast<double>(m);
  n = grid::saturate32(m + 1);
}

void gridline_spacing(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t& n, double& s1,
                      double& s2, double l8, double l9) {
  const int64_t m = std::max(std::llabs(static_cast<int64_t>(a2) - a1),
                             std::llabs(static_cast<int64_t>(b2) - b1));
  s1 = m == 0 ? 0.0 : l9 / static_cast<double>(m);
  s2 = m == 0 ? 0.0 : l8 / static_cast<double>(m);
  n = grid::saturate32(m + 1);
}

void gridline_spacing_2(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t& n, double& s1,
                        double& s2, double l8, double l9) {
  gridline_spacing(a1, b1, a2, b2, n, s1, s2, l8, l9);
}

}  // namespace vq2::geometry
