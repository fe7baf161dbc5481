#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "support/child.h"
#include "velquin2.h"

namespace vq2::geometry {
namespace {

// A polygon in ring-list form, built from its rings given without the closing vertex.
struct RingList {
  std::vector<double> x, y;
  std::vector<int32_t> ends;

  void add_ring(const std::vector<std::pair<double, double>>& ring) {
    for (const auto& [px, py] : ring) {
      x.push_back(px);
      y.push_back(py);
    }
    x.push_back(ring[0].first);  // closing vertex
    y.push_back(ring[0].second);
    ends.push_back(static_cast<int32_t>(x.size()));
    x.push_back(ring[1].first);  // trailing vertex
    y.push_back(ring[1].second);
  }
};

RingList make(std::initializer_list<std::vector<std::pair<double, double>>> rings) {
  RingList r;
  for (const auto& ring : rings) r.add_ring(ring);
  return r;
}

bool inside(const RingList& p, double x, double y, double xmin = 0.0) {
  const bool a = INSIDE_POLYGON(x, y, p.x, p.y, xmin, p.ends);
  const bool b = INSIDE_POLYGON_8(x, y, p.x, p.y, xmin, p.ends);
  const bool c = inside_ring_list(x, y, p.x, p.y, xmin, p.ends, 1, EdgeScan::Every);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  return a;
}

struct PointCase {
  const char* name;
  double x, y;
  bool in;
};

// A point on a left side is inside; on a right, top or bottom side, or at a corner, outside;
// for either orientation of the ring.
TEST(InsidePolygon, BoundaryRulesOfTheSquare) {
  const PointCase cases[] = {
      {"centre", 1, 1, true},
      {"left side", 0, 1, true},
      {"right side", 2, 1, false},
      {"top side", 1, 2, false},
      {"bottom side", 1, 0, false},
      {"lower left corner", 0, 0, false},
      {"lower right corner", 2, 0, false},
      {"upper right corner", 2, 2, false},
      {"upper left corner", 0, 2, false},
      {"left of it", -1, 1, false},
      {"right of it", 3, 1, false},
      {"above it", 1, 3, false},
  };
  const RingList ccw = make({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}});
  const RingList cw = make({{{0, 0}, {0, 2}, {2, 2}, {2, 0}}});
  const RingList ccw_from_top = make({{{2, 2}, {0, 2}, {0, 0}, {2, 0}}});
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inside(ccw, c.x, c.y), c.in);
    EXPECT_EQ(inside(cw, c.x, c.y), c.in);
    EXPECT_EQ(inside(ccw_from_top, c.x, c.y), c.in);
  }
}

TEST(InsidePolygon, UnitSquareOfTheRingListForm) {
  // (0,0), (1,0), (1,1), (0,1), (0,0), (1,0); n = 6, part end 5.
  const std::vector<double> x = {0, 1, 1, 0, 0, 1}, y = {0, 0, 1, 1, 0, 0};
  const std::vector<int32_t> ends = {5};
  EXPECT_TRUE(INSIDE_POLYGON(0.5, 0.5, x, y, 0.0, ends));
  EXPECT_TRUE(INSIDE_POLYGON(0.0, 0.5, x, y, 0.0, ends));
  EXPECT_FALSE(INSIDE_POLYGON(1.0, 0.5, x, y, 0.0, ends));
  EXPECT_FALSE(INSIDE_POLYGON(0.5, 1.0, x, y, 0.0, ends));
  EXPECT_FALSE(INSIDE_POLYGON(0.5, 0.0, x, y, 0.0, ends));
}

TEST(InsidePolygon, HoleIsOutside) {
  const RingList p = make({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}});
  const PointCase cases[] = {
      {"in the ring", 1, 5, true},       {"in the hole", 5, 5, false},
      {"hole's left side", 3, 5, false}, {"hole's right side", 7, 5, true},
      {"hole's top side", 5, 7, true},   {"hole's bottom side", 5, 3, true},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inside(p, c.x, c.y), c.in);
  }
}

TEST(InsidePolygon, RayThroughAVertex) {
  // The ray through the left corner (2, 0), where the boundary goes on to the other side,
  // counts one crossing.
  const RingList diamond = make({{{4, -2}, {6, 0}, {4, 2}, {2, 0}}});
  EXPECT_TRUE(inside(diamond, 5, 0));
  // The ray touches the tip (3, 0) of a notch whose edges both lie above it: no crossing.
  const RingList notched = make({{{0, -3}, {10, -3}, {10, 3}, {4, 3}, {3, 0}, {2, 3}, {0, 3}}});
  EXPECT_TRUE(inside(notched, 6, 0));
  EXPECT_FALSE(inside(notched, 3, 2));
  // The ray runs along a horizontal edge left of the point.
  const RingList step = make({{{0, 0}, {6, 0}, {6, 4}, {3, 4}, {3, 2}, {1, 2}, {1, 4}, {0, 4}}});
  EXPECT_TRUE(inside(step, 4, 2));
  EXPECT_FALSE(inside(step, 2, 3));
}

// A ring whose second vertex lies on the ray's line, left of the point: the edge into that
// vertex is examined last, so the side the boundary came from is that of the ring's own
// vertex before it, not a value left by another ring.
TEST(InsidePolygon, SecondVertexOnTheRayUsesItsOwnRing) {
  const std::vector<std::pair<double, double>> diamond = {{1, 1}, {0, 0}, {1, -1}, {2, 0}};
  EXPECT_TRUE(inside(make({diamond}), 1, 0));
  // A first ring to the right leaves "from below" behind; the diamond's own edge comes from
  // above.
  const std::vector<std::pair<double, double>> right = {{20, -2}, {22, 0}, {24, -2}};
  EXPECT_TRUE(inside(make({right, diamond}), 1, 0));
  // The ring's second vertex followed by a horizontal run on the line.
  const std::vector<std::pair<double, double>> flat = {{0, 2},  {0, 0},  {1, 0},
                                                       {1, -2}, {3, -2}, {3, 2}};
  EXPECT_TRUE(inside(make({right, flat}), 2, 0));
  EXPECT_TRUE(inside(make({flat}), 2, 0));
}

TEST(InsidePolygon, TooFewVerticesOrEdgesAfterAPartEndThatIsNeverMet) {
  const std::vector<double> x = {0, 2, 2, 0, 0, 2}, y = {0, 0, 2, 2, 0, 0};
  // Nothing to examine.
  EXPECT_FALSE(INSIDE_POLYGON(1, 1, std::span(x).first(2), std::span(y).first(2), 0.0,
                              std::vector<int32_t>{}));
  // Part ends outside the walk: the ring's edges run on to the end of the vertex list.
  for (int32_t end : {-5, 0, 1, 6, 99, std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(end);
    EXPECT_TRUE(INSIDE_POLYGON(1, 1, x, y, 0.0, std::vector<int32_t>{end}));
  }
}

const std::string kUsedUp =
    "\nInvalid number of polygons in region sent to inside_polygon routine ";

TEST(InsidePolygon, PartEndsUsedUpEndTheProcess) {
  // A second ring after the first, but a part-end list of one entry.
  RingList two = make({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{5, 5}, {6, 5}, {6, 6}}});
  two.ends.resize(1);
  struct Case {
    const char* name;
    bool eight;
    std::vector<int32_t> ends;
    std::string tag;
  };
  const Case cases[] = {
      {"INSIDE_POLYGON", false, two.ends, "[1]"},
      {"INSIDE_POLYGON_8", true, two.ends, "[2]"},
      {"empty part-end list", false, {}, "[1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = test::run_child([&] {
      if (c.eight)
        INSIDE_POLYGON_8(1, 1, two.x, two.y, 0.0, c.ends);
      else
        INSIDE_POLYGON(1, 1, two.x, two.y, 0.0, c.ends);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_NE(r.status, 0);
    const std::string expected = kUsedUp + c.tag + " - contact support@velquin2.org\n";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
  }
}

TEST(InsidePolygon, ExportedFormTakesArgumentsByAddress) {
  const RingList p = make({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}});
  const int32_t n = static_cast<int32_t>(p.x.size()), np = 1;
  double x = 1, y = 1, xmin = 0;
  EXPECT_EQ(::INSIDE_POLYGON(&x, &y, p.x.data(), p.y.data(), &n, &xmin, p.ends.data(), &np), -1);
  x = 2;
  EXPECT_EQ(::INSIDE_POLYGON_8(&x, &y, p.x.data(), p.y.data(), &n, &xmin, p.ends.data(), &np), 0);
  const int32_t none = 0;
  const auto r = test::run_child(
      [&] { ::INSIDE_POLYGON_8(&x, &y, p.x.data(), p.y.data(), &n, &xmin, p.ends.data(), &none); });
  EXPECT_EQ(r.out.substr(0, kUsedUp.size() + 3), kUsedUp + "[2]");
}

// The filter that skips edges far from the ray gives the result of examining every edge,
// also on rings with many vertices exactly on the ray's line, repeated vertices, NaN and
// infinite coordinates, and on points where the filter cannot be used.
TEST(InsidePolygon, FilteredScanEqualsFullScan) {
  std::mt19937_64 random(12345);
  std::uniform_int_distribution<int> coordinate(-6, 6);
  std::uniform_int_distribution<int> ring_size(3, 300);
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 1e-300, -1e-300, 0.5};
  long compared = 0, inside_count = 0;
  for (int polygon = 0; polygon < 40; ++polygon) {
    RingList p;
    const int rings = 1 + polygon % 3;
    for (int k = 0; k < rings; ++k) {
      std::vector<std::pair<double, double>> ring(static_cast<std::size_t>(ring_size(random)));
      for (auto& [x, y] : ring) {
        x = coordinate(random);
        y = coordinate(random);
        if (polygon % 5 == 4 && random() % 50 == 0) y = specials[random() % 5];
      }
      p.add_ring(ring);
    }
    for (int q = 0; q < 200; ++q) {
      const double x = coordinate(random) / 2.0;
      const double y = q % 7 == 0 ? coordinate(random) / 3.0 : coordinate(random) / 2.0;
      const double xmin = q % 11 == 0 ? x + 9.5 : -6.0;  // the ray's start close to the point
      const bool every = inside_ring_list(x, y, p.x, p.y, xmin, p.ends, 2, EdgeScan::Every);
      ASSERT_EQ(INSIDE_POLYGON_8(x, y, p.x, p.y, xmin, p.ends), every)
          << "polygon " << polygon << " point " << x << ", " << y;
      for (EdgeScan form : {EdgeScan::FilteredPortable, EdgeScan::FilteredAvx2})
        ASSERT_EQ(inside_ring_list(x, y, p.x, p.y, xmin, p.ends, 2, form), every);
      ++compared;
      inside_count += every;
    }
  }
  EXPECT_EQ(compared, 8000);
  EXPECT_GT(inside_count, 100);  // both answers occur
}

// Away from the boundary the test agrees with the even-odd rule of an independent crossing
// count, on a star-shaped ring of many vertices with a hole.
TEST(InsidePolygon, AgreesWithTheEvenOddRuleAwayFromTheBoundary) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> radius(5.0, 10.0), unit(-12.0, 12.0);
  constexpr int kVertices = 1000;
  std::vector<std::pair<double, double>> star, hole;
  for (int i = 0; i < kVertices; ++i) {
    const double a = 2 * M_PI * i / kVertices;
    const double r = radius(random);
    star.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  for (int i = 0; i < 8; ++i) {
    const double a = 2 * M_PI * i / 8;
    hole.emplace_back(2 * std::cos(a), 2 * std::sin(a));
  }
  const RingList p = make({star, hole});
  const auto even_odd = [&](double x, double y) {
    bool odd = false;
    for (const auto* ring : {&star, &hole}) {
      const std::size_t m = ring->size();
      for (std::size_t i = 0; i < m; ++i) {
        const auto [x1, y1] = (*ring)[i];
        const auto [x2, y2] = (*ring)[(i + 1) % m];
        if ((y1 > y) != (y2 > y) && x < x1 + (y - y1) / (y2 - y1) * (x2 - x1)) odd = !odd;
      }
    }
    return odd;
  };
  int in = 0;
  for (int q = 0; q < 3000; ++q) {
    const double x = unit(random), y = unit(random);
    const bool expected = even_odd(x, y);
    EXPECT_EQ(INSIDE_POLYGON_8(x, y, p.x, p.y, -12.0, p.ends), expected) << x << ", " << y;
    in += expected;
  }
  EXPECT_GT(in, 500);
}

}  // namespace
}  // namespace vq2::geometry
