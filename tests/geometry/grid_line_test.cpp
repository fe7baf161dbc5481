// Segment-to-cell rasterisation: hand-checked cell lists, the three walk variants, the limit
// failure, refused input, and a comparison with the walk as written (every step) on random
// segments, many with unequal cell sizes.
#include "geometry/grid_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/primitives.h"
#include "support/child.h"

namespace vq2::geometry {
namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;  // (j, i)

struct Listed {
  int32_t jFirst = -9, jLast = -9, iFirst = -9, iLast = -9, count = -9;
  Cells cells;  // the first count entries
  std::vector<int32_t> js, is;
};

enum class Routine { Five, Four, First };

Listed list(Routine r, double x1, double y1, double x2, double y2, double dx = 1.0, double dy = 1.0,
            int32_t limit = 100, int32_t jOffset = 0, int32_t iOffset = 0, bool single = false) {
  Listed l;
  l.js.assign(std::size_t(std::max(limit, 1)), -1);
  l.is.assign(std::size_t(std::max(limit, 1)), -1);
  switch (r) {
    case Routine::Five:
      gridline_5(x1, y1, x2, y2, single, dx, dy, l.jFirst, l.jLast, l.iFirst, l.iLast, l.count,
                 l.js.data(), l.is.data(), limit, jOffset, iOffset);
      break;
    case Routine::Four:
      gridline_4(x1, y1, x2, y2, single, dx, dy, l.jFirst, l.jLast, l.iFirst, l.iLast, l.count,
                 l.js.data(), l.is.data(), limit, jOffset, iOffset);
      break;
    case Routine::First:
      gridline(x1, y1, x2, y2, dx, dy, l.jFirst, l.jLast, l.iFirst, l.iLast, l.count, l.js.data(),
               l.is.data(), limit);
      break;
  }
  for (int32_t k = 0; k < l.count; ++k)
    l.cells.push_back({l.js[std::size_t(k)], l.is[std::size_t(k)]});
  return l;
}

struct LineCase {
  const char* name;
  Routine routine;
  double x1, y1, x2, y2;
  int32_t jOffset, iOffset;
  Cells cells;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

std::vector<LineCase> line_cases() {
  const auto F = Routine::Five;
  return {
      // Walked by columns in 4 steps, each listing the row of its centre-line crossing.
      {"by_columns", F, 0.2, 0.3, 3.6, 1.4, 0, 0, {{1, 1}, {1, 2}, {2, 3}, {2, 4}}},
      // The first column's centre line lies before the start and the row centre line
      // y = 0.5 is crossed only beyond the first column: the start cell is not listed.
      {"start_not_listed", F, 0.7, 0.2, 3.6, 0.9, 0, 0, {{1, 2}, {1, 3}, {1, 4}}},
      // The first step's fallback finds y = 0.5 crossed at x = 0.75, inside column 1.
      {"start_by_fallback", F, 0.6, 0.45, 3.6, 1.45, 0, 0, {{1, 1}, {1, 2}, {2, 3}, {2, 4}}},
      // A crossing at the very start does not count.
      {"start_on_centre_line", F, 0.5, 0.2, 2.7, 0.4, 0, 0, {{1, 2}, {1, 3}}},
      // Steep: walked by rows.
      {"steep", F, 0.3, 0.2, 1.4, 3.6, 0, 0, {{1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      // Walked backwards from the first point.
      {"reversed", F, 3.6, 1.4, 0.2, 0.3, 0, 0, {{2, 4}, {2, 3}, {1, 2}, {1, 1}}},
      // Truncation toward zero: x = -0.5 lies in column 1, like x = 0.5.
      {"negative_x", F, -1.5, 0.3, 1.5, 0.6, 0, 0, {{1, 1}, {1, 1}, {1, 2}}},
      {"offsets", F, 0.2, 0.3, 3.6, 1.4, 5, 7, {{6, 8}, {6, 9}, {7, 10}, {7, 11}}},
      // The earlier form's fallback crosses the whole row centre line and lists the cell
      // of the crossing, here again column 2.
      {"four_fallback", Routine::Four, 0.7, 0.2, 3.6, 0.9, 0, 0, {{1, 2}, {1, 2}, {1, 3}, {1, 4}}},
      {"four_by_columns",
       Routine::Four,
       0.2,
       0.3,
       3.6,
       1.4,
       0,
       0,
       {{1, 1}, {1, 2}, {2, 3}, {2, 4}}},
      // The earliest form counts touching: the start on column 1's centre line lists it.
      {"first_touching", Routine::First, 0.5, 0.2, 2.7, 0.4, 0, 0, {{1, 1}, {1, 2}, {1, 3}}},
      {"first_by_columns",
       Routine::First,
       0.2,
       0.3,
       3.6,
       1.4,
       0,
       0,
       {{1, 1}, {1, 2}, {2, 3}, {2, 4}}},
      // No column centre line met: walked by rows.
      {"first_by_rows", Routine::First, 0.2, 0.2, 0.4, 3.8, 0, 0, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      // Within one cell, meeting no centre line: nothing listed.
      {"first_nothing", Routine::First, 0.1, 0.1, 0.3, 0.2, 0, 0, {}},
  };
}

class LineTable : public testing::TestWithParam<LineCase> {};

TEST_P(LineTable, CellsInWalkOrder) {
  const LineCase& c = GetParam();
  const Listed l = list(c.routine, c.x1, c.y1, c.x2, c.y2, 1.0, 1.0, 100, c.jOffset, c.iOffset);
  EXPECT_EQ(l.cells, c.cells);
  EXPECT_EQ(l.count, int32_t(c.cells.size()));
  if (c.cells.empty()) {
    EXPECT_EQ(l.jFirst, -9) << "first and last cell keep their values";
    EXPECT_EQ(l.iLast, -9);
  } else {
    EXPECT_EQ(l.jFirst, c.cells.front().first);
    EXPECT_EQ(l.iFirst, c.cells.front().second);
    EXPECT_EQ(l.jLast, c.cells.back().first);
    EXPECT_EQ(l.iLast, c.cells.back().second);
  }
}

INSTANTIATE_TEST_SUITE_P(Gridline, LineTable, testing::ValuesIn(line_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gridline5, SingleListsTheStartCellWithoutOffsets) {
  for (const Routine r : {Routine::Five, Routine::Four}) {
    const Listed l = list(r, 0.2, 0.3, 3.6, 1.4, 1.0, 1.0, 10, 5, 7, true);
    EXPECT_EQ(l.count, 1);
    EXPECT_EQ(l.cells, (Cells{{1, 1}}));
    EXPECT_EQ(l.jFirst, 1);
    EXPECT_EQ(l.iFirst, 1);
    EXPECT_EQ(l.jLast, 2);
    EXPECT_EQ(l.iLast, 4);
  }
}

TEST(Gridline5, SamePointListsNothingButGivesTheStartCell) {
  // Shorter than 0.0001 in both coordinates, across a cell edge.
  for (const Routine r : {Routine::Five, Routine::Four}) {
    const Listed l = list(r, 0.99996, 2.5, 1.00004, 2.5, 1.0, 1.0, 10, 5, 7);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.js[0], 3);
    EXPECT_EQ(l.is[0], 1);
    EXPECT_EQ(l.jFirst, 3);
    EXPECT_EQ(l.iFirst, 1);
    EXPECT_EQ(l.jLast, 3);
    EXPECT_EQ(l.iLast, 2);
  }
  // The earliest form lists the start cell.
  const Listed l = list(Routine::First, 0.99996, 2.5, 1.00004, 2.5);
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(l.cells, (Cells{{3, 1}}));
  EXPECT_EQ(l.iLast, 2);
}

TEST(Gridline5, UnusableInputListsNothing) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x1, y1, x2, y2, dx, dy;
  };
  const Case cases[] = {
      {0.2, 0.3, 3.6, 1.4, 0.0, 1.0}, {0.2, 0.3, 3.6, 1.4, 1.0, -1.0},
      {0.2, 0.3, 3.6, 1.4, nan, 1.0}, {nan, 0.3, 3.6, 1.4, 1.0, 1.0},
      {0.2, 0.3, 3.6, inf, 1.0, 1.0}, {0.2, 0.3, 3.0e12, 1.4, 1.0, 1.0},  // cells beyond 32 bits
      {0.2, 0.3, 3.6, 1.4, inf, 1.0}, {0.2, 0.3, 3.6, 1.4, 1.0, inf},
  };
  for (const Case& c : cases)
    for (const Routine r : {Routine::Five, Routine::Four, Routine::First}) {
      for (const bool single : {false, true}) {
        if (r == Routine::First && single) continue;
        const Listed l = list(r, c.x1, c.y1, c.x2, c.y2, c.dx, c.dy, 10, 0, 0, single);
        EXPECT_EQ(l.count, 0);
        EXPECT_EQ(l.jFirst, -9);
        EXPECT_EQ(l.iLast, -9);
        EXPECT_EQ(l.js[0], -1);
      }
    }
}

TEST(Gridline5, TooManyCellsEndTheProcess) {
  const std::string line =
      "SORRY - Exceeded limit of        2 HX cells per HX polyline segment.  Contact "
      "support@velquin2.org.\n";
  for (const Routine r : {Routine::Five, Routine::Four, Routine::First}) {
    const auto result = test::run_child([&] { list(r, 0.2, 0.3, 3.6, 1.4, 1.0, 1.0, 2); });
    EXPECT_TRUE(result.exited);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out.substr(0, line.size()), line);
  }
  // A list without room for even the start cell.
  const auto result =
      test::run_child([&] { list(Routine::Five, 0.2, 0.3, 3.6, 1.4, 1.0, 1.0, 0, 0, 0, true); });
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(result.out.substr(0, 30), "SORRY - Exceeded limit of     ");
}

TEST(Gridline5, ManyStepsAcrossTheWalkCostOnlyTheirCrossings) {
  // Rows a million times finer than columns: a billion steps, of which only the first
  // thousand columns can be crossed.
  const double x1 = 0.2, y1 = 0.3, x2 = 1000.7, y2 = 999.9, dy = 1e-6;
  const Listed l = list(Routine::Five, x1, y1, x2, y2, 1.0, dy, 2000);
  ASSERT_EQ(l.count, 1001);
  for (int32_t k = 0; k < l.count; ++k) {
    const double xc = (k + 1 - 0.5) * 1.0;
    double xi = 0, yi = 0;
    ASSERT_TRUE(INTERSECTION_POINT(x1, y1, x2, y2, xc, y1 - dy, xc, y2 + dy, xi, yi));
    EXPECT_EQ(l.cells[std::size_t(k)], std::make_pair(int32_t(yi / dy) + 1, k + 1));
  }
}

// The walk of gridline_5 (four = false) or gridline_4 as written: every step in turn.
Listed reference_walk(bool four, double x1, double y1, double x2, double y2, double dx, double dy,
                      int32_t jOffset, int32_t iOffset) {
  Listed l;
  const auto cell = [](double q) { return int32_t(q) + 1; };
  const int32_t j1 = cell(y1 / dy), i1 = cell(x1 / dx), j2 = cell(y2 / dy), i2 = cell(x2 / dx);
  const double xlo = std::min(x1, x2) - dx, xhi = std::max(x1, x2) + dx;
  const double ylo = std::min(y1, y2) - dy, yhi = std::max(y1, y2) + dy;
  const int32_t n = std::max(std::abs(j2 - j1), std::abs(i2 - i1)) + 1;
  const bool steep = std::fabs(x2 - x1) < std::fabs(y2 - y1);
  double xi = 0, yi = 0;
  for (int32_t s = 1; s <= n; ++s) {
    if (!steep) {
      const double xc = (i1 + (s - 1) * (i2 - i1 >= 0 ? 1 : -1) - 0.5) * dx;
      if (INTERSECT_LINE_V2(x1, y1, x2, y2, xc, ylo, xc, yhi) == 3) {
        EXPECT_TRUE(INTERSECTION_POINT(x1, y1, x2, y2, xc, ylo, xc, yhi, xi, yi));
        l.cells.push_back({cell(yi / dy), cell(xi / dx)});
      } else if (s == 1 || s == n) {
        const double yh = ((s == 1 ? j1 : j2) - 0.5) * dy;
        if (!four) {
          if (INTERSECT_LINE_V2(x1, y1, x2, y2, xc - dx / 2, yh, xc + dx / 2, yh) == 3)
            l.cells.push_back({cell(yh / dy), cell(xc / dx)});
        } else if (INTERSECT_LINE_V2(x1, y1, x2, y2, xlo, yh, xhi, yh) == 3) {
          EXPECT_TRUE(INTERSECTION_POINT(x1, y1, x2, y2, xlo, yh, xhi, yh, xi, yi));
          l.cells.push_back({cell(yi / dy), cell(xi / dx)});
        }
      }
    } else {
      const double yc = (j1 + (s - 1) * (j2 - j1 >= 0 ? 1 : -1) - 0.5) * dy;
      if (INTERSECT_LINE_V2(x1, y1, x2, y2, xlo, yc, xhi, yc) == 3) {
        EXPECT_TRUE(INTERSECTION_POINT(x1, y1, x2, y2, xlo, yc, xhi, yc, xi, yi));
        l.cells.push_back({cell(yi / dy), cell(xi / dx)});
      } else if (s == 1 || s == n) {
        const double xh = ((s == 1 ? i1 : i2) - 0.5) * dx;
        if (!four) {
          if (INTERSECT_LINE_V2(x1, y1, x2, y2, xh, yc - dy / 2, xh, yc + dy / 2) == 3)
            l.cells.push_back({cell(yc / dy), cell(xh / dx)});
        } else if (INTERSECT_LINE_V2(x1, y1, x2, y2, xh, ylo, xh, yhi) == 3) {
          EXPECT_TRUE(INTERSECTION_POINT(x1, y1, x2, y2, xh, ylo, xh, yhi, xi, yi));
          l.cells.push_back({cell(yi / dy), cell(xi / dx)});
        }
      }
    }
  }
  for (auto& [j, i] : l.cells) {
    j += jOffset;
    i += iOffset;
  }
  l.count = int32_t(l.cells.size());
  return l;
}

TEST(Gridline5, SameCellsAsTheWalkAsWritten) {
  std::mt19937_64 rng(4242);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double sizes[] = {1.0, 0.5, 2.0, 0.3, 0.01, 40.0, 0.004};
  int longWalks = 0;
  for (int t = 0; t < 3000; ++t) {
    const double dx = sizes[rng() % 7], dy = sizes[rng() % 7];
    // Half of the segments have their ends on the centre lines and cell edges.
    const bool snap = t % 2 == 0;
    auto coord = [&](double s) {
      const double v = 6 * u(rng);
      return snap ? std::round(v / (s / 2)) * (s / 2) : v;
    };
    const double x1 = coord(dx), y1 = coord(dy), x2 = coord(dx), y2 = coord(dy);
    const bool four = rng() % 2;
    const int32_t jOffset = int32_t(rng() % 5), iOffset = int32_t(rng() % 5);
    if (SAME_POINT(x1, y1, x2, y2, 0.0001)) continue;
    const Listed want = reference_walk(four, x1, y1, x2, y2, dx, dy, jOffset, iOffset);
    const Listed got =
        list(four ? Routine::Four : Routine::Five, x1, y1, x2, y2, dx, dy, 5000, jOffset, iOffset);
    const int64_t steps = std::max(std::llabs(int64_t(y2 / dy) - int64_t(y1 / dy)),
                                   std::llabs(int64_t(x2 / dx) - int64_t(x1 / dx)));
    longWalks += steps > 64;
    ASSERT_EQ(got.cells, want.cells)
        << t << ": " << x1 << "," << y1 << " " << x2 << "," << y2 << " dx " << dx << " dy " << dy;
  }
  EXPECT_GT(longWalks, 300);
}

TEST(GridlineSteps, IndicesBelowOneTakeTheirPartner) {
  struct Case {
    int32_t a1, b1, a2, b2;
    int32_t ea1, eb1, ea2, eb2, n;
    double da, db;
  };
  const Case cases[] = {
      {0, 3, 5, 1, 5, 3, 5, 1, 3, 0.0, -1.0},
      {2, 1, 6, 4, 2, 1, 6, 4, 5, 1.0, 0.75},
      {0, 0, 0, 0, 0, 0, 0, 0, 1, 0.0, 0.0},
      {4, -2, 0, 7, 4, 7, 4, 7, 1, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    int32_t a1 = c.a1, b1 = c.b1, a2 = c.a2, b2 = c.b2, n = 0;
    double da = 9, db = 9;
    gridline_steps(a1, b1, a2, b2, n, da, db);
    EXPECT_EQ(a1, c.ea1);
    EXPECT_EQ(b1, c.eb1);
    EXPECT_EQ(a2, c.ea2);
    EXPECT_EQ(b2, c.eb2);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(da, c.da);
    EXPECT_EQ(db, c.db);
  }
}

TEST(GridlineSpacing, TheNinthArgumentGivesTheFirstSpacing) {
  for (auto* f : {&gridline_spacing, &gridline_spacing_2}) {
    int32_t n = 0;
    double s1 = 0, s2 = 0;
    f(1, 1, 4, 3, n, s1, s2, 6.0, 9.0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(s1, 3.0);
    EXPECT_EQ(s2, 2.0);
    f(2, 2, 2, 2, n, s1, s2, 6.0, 9.0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(s1, 0.0);
    EXPECT_EQ(s2, 0.0);
    f(std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 0, n, s1, s2,
      6.0, 9.0);
    EXPECT_EQ(n, std::numeric_limits<int32_t>::max());
  }
}

}  // namespace
}  // namespace vq2::geometry
