/*
 * Tests the hydraulic helpers against hand-worked numbers: HYD_PARAM gives the wet area, top width
 * and wetted perimeter of one bed segment under a water level, HYD_PARAM2 splits a segment at its
 * midpoint, and CIRCLE_WIDTH gives a chord width from radius and depth.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/geometry.h"
#include "velquin2.h"

namespace vq2::geometry {
namespace {

struct SegmentCase {
  const char* name;
  double x1, z1, x2, z2, wl, g;
  double area, width, wetted;
};

TEST(HydParam, WetPartOfASegment) {
  // With level 1 the bed (0,0)-(10,2) is wet up to x = 5, so width 5, area 5·1/2 = 2.5, and wetted
  // length is sqrt(25 + 1) = sqrt(26); g of zero or below yields zeros.
  const SegmentCase cases[] = {
      {"first end wet", 0, 0, 10, 2, 1, 1, 2.5, 5, std::sqrt(26.0)},
      {"second end wet", 0, 2, 10, 0, 1, 1, 2.5, 5, std::sqrt(26.0)},
      {"fully wet", 0, 0, 10, 2, 3, 1, 20, 10, std::sqrt(104.0)},
      {"dry", 0, 0, 10, 2, -1, 1, 0, 0, 0},
      {"switched off", 0, 0, 10, 2, 3, 0, 0, 0, 0},
      {"switched off, negative", 0, 0, 10, 2, 3, -1, 0, 0, 0},
      {"level at z1 below z2", 0, 0, 10, 2, 0, 1, 0, 0, 0},
      {"level segment at the level", 0, 1, 10, 1, 1, 1, 0, 10, 10},
      {"running toward smaller x", 10, 0, 0, 0, 1, 1, -10, -10, 10},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    double area = -1, width = -1, wetted = -1;
    HYD_PARAM(c.x1, c.z1, c.x2, c.z2, c.wl, c.g, area, width, wetted);
    EXPECT_EQ(area, c.area);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(wetted, c.wetted);
  }
}

TEST(HydParam2, HalvesSwitchedSeparately) {
  double a1 = -1, a2 = -1, w1 = -1, w2 = -1, p1 = -1, p2 = -1;
  HYD_PARAM2(0, 0, 1, 10, 2, 0, 3, a1, a2, w1, w2, p1, p2);
  double a, w, p;
  // The first half runs from (0,0) to the midpoint (5,1).
  HYD_PARAM(0, 0, 5, 1, 3, 1, a, w, p);
  EXPECT_EQ(a1, a);
  EXPECT_EQ(w1, w);
  EXPECT_EQ(p1, p);
  EXPECT_EQ(a1, 12.5);
  EXPECT_EQ(a2, 0.0);
  EXPECT_EQ(w2, 0.0);
  EXPECT_EQ(p2, 0.0);

  HYD_PARAM2(0, 0, 1, 10, 2, 1, 1, a1, a2, w1, w2, p1, p2);
  EXPECT_EQ(a1, 2.5);
  EXPECT_EQ(w1, 5.0);
  EXPECT_EQ(a2, 0.0);
}

// Radius 5 at depth 2 gives 2·sqrt(25 − 9) = 8; depths within 5e-6 of empty or full give 0.
TEST(CircleWidth, DryAndFullWithinTheTolerance) {
  EXPECT_EQ(CIRCLE_WIDTH(1, 1), 2.0);
  EXPECT_EQ(CIRCLE_WIDTH(1, 2), 0.0);
  EXPECT_EQ(CIRCLE_WIDTH(1, 0), 0.0);
  EXPECT_EQ(CIRCLE_WIDTH(1, 1.999995), 0.0);
  EXPECT_EQ(CIRCLE_WIDTH(1, 0.000005), 0.0);
  EXPECT_EQ(CIRCLE_WIDTH(5, 2), 8.0);
  EXPECT_GT(CIRCLE_WIDTH(1, 1.99998), 0.0);
}

// The global forms take every argument by pointer.
TEST(ExportedHydraulics, ArgumentsByAddress) {
  double x1 = 0, z1 = 0, x2 = 10, z2 = 2, wl = 1, g = 1, area, width, wetted;
  ::HYD_PARAM(&x1, &z1, &x2, &z2, &wl, &g, &area, &width, &wetted);
  EXPECT_EQ(area, 2.5);
  EXPECT_EQ(width, 5.0);
  double r = 1, d = 1;
  EXPECT_EQ(::CIRCLE_WIDTH(&r, &d), 2.0);
}

}  // namespace
}  // namespace vq2::geometry
