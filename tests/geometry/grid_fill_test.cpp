// Polygon fill onto a grid and the point test: hand-checked marks, counts and windows, the
// assignment modes, the refused inputs, the failure texts, and a comparison with a literal
// transcription of the scan-line algorithm on random polygons.
#include "geometry/grid_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/geometry.h"
#include "support/child.h"

namespace vq2::geometry {
namespace {

using Ring = std::vector<std::pair<double, double>>;

// A polygon in ring-list form, built from open rings (the closing vertex and the trailing
// copy of the second vertex are added here).
struct Poly {
  std::vector<double> x, y, z;
  std::vector<int32_t> pend;
  int32_t n() const { return static_cast<int32_t>(x.size()); }
  int32_t np() const { return static_cast<int32_t>(pend.size()); }
};

Poly ring_list(const std::vector<Ring>& rings) {
  Poly p;
  for (const Ring& r : rings) {
    for (const auto& [px, py] : r) {
      p.x.push_back(px);
      p.y.push_back(py);
    }
    p.x.push_back(r[0].first);
    p.y.push_back(r[0].second);
    p.pend.push_back(p.n());
    p.x.push_back(r[1].first);
    p.y.push_back(r[1].second);
  }
  return p;
}

// Column-major grids of ldj by ldi with the given initial contents.
struct Grid {
  int32_t ldj, ldi;
  std::vector<uint8_t> mark, counts;
  std::vector<int32_t> itarget;
  std::vector<double> rtarget;
  Grid(int32_t j, int32_t i, uint8_t m0 = 0, int32_t i0 = 0, double r0 = 0.0)
      : ldj(j),
        ldi(i),
        mark(std::size_t(j) * i, m0),
        counts(std::size_t(j) * i, 0),
        itarget(std::size_t(j) * i, i0),
        rtarget(std::size_t(j) * i, r0) {}
  std::size_t at(int j, int i) const { return std::size_t(j - 1) + std::size_t(i - 1) * ldj; }
  // The mark grid as text, top row (j = ldj) first: '#' for 1, '.' for 0, '?' otherwise.
  std::vector<std::string> picture() const {
    std::vector<std::string> rows;
    for (int j = ldj; j >= 1; --j) {
      std::string row;
      for (int i = 1; i <= ldi; ++i) {
        const uint8_t m = mark[at(j, i)];
        row += m == 1 ? '#' : (m == 0 ? '.' : '?');
      }
      rows.push_back(row);
    }
    return rows;
  }
};

struct Mode {
  double dx = 1.0, dy = 1.0;
  int32_t jOffset = 0, iOffset = 0;
  bool clear = true, assign = false, integer = false, constant = true;
  double value = 0.0;
  bool add = false;
  bool second = false;  // grid_inside_polygon_2
};

struct Window {
  int32_t jmin = -7, imin = -7, jmax = -7, imax = -7, count = -7;
};

// With callerGrids false the fill gets no mark or count grid.
Window fill(Grid& g, const Poly& p, const Mode& m, bool callerGrids = true) {
  Window w;
  auto* f = m.second ? &grid_inside_polygon_2 : &grid_inside_polygon;
  f(callerGrids ? g.mark.data() : nullptr, callerGrids ? g.counts.data() : nullptr,
    g.itarget.data(), g.rtarget.data(), g.ldj, g.ldi, m.dx, m.dy, m.jOffset, m.iOffset, m.clear,
    m.assign, m.integer, m.constant, m.value, m.add, w.jmin, w.imin, w.jmax, w.imax, w.count,
    p.x.data(), p.y.data(), p.z.empty() ? nullptr : p.z.data(), p.n(), p.pend.data(), p.np());
  return w;
}

// ---- Hand-checked marks, counts and windows ------------------------------------------------

struct FillCase {
  const char* name;
  std::vector<Ring> rings;
  Mode mode;
  int32_t ldj, ldi;
  Window expected;
  std::vector<std::string> picture;  // top row first
};

const Ring kSquare = {{0.2, 0.2}, {2.8, 0.2}, {2.8, 2.8}, {0.2, 2.8}};

std::vector<FillCase> fill_cases() {
  std::vector<FillCase> cases;
  // The reference point (i, j) of index (j, i) must lie inside; row 3 and column 3 lie on
  // or beyond the square's far sides.
  cases.push_back(
      {"square", {kSquare}, {}, 4, 4, {1, 1, 3, 3, 4}, {"....", "....", "##..", "##.."}});
  // jOffset 2: the window begins at row 2, so row 1 is never evaluated.
  cases.push_back({"square_offset",
                   {kSquare},
                   {.jOffset = 2},
                   5,
                   4,
                   {2, 1, 3, 3, 2},
                   {"....", "....", "....", "##..", "...."}});
  // A square with a square hole: the left and bottom sides of the hole belong to the
  // polygon, its top and right sides to the hole; the outer top and right sides count as
  // inside.
  cases.push_back({"hole",
                   {{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}},
                   {},
                   8,
                   8,
                   {1, 1, 7, 7, 32},
                   {"........", "........", "######..", "######..", "##..##..", "##..##..",
                    "######..", "######.."}});
  // Unequal cells (dx 2, dy 0.5) and offsets 1 and 2: the window is rows 1..5 (jlow 1) and
  // columns 2..4 (ilow 2, ldi - 2); the left side lies left of column 2 and counts there.
  cases.push_back(
      {"unequal_cells",
       {{{1, 0.3}, {9, 0.3}, {1, 2.4}}},
       {.dx = 2.0, .dy = 0.5, .jOffset = 1, .iOffset = 2},
       8,
       6,
       {1, 2, 5, 4, 6},
       {"......", "......", "......", "......", "......", ".#....", ".##...", ".###.."}});
  // The side from (3.4, 0.6) to (2.6, 1.4) crosses y = 1 at x = 3: worked from its first
  // vertex the crossing abscissa is 3 and lies right of index (1, 3)...
  cases.push_back({"orientation_ccw",
                   {{{0.5, 0.6}, {3.4, 0.6}, {2.6, 1.4}, {0.5, 1.4}}},
                   {},
                   3,
                   5,
                   {1, 1, 2, 4, 3},
                   {".....", ".....", "###.."}});
  // ...but with the ring reversed it is worked from (2.6, 1.4), comes out just below 3 and
  // takes index (1, 3) out.
  cases.push_back({"orientation_cw",
                   {{{0.5, 0.6}, {0.5, 1.4}, {2.6, 1.4}, {3.4, 0.6}}},
                   {},
                   3,
                   5,
                   {1, 1, 2, 4, 2},
                   {".....", ".....", "##..."}});
  // Negative offsets would reach beyond the arrays (ldj - jOffset = 5): the window is
  // clamped to their extents. The arrays are exactly 3 by 3.
  cases.push_back({"negative_offsets",
                   {{{0.2, 0.2}, {5.8, 0.2}, {5.8, 5.8}, {0.2, 5.8}}},
                   {.jOffset = -2, .iOffset = -1},
                   3,
                   3,
                   {1, 1, 3, 3, 9},
                   {"###", "###", "###"}});
  // Wholly above row ldj - jOffset: an empty window, nothing cleared.
  cases.push_back({"above_window",
                   {{{0.5, 12.2}, {2.5, 12.2}, {2.5, 14.5}}},
                   {},
                   10,
                   3,
                   {13, 1, 10, 3, 0},
                   std::vector<std::string>(10, "???")});
  return cases;
}

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class FillTable : public testing::TestWithParam<FillCase> {};

TEST_P(FillTable, MarksCountsAndWindow) {
  const FillCase& c = GetParam();
  // Marks start at 5 so that clearing and marking both show.
  Grid g(c.ldj, c.ldi, 5);
  const Window w = fill(g, ring_list(c.rings), c.mode);
  EXPECT_EQ(w.jmin, c.expected.jmin);
  EXPECT_EQ(w.imin, c.expected.imin);
  EXPECT_EQ(w.jmax, c.expected.jmax);
  EXPECT_EQ(w.imax, c.expected.imax);
  EXPECT_EQ(w.count, c.expected.count);
  // Outside the window the marks keep their 5 ('?'); the table shows the window's content.
  std::vector<std::string> expected = c.picture;
  for (int j = 1; j <= c.ldj; ++j)
    for (int i = 1; i <= c.ldi; ++i)
      if (j < w.jmin || j > w.jmax || i < w.imin || i > w.imax)
        expected[std::size_t(c.ldj - j)][std::size_t(i - 1)] = '?';
  EXPECT_EQ(g.picture(), expected);
}

INSTANTIATE_TEST_SUITE_P(GridInsidePolygon, FillTable, testing::ValuesIn(fill_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Modes ---------------------------------------------------------------------------------

TEST(GridInsidePolygon, WithoutClearMarksAccumulateAndCountOnlyTheCall) {
  Grid g(6, 6);
  const Poly a = ring_list({{{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}}});
  const Poly b = ring_list({{{1.5, 1.5}, {4.5, 1.5}, {4.5, 3.5}, {1.5, 3.5}}});
  EXPECT_EQ(fill(g, a, {}).count, 4);
  EXPECT_EQ(fill(g, b, {.clear = false}).count, 6);
  EXPECT_EQ(g.picture(),
            (std::vector<std::string>{"......", "......", "......", ".###..", "####..", "##...."}));
}

TEST(GridInsidePolygon, IntegerValuesRoundHalvesAwayFromZeroAndSaturate) {
  const Poly p = ring_list({{{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}}});
  struct Case {
    int32_t start;
    double value;
    bool add;
    int32_t expected;
  };
  const Case cases[] = {
      {9, 2.5, false, 3},
      {9, -2.5, false, -3},
      {9, 2.4999, false, 2},
      {9, 2.5, true, 12},
      {9, 3.0e9, false, std::numeric_limits<int32_t>::max()},
      {9, -3.0e9, false, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<int32_t>::max() - 1, 5.0, true, std::numeric_limits<int32_t>::max()},
      {std::numeric_limits<int32_t>::min() + 1, -5.0, true, std::numeric_limits<int32_t>::min()},
      {9, std::nan(""), false, 9},
  };
  for (const Case& c : cases) {
    Grid g(3, 3, 0, c.start, -1.0);
    const Window w = fill(g, p, {.assign = true, .integer = true, .value = c.value, .add = c.add});
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(g.mark[g.at(1, 1)], 1);
    EXPECT_EQ(g.itarget[g.at(1, 1)], c.expected) << c.value;
    EXPECT_EQ(g.itarget[g.at(1, 2)], c.start) << "outside index untouched";
    EXPECT_EQ(g.rtarget[g.at(1, 1)], -1.0) << "real target untouched";
  }
}

TEST(GridInsidePolygon, RealValuesSetOrAdd) {
  const Poly p = ring_list({{{0.5, 0.5}, {2.5, 0.5}, {2.5, 1.5}, {0.5, 1.5}}});
  Grid g(3, 3, 0, 4, 1.25);
  EXPECT_EQ(fill(g, p, {.assign = true, .value = 0.5, .add = true}).count, 2);
  EXPECT_EQ(g.rtarget[g.at(1, 1)], 1.75);
  EXPECT_EQ(g.rtarget[g.at(1, 2)], 1.75);
  EXPECT_EQ(g.rtarget[g.at(1, 3)], 1.25);
  EXPECT_EQ(g.rtarget[g.at(2, 1)], 1.25);
  fill(g, p, {.assign = true, .value = -3.0});
  EXPECT_EQ(g.rtarget[g.at(1, 1)], -3.0);
  EXPECT_EQ(g.rtarget[g.at(2, 2)], 1.25);
  EXPECT_EQ(g.itarget[g.at(1, 1)], 4) << "integer target untouched";
}

TEST(GridInsidePolygon, TriangleModeInterpolatesAtTheReferencePoints) {
  Poly p = ring_list({{{0.2, 0.1}, {5.9, 0.4}, {2.1, 4.8}}});
  p.z = {10.0, 20.0, 40.0};
  p.z.resize(p.x.size(), 0.0);
  for (const bool second : {false, true}) {
    Grid g(6, 6, 0, 0, 100.0);
    const Window w = fill(g, p, {.assign = true, .constant = false, .add = true, .second = second});
    int marked = 0;
    for (int j = 1; j <= 6; ++j)
      for (int i = 1; i <= 6; ++i) {
        if (g.mark[g.at(j, i)] != 1) {
          EXPECT_EQ(g.rtarget[g.at(j, i)], 100.0);
          continue;
        }
        ++marked;
        double z = 0.0;
        const Corners tx(p.x.data(), 3), ty(p.y.data(), 3), tz(p.z.data(), 3);
        if (second)
          INTERPOLATE_TRIANGLE_NO_CHECKS_8(i * 1.0, j * 1.0, tx, ty, tz, z);
        else
          INTERPOLATE_TRIANGLE_NO_CHECKS(i * 1.0, j * 1.0, tx, ty, tz, z);
        EXPECT_EQ(g.rtarget[g.at(j, i)], 100.0 + z) << j << "," << i;
        EXPECT_GT(z, 10.0);
        EXPECT_LT(z, 40.0);
      }
    EXPECT_EQ(marked, w.count);
    EXPECT_GT(marked, 5);
  }
}

TEST(GridInsidePolygon, TriangleModeAssignsNothingUnlessThePolygonIsATriangle) {
  Poly p = ring_list({{{0.2, 0.1}, {5.9, 0.4}, {5.5, 4.8}, {0.4, 4.1}}});
  p.z.assign(p.x.size(), 7.0);
  Grid g(6, 6, 0, 0, 100.0);
  const Window w = fill(g, p, {.assign = true, .constant = false});
  EXPECT_EQ(w.count, 20);
  for (double v : g.rtarget) EXPECT_EQ(v, 100.0);
}

// ---- Refused input -------------------------------------------------------------------------

TEST(GridInsidePolygon, UnusableInputGivesAnEmptyResultAndTouchesNothing) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double dx, dy;
    double badX, badY;  // replaces vertex 2
    bool noVertices;
  };
  const Case cases[] = {
      {"dx 0", 0.0, 1.0, 2.8, 0.2, false},       {"dy negative", 1.0, -1.0, 2.8, 0.2, false},
      {"dx NaN", nan, 1.0, 2.8, 0.2, false},     {"x NaN", 1.0, 1.0, nan, 0.2, false},
      {"y infinite", 1.0, 1.0, 2.8, inf, false}, {"no vertices", 1.0, 1.0, 2.8, 0.2, true},
      {"dx infinite", inf, 1.0, 2.8, 0.2, false}, {"dy infinite", 1.0, inf, 2.8, 0.2, false},
      {"dx -infinite", -inf, 1.0, 2.8, 0.2, false},
  };
  for (const Case& c : cases) {
    Poly p = ring_list({kSquare});
    p.x[1] = c.badX;
    p.y[1] = c.badY;
    Grid g(4, 4, 5, 6, 7.0);
    std::fill(g.counts.begin(), g.counts.end(), 8);
    const Grid before = g;
    Window w;
    grid_inside_polygon(g.mark.data(), g.counts.data(), g.itarget.data(), g.rtarget.data(), 4, 4,
                        c.dx, c.dy, 0, 0, true, true, true, true, 1.0, false, w.jmin, w.imin,
                        w.jmax, w.imax, w.count, p.x.data(), p.y.data(), nullptr,
                        c.noVertices ? 0 : p.n(), p.pend.data(), p.np());
    EXPECT_EQ(w.count, 0) << c.what;
    EXPECT_GT(w.jmin, w.jmax) << c.what;
    EXPECT_GT(w.imin, w.imax) << c.what;
    EXPECT_EQ(g.mark, before.mark) << c.what;
    EXPECT_EQ(g.counts, before.counts) << c.what;
    EXPECT_EQ(g.itarget, before.itarget) << c.what;
    EXPECT_EQ(g.rtarget, before.rtarget) << c.what;
  }
}

// ---- Failures ------------------------------------------------------------------------------

std::string polygons_line(int tag) {
  return "\nInvalid number of polygons in region sent to grid_inside_polygon routine [" +
         std::to_string(tag) + "] - contact support@velquin2.org\n";
}

TEST(GridInsidePolygon, PartEndsUsedUpWhileVerticesRemainEndTheProcess) {
  Poly p = ring_list({{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
  for (const int32_t np : {1, 0}) {
    for (const bool second : {false, true}) {
      const auto r = test::run_child([&] {
        Poly q = p;
        q.pend.resize(std::size_t(np));
        Grid g(8, 8);
        fill(g, q, {.second = second});
      });
      EXPECT_TRUE(r.exited);
      EXPECT_NE(r.status, 0);
      EXPECT_EQ(r.out.substr(0, polygons_line(1).size()), polygons_line(1)) << np;
    }
  }
}

TEST(PointsInsidePolygon, PartEndsUsedUpEndTheProcessWithTheirTags) {
  Poly p = ring_list({{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
  p.pend.resize(1);
  for (const int tag : {4, 5}) {
    const auto r = test::run_child([&] {
      const double px = 1.0, py = 1.0;
      int32_t flag = 0, count = 0;
      (tag == 4 ? points_inside_polygon : points_inside_polygon_2)(
          &flag, &px, &py, 1, count, p.x.data(), p.y.data(), p.n(), p.pend.data(), p.np());
    });
    EXPECT_TRUE(r.exited);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out.substr(0, polygons_line(tag).size()), polygons_line(tag));
  }
}

// ---- Points --------------------------------------------------------------------------------

TEST(PointsInsidePolygon, BoundaryRulesOnTheUnitSquare) {
  const Poly p = ring_list({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  const double nan = std::nan("");
  // inside, left side, right side, bottom side, top side, left of the box, below the box,
  // corners, NaN.
  const std::vector<double> px = {0.5, 0.0, 1.0, 0.5, 0.5, -1.0, 0.5, 0.0, 1.0, 1.0, nan};
  const std::vector<double> py = {0.5, 0.5, 0.5, 0.0, 1.0, 0.5, -1.0, 0.0, 1.0, 0.0, 0.5};
  const std::vector<int32_t> expected = {1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0};
  std::vector<int32_t> flags(px.size(), 9);
  int32_t count = -1;
  points_inside_polygon(flags.data(), px.data(), py.data(), int32_t(px.size()), count, p.x.data(),
                        p.y.data(), p.n(), p.pend.data(), p.np());
  EXPECT_EQ(flags, expected);
  EXPECT_EQ(count, 4);
}

TEST(PointsInsidePolygon, PointsOutsideTheBoxAreNotTested) {
  // The part list does not fit, but no point is tested, so nothing fails.
  Poly p = ring_list({{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
  p.pend.resize(1);
  const double px[] = {-0.5, 3.0}, py[] = {3.0, -0.1};
  int32_t flags[] = {7, 7}, count = -1;
  points_inside_polygon(flags, px, py, 2, count, p.x.data(), p.y.data(), p.n(), p.pend.data(),
                        p.np());
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(count, 0);
}

TEST(PointsAssignValue, ModesAndFlags) {
  const double tx[] = {0, 4, 0}, ty[] = {0, 0, 4}, tz[] = {0, 8, 4};
  const double px[] = {1, 1, 1}, py[] = {1, 1, 1};
  const int32_t flags[] = {1, 0, 1};
  {
    int32_t iv[] = {1, 1, 1};
    double rv[] = {1, 1, 1};
    points_assign_value(flags, px, py, iv, rv, 3, true, false, -1.5, true, tx, ty, tz, 5);
    EXPECT_EQ(iv[0], -1);
    EXPECT_EQ(iv[1], 1);
    EXPECT_EQ(iv[2], -1);
    EXPECT_EQ(rv[0], 1);
  }
  {
    int32_t iv[] = {1, 1, 1};
    double rv[] = {1, 1, 1};
    points_assign_value(flags, px, py, iv, rv, 3, false, true, 2.25, false, tx, ty, tz, 5);
    EXPECT_EQ(rv[0], 2.25);
    EXPECT_EQ(rv[1], 1.0);
    EXPECT_EQ(iv[0], 1);
  }
  {
    int32_t iv[] = {1, 1, 1};
    double rv[] = {1, 1, 1};
    points_assign_value(flags, px, py, iv, rv, 3, false, false, 0.0, true, tx, ty, tz, 5);
    double z = 0.0;
    ASSERT_TRUE(INTERPOLATE_TRIANGLE_8(1, 1, Corners(tx, 3), Corners(ty, 3), Corners(tz, 3), z));
    EXPECT_EQ(rv[0], 1.0 + z);
    EXPECT_EQ(rv[1], 1.0);
    points_assign_value(flags, px, py, iv, rv, 3, false, false, 0.0, false, tx, ty, tz, 6);
    EXPECT_EQ(rv[0], 1.0 + z) << "no triangle, nothing assigned";
  }
}

// ---- The scan-line algorithm as written ----------------------------------------------------

// A literal transcription of the fill, row by row as the algorithm states it, for offsets of
// 0 or more and coordinates whose cell indices fit 32 bits.
Window reference_fill(Grid& g, const Poly& p, const Mode& m) {
  Window w;
  const int n = p.n();
  double xmin = p.x[0], xmax = p.x[0], ymin = p.y[0], ymax = p.y[0];
  for (int k = 1; k < n; ++k) {
    xmin = std::min(xmin, p.x[k]);
    xmax = std::max(xmax, p.x[k]);
    ymin = std::min(ymin, p.y[k]);
    ymax = std::max(ymax, p.y[k]);
  }
  const int jlow = m.jOffset >= 1 ? m.jOffset : 1;
  const int ilow = m.iOffset >= 1 ? m.iOffset : 1;
  w.jmin = std::max(int(ymin / m.dy) + 1, jlow);
  w.jmax = std::min(int(ymax / m.dy) + 1, g.ldj - m.jOffset);
  w.imin = std::max(int(xmin / m.dx) + 1, ilow);
  w.imax = std::min(int(xmax / m.dx) + 1, g.ldi - m.iOffset);
  w.count = 0;
  if (w.jmin > w.jmax || w.imin > w.imax) return w;
  for (int j = w.jmin; j <= w.jmax; ++j)
    for (int i = w.imin; i <= w.imax; ++i) {
      g.counts[g.at(j, i)] = 0;
      if (m.clear) g.mark[g.at(j, i)] = 0;
    }
  int a = 1, k = 1;
  while (a + 1 <= n - 1) {
    const double x1 = p.x[a - 1], y1 = p.y[a - 1], x2 = p.x[a], y2 = p.y[a];
    const int r1 = std::clamp(int(y1 / m.dy) + 1, w.jmin, w.jmax + 1);
    const int r2 = std::clamp(int(y2 / m.dy) + 1, w.jmin, w.jmax + 1);
    for (int j = std::min(r1, r2); j < std::max(r1, r2); ++j) {
      double xc = x1;
      if (x1 != x2) {
        const double mm = (y2 - y1) / (x2 - x1);
        xc = (mm * x1 - y1 + j * m.dy) / mm;
      }
      const int col = int(xc / m.dx) + 1;
      if (col < w.imin)
        ++g.counts[g.at(j, w.imin)];
      else if (col <= w.imax)
        ++g.counts[g.at(j, col)];
    }
    if (a + 1 == p.pend[std::size_t(k - 1)]) {
      a += 3;
      ++k;
    } else {
      ++a;
    }
  }
  const int32_t rounded = int32_t(std::round(m.value));
  for (int j = w.jmin; j <= w.jmax; ++j) {
    bool inside = false;
    for (int i = w.imin; i <= w.imax; ++i) {
      if (g.counts[g.at(j, i)] % 2 == 1) inside = !inside;
      if (!inside) continue;
      const std::size_t e = g.at(j, i);
      g.mark[e] = 1;
      ++w.count;
      if (!m.assign) continue;
      if (m.integer) {
        g.itarget[e] = m.add ? g.itarget[e] + rounded : rounded;
      } else if (m.constant) {
        g.rtarget[e] = m.add ? g.rtarget[e] + m.value : m.value;
      } else if (n == 5) {
        double zc = 0.0;
        const Corners tx(p.x.data(), 3), ty(p.y.data(), 3), tz(p.z.data(), 3);
        if (m.second)
          INTERPOLATE_TRIANGLE_NO_CHECKS_8(i * m.dx, j * m.dy, tx, ty, tz, zc);
        else
          INTERPOLATE_TRIANGLE_NO_CHECKS(i * m.dx, j * m.dy, tx, ty, tz, zc);
        g.rtarget[e] = m.add ? g.rtarget[e] + zc : zc;
      }
    }
  }
  return w;
}

// Random rings around a centre, their vertices at random radii; snapped vertices fall on
// scan lines and cell edges.
Ring random_ring(std::mt19937_64& rng, double cx, double cy, double rmax, int nv, double snap) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Ring r;
  for (int k = 0; k < nv; ++k) {
    const double t = 2 * M_PI * (k + 0.8 * u(rng)) / nv;
    const double rad = rmax * (0.1 + 0.9 * u(rng));
    double x = cx + rad * std::cos(t), y = cy + rad * std::sin(t);
    if (snap > 0) {
      x = std::round(x / snap) * snap;
      y = std::round(y / snap) * snap;
    }
    r.push_back({x, y});
  }
  return r;
}

// A random fill for case t: mode, polygon and grid contents. Small smooth outlines on a
// large grid take the sorted-list path, spiky ones on a small grid the count grid.
struct RandomFill {
  Mode m;
  Poly p;
  Grid g{1, 1};
};

RandomFill random_fill(std::mt19937_64& rng, int t) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double sizes[] = {1.0, 0.5, 2.0, 0.3, 1.7};
  Mode m;
  m.dx = sizes[rng() % 5];
  m.dy = sizes[rng() % 5];
  m.jOffset = int32_t(rng() % 4);
  m.iOffset = int32_t(rng() % 4);
  m.clear = rng() % 2;
  m.assign = rng() % 4 != 0;
  m.integer = rng() % 3 == 0;
  m.constant = rng() % 3 != 0;
  m.value = std::round((u(rng) - 0.5) * 40) / 4;
  m.add = rng() % 2;
  m.second = rng() % 2;
  const bool spiky = t % 2 == 1;
  const int32_t ldj = spiky ? 24 : 70, ldi = spiky ? 20 : 80;
  const double w = ldi * m.dx, h = ldj * m.dy;
  const double snap = t % 3 == 0 ? 0.0 : std::min(m.dx, m.dy) / 2;
  std::vector<Ring> rings;
  const int nr = 1 + int(rng() % 3);
  const bool triangle = rng() % 5 == 0;
  for (int r = 0; r < (triangle ? 1 : nr); ++r)
    rings.push_back(random_ring(rng, w * (0.2 + 0.6 * u(rng)), h * (0.2 + 0.6 * u(rng)),
                                std::min(w, h) * 0.45, triangle ? 3 : (spiky ? 150 : 7), snap));
  Poly p = ring_list(rings);
  p.z.resize(p.x.size());
  for (double& z : p.z) z = std::round(u(rng) * 100);
  return {m, p, Grid(ldj, ldi, uint8_t(rng() % 3), int32_t(rng() % 5), double(rng() % 5))};
}

// The results of the fill and of the algorithm as written on random fills; without the
// caller's grids (no marks, crossings counted in storage of the window alone) the same
// targets, counts and windows, on windows clipped at every edge of the arrays.
void expect_as_written(uint64_t seed, bool callerGrids) {
  std::mt19937_64 rng(seed);
  for (int t = 0; t < 400; ++t) {
    const RandomFill c = random_fill(rng, t);
    Grid got = c.g;
    Grid want = got;
    const Window a = fill(got, c.p, c.m, callerGrids);
    const Window b = reference_fill(want, c.p, c.m);
    ASSERT_EQ(a.jmin, b.jmin) << t;
    ASSERT_EQ(a.imin, b.imin) << t;
    ASSERT_EQ(a.jmax, b.jmax) << t;
    ASSERT_EQ(a.imax, b.imax) << t;
    ASSERT_EQ(a.count, b.count) << t;
    if (callerGrids) {
      ASSERT_EQ(got.mark, want.mark) << t;
    }
    ASSERT_EQ(got.itarget, want.itarget) << t;
    ASSERT_EQ(0, std::memcmp(got.rtarget.data(), want.rtarget.data(),
                             got.rtarget.size() * sizeof(double)))
        << t;
  }
}

TEST(GridInsidePolygon, SameResultsAsTheAlgorithmAsWritten) { expect_as_written(20240611, true); }

TEST(GridInsidePolygon, WithoutCallerGridsSameTargetsCountsAndWindows) {
  expect_as_written(5150, false);
}

TEST(PointsInsidePolygon, SameResultsAsTheAlgorithmAsWritten) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int t = 0; t < 100; ++t) {
    const double snap = t % 2 ? 0.25 : 0.0;
    std::vector<Ring> rings = {random_ring(rng, 5, 5, 4, 12, snap),
                               random_ring(rng, 5.5, 4.5, 2, 6, snap)};
    const Poly p = ring_list(rings);
    std::vector<double> px, py;
    for (int k = 0; k < 300; ++k) {
      px.push_back(std::round(u(rng) * 40) / 4);
      py.push_back(std::round(u(rng) * 40) / 4);
    }
    std::vector<int32_t> flags(px.size());
    int32_t count = 0;
    points_inside_polygon(flags.data(), px.data(), py.data(), int32_t(px.size()), count, p.x.data(),
                          p.y.data(), p.n(), p.pend.data(), p.np());
    const double xb = *std::min_element(p.x.begin(), p.x.end());
    const double yb = *std::min_element(p.y.begin(), p.y.end());
    int32_t expectedCount = 0;
    for (std::size_t q = 0; q < px.size(); ++q) {
      int crossings = 0;
      if (py[q] >= yb && px[q] >= xb) {
        int a = 1, k = 1;
        while (a + 1 <= p.n() - 1) {
          const double x1 = p.x[a - 1], y1 = p.y[a - 1], x2 = p.x[a], y2 = p.y[a];
          if ((y1 < py[q] && y2 >= py[q]) || (y2 < py[q] && y1 >= py[q])) {
            double xc = x1;
            if (x1 != x2) {
              const double mm = (y2 - y1) / (x2 - x1);
              xc = (mm * x1 - y1 + py[q]) / mm;
            }
            if (xc < px[q]) ++crossings;
          }
          if (a + 1 == p.pend[std::size_t(k - 1)]) {
            a += 3;
            ++k;
          } else {
            ++a;
          }
        }
      }
      ASSERT_EQ(flags[q], crossings % 2) << t << " " << px[q] << "," << py[q];
      expectedCount += crossings % 2;
    }
    EXPECT_EQ(count, expectedCount);
  }
}

}  // namespace
}  // namespace vq2::geometry
