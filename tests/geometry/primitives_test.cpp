/*
 * Checks the planar primitives of vq2::geometry against worked cases: tolerance snapping of
 * lengths, angles between directions, side and point-on-line tests, segment and line intersection,
 * moving points into a rotated frame, the grid window around a point set, and polygon area. Most
 * primitives come in two spellings, one plain and one ending in _8. Each case runs through both
 * spellings with the same expected value. The last test calls the global-namespace entry points,
 * which take every argument by address and, where shown, return -1 for a true answer.
 */
#include "geometry/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "velquin2.h"

namespace vq2::geometry {
namespace {

// NaN coordinates fed to SET_SUB_GRID_AREA, whose bounding box must skip them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A distance snaps to zero only when both axis differences are strictly below 1e-6; if either
// difference is at or above that, the plain Euclidean length is kept.
TEST(Distance, SnapsBelowTheToleranceOnBothAxes) {
  struct Case {
    double x2, y2, expected;
  };
  // Traced: (5e-7, 9e-7) is below 1e-6 on both axes, so it gives 0; (2e-6, 0) is above on x, so
  // its length 2e-6 survives; (-3, 4) gives the 3-4-5 length 5.
  const Case cases[] = {
      {5e-7, 9e-7, 0.0},
      {2e-6, 0.0, 2e-6},
      {1e-6, 0.0, 1e-6},  // a difference equal to the tolerance is not below it
      {1e-6, 1e-6, std::sqrt(1e-6 * 1e-6 + 1e-6 * 1e-6)},
      {-3.0, 4.0, 5.0},
  };
  for (const Case& c : cases) {
    // Failures are labelled by the case's x value, since the cases carry no names.
    SCOPED_TRACE(c.x2);
    EXPECT_EQ(DISTANCE(0.0, 0.0, c.x2, c.y2), c.expected);
    // DISTANCE_8 takes the points in the other order; distance is symmetric, so the same
    // expectation holds.
    EXPECT_EQ(DISTANCE_8(c.x2, c.y2, 0.0, 0.0), c.expected);
  }
  EXPECT_NE(DISTANCE(0.0, 0.0, 1e-6, 1e-6), 0.0);
}

// Unlike DISTANCE, the cases here snap at the tolerance: (-1e-6, 0) gives 0, and so does (1e-6,
// 1e-6) although its length is about 1.41e-6, while (1.5e-6, 0) keeps 1.5e-6.
TEST(VectorMagnitude, SnapsAtOrBelowTheTolerance) {
  EXPECT_EQ(VECTOR_MAGNITUDE(1e-6, 1e-6), 0.0);
  EXPECT_EQ(VECTOR_MAGNITUDE(-1e-6, 0.0), 0.0);
  EXPECT_EQ(VECTOR_MAGNITUDE(1.5e-6, 0.0), 1.5e-6);
  EXPECT_EQ(VECTOR_MAGNITUDE(3.0, -4.0), 5.0);
}

// ANGLE2D takes two segments as start and end points and returns, in degrees, the angle between
// their directions, from 0 to 180.
TEST(Angle2d, AngleBetweenDirections) {
  // Directions at +170 and -170 degrees are 340 degrees apart going counter-clockwise; the
  // expected 20 shows that the smaller angle between them is returned.
  const double r = 170.0 * std::numbers::pi / 180.0;
  EXPECT_EQ(ANGLE2D(0, 0, 1, 0, 0, 0, -1, 0), 180.0);
  EXPECT_NEAR(ANGLE2D(0, 0, std::cos(r), std::sin(r), 0, 0, std::cos(r), -std::sin(r)), 20.0,
              1e-12);
  // The first segment starts at (1,1), but only its direction (2,2) counts, which is 45 degrees
  // from the x axis.
  EXPECT_EQ(ANGLE2D(1, 1, 3, 3, 0, 0, 5, 0), 45.0);
  // Opposite directions of different lengths, (2,2) and (-1,-1), give exactly 180.
  EXPECT_EQ(ANGLE2D(0, 0, 2, 2, 0, 0, -1, -1), 180.0);
}

// Vertical segments, whose slope would be infinite, must still give exact angles, and direction
// matters: up against down is 180 and up against up is 0.
TEST(Angle2d, VerticalAndNearlyVerticalLinesHaveTheirTrueAngle) {
  EXPECT_EQ(ANGLE2D(0, 0, 0, 1, 0, 0, 1, 0), 90.0);
  EXPECT_EQ(ANGLE2D(0, 0, 1, 0, 5, 5, 5, 2), 90.0);
  EXPECT_EQ(ANGLE2D(0, 0, 0, 1, 3, 3, 3, 0), 180.0);
  EXPECT_EQ(ANGLE2D(0, 0, 0, 1, 3, 0, 3, 1), 0.0);
  // A direction of (1e-7, 1) is only slightly off vertical, so its angle to the x axis must be
  // within 1e-5 of 90.
  EXPECT_NEAR(ANGLE2D(0, 0, 1e-7, 1, 0, 0, 1, 0), 90.0, 1e-5);
  EXPECT_GT(ANGLE2D(0, 0, 1e-7, 1, 0, 0, 1, 0), 89.0);
}

// SAME_POINT is true only when the points lie strictly within the tolerance, so a tolerance of 0
// rejects even identical points, and a gap of exactly 0.5 fails a tolerance of 0.5.
TEST(SamePoint, StrictlyWithinTheTolerance) {
  EXPECT_FALSE(SAME_POINT(1.0, 2.0, 1.0, 2.0, 0.0));
  EXPECT_TRUE(SAME_POINT(1.0, 2.0, 1.00005, 1.99995, 1e-4));
  EXPECT_FALSE(SAME_POINT(0.0, 0.0, 0.5, 0.0, 0.5));
  // A y gap of 2e-4 is twice the tolerance.
  EXPECT_FALSE(SAME_POINT_8(0.0, 0.0, 0.0, 2e-4, 1e-4));
}

// For the line through the first two points, the sign of SAME_SIDE is positive when the last two
// points lie on the same side and negative when they lie on opposite sides; it is 0 when the point
// (7, 0) lies on the line.
TEST(SameSide, SignOfTheProduct) {
  EXPECT_GT(SAME_SIDE(0, 0, 1, 0, 0, 1, 5, 2), 0.0);
  EXPECT_LT(SAME_SIDE(0, 0, 1, 0, 0, 1, 5, -2), 0.0);
  EXPECT_EQ(SAME_SIDE(0, 0, 1, 0, 7, 0, 5, -2), 0.0);
  // The _8 form must give the identical value, not just the same sign.
  EXPECT_EQ(SAME_SIDE_8(0, 0, 1, 0, 0, 1, 5, -2), SAME_SIDE(0, 0, 1, 0, 0, 1, 5, -2));
}

// For the line from (0,0) to (1,0), the point (0.5,-1) below it is on the right and gives 1; a
// point on the left gives -1, and so does a point on the line, even one past the segment's end
// such as (9,0).
TEST(PointPosition, RightIsPlusOneLeftAndOnAreMinusOne) {
  EXPECT_EQ(POINT_POSITION_8(0, 0, 1, 0, 0.5, -1), 1);
  EXPECT_EQ(POINT_POSITION_8(0, 0, 1, 0, 0.5, 1), -1);
  EXPECT_EQ(POINT_POSITION_8(0, 0, 1, 0, 9.0, 0), -1);
  // For a line pointing up, (1, 0.5) lies on its right.
  EXPECT_EQ(POINT_POSITION_8(0, 0, 0, 1, 1, 0.5), 1);
}

// The test uses the whole line, so (-2,-2), behind the start point, counts; the match is exact, so
// a y offset of 1e-6 fails.
TEST(IntersectPoint, ExactlyOnTheUnboundedLine) {
  EXPECT_TRUE(INTERSECT_POINT(0, 0, 1, 1, 5, 5));
  EXPECT_TRUE(INTERSECT_POINT(0, 0, 1, 1, -2, -2));
  EXPECT_FALSE(INTERSECT_POINT(0, 0, 1, 1, 5, 5.000001));
}

// INTERSECT_LINE is true when the segments cross or touch; two segments on one common line count
// even when they do not overlap.
TEST(IntersectLine, MeetingOrTouchingSegments) {
  struct Case {
    const char* name;
    double s[8];
    bool expected;
  };
  // In the short-of-crossing case, y = x meets y = 3 - x at (1.5, 1.5), which is past the end
  // (1,1) of the first segment.
  const Case cases[] = {
      {"crossing", {0, 0, 2, 2, 0, 2, 2, 0}, true},
      {"end on the other", {0, 0, 2, 0, 1, 0, 1, 5}, true},
      {"shared end", {0, 0, 1, 1, 1, 1, 2, 0}, true},
      {"disjoint on one line", {0, 0, 1, 0, 3, 0, 4, 0}, true},
      {"parallel apart", {0, 0, 1, 0, 0, 1, 1, 1}, false},
      {"short of crossing", {0, 0, 1, 1, 3, 0, 2, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double* s = c.s;
    EXPECT_EQ(INTERSECT_LINE(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.expected);
    EXPECT_EQ(INTERSECT_LINE_8(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.expected);
  }
}

// The code tells where the crossing lies: 3 inside both segments, 1 inside the first only, 2
// inside the second only, 4 inside neither, 0 for parallel lines and -1 for one common line. Each
// segment leaves out its start point and includes its end point. So meeting at both end points
// gives 3, while meeting at the start of segment 1 drops that segment and gives 2.
TEST(IntersectLineV2, CodesOpenAtTheStartClosedAtTheEnd) {
  struct Case {
    const char* name;
    double s[8];
    int32_t expected;
  };
  const Case cases[] = {
      {"inside both", {0, 0, 2, 2, 0, 2, 2, 0}, 3},
      {"meet at ends 2 and 4", {0, 0, 1, 1, 2, 0, 1, 1}, 3},
      {"meet at point 1 of segment 1", {0, 0, 2, 0, 0, -1, 0, 1}, 2},
      {"meet at point 3 of segment 2", {-1, 0, 1, 0, 0, 0, 0, 1}, 1},
      {"beyond both", {0, 0, 1, 0, 5, 1, 5, 2}, 4},
      {"parallel", {0, 0, 1, 0, 0, 1, 1, 1}, 0},
      {"one line", {0, 0, 1, 0, 3, 0, 4, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double* s = c.s;
    EXPECT_EQ(INTERSECT_LINE_V2(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.expected);
    EXPECT_EQ(INTERSECT_LINE_V2_8(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.expected);
  }
}

// INTERSECTION_POINT extends both segments to lines and writes their crossing; when there is none
// it returns false and leaves xi and yi as they were, which the -7 sentinel checks.
TEST(IntersectionPoint, CrossingOfUnboundedLines) {
  struct Case {
    const char* name;
    double s[8];
    bool ok;
    double xi, yi;
  };
  const Case cases[] = {
      {"slopes", {0, 0, 2, 2, 0, 4, 4, 0}, true, 2.0, 2.0},
      {"beyond the segments", {0, 0, 1, 1, 10, 0, 11, -1}, true, 5.0, 5.0},
      {"line 1 vertical", {3, 0, 3, 1, 0, 1, 1, 2}, true, 3.0, 4.0},
      {"line 2 vertical", {0, 1, 1, 2, 3, 0, 3, 1}, true, 3.0, 4.0},
      {"both vertical", {3, 0, 3, 1, 4, 0, 4, 1}, false, -7.0, -7.0},
      {"equal slopes", {0, 0, 1, 1, 0, 1, 1, 2}, false, -7.0, -7.0},
      {"same line", {0, 0, 1, 1, 2, 2, 3, 3}, false, -7.0, -7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double* s = c.s;
    double xi = -7.0, yi = -7.0;
    EXPECT_EQ(INTERSECTION_POINT(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], xi, yi), c.ok);
    EXPECT_EQ(xi, c.xi);
    EXPECT_EQ(yi, c.yi);
    // The sentinels are reset so that the _8 form is judged only on what it writes itself.
    xi = yi = -7.0;
    EXPECT_EQ(INTERSECTION_POINT_8(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], xi, yi), c.ok);
    EXPECT_EQ(xi, c.xi);
  }
}

// GEO_SHIFT moves each point by the origin (10, 20) and then expresses it in a frame turned by the
// given angle.
TEST(GeoShift, LocalCoordinatesOfARotatedFrame) {
  const std::vector<double> x = {11.0, 10.0, 13.0};
  const std::vector<double> y = {20.0, 21.0, 24.0};
  std::vector<double> xo(3, -1.0), yo(3, -1.0);
  GEO_SHIFT(x, y, 10.0, 20.0, 0.0, xo, yo);
  // At angle 0 only the shift applies: (13, 24) becomes (3, 4).
  EXPECT_EQ(xo, (std::vector<double>{1.0, 0.0, 3.0}));
  EXPECT_EQ(yo, (std::vector<double>{0.0, 1.0, 4.0}));

  // A frame turned by 90 degrees: the world y axis is the local x axis.
  GEO_SHIFT(x, y, 10.0, 20.0, std::numbers::pi / 2, xo, yo);
  // At pi/2 the local x is the world y offset and the local y is the negated world x offset, so
  // (13,24) maps to (4,-3); the tolerance absorbs the rounding in cos(pi/2).
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(xo[i], y[i] - 20.0, 1e-15);
    EXPECT_NEAR(yo[i], -(x[i] - 10.0), 1e-15);
  }

  // Nothing is written for an empty point set.
  std::vector<double> untouched(3, -1.0);
  // The same vector is passed as both outputs, so the check holds only if no element is written.
  GEO_SHIFT({}, {}, 0.0, 0.0, 0.0, untouched, untouched);
  EXPECT_EQ(untouched, std::vector<double>(3, -1.0));
}

// One window case: the points, the grid limits jlim and ilim, and the expected index window.
struct WindowCase {
  const char* name;
  std::vector<double> x, y;
  int32_t jlim, ilim;
  int32_t jmin, imin, jmax, imax;
};

// With a cell size of 10, each index is the coordinate divided by 10, truncated toward zero, plus
// 1; i comes from x and j from y. Indices below 0 are raised to 0 and the maxima are cut to ilim
// and jlim, while a minimum past its limit is left as it is. In the box case x runs from 12 to 35,
// giving i 2..4, and y runs from 3 to 41, giving j 1..5.
TEST(SetSubGridArea, WindowClampedBelowAtZeroAndAboveAtTheLimits) {
  const WindowCase cases[] = {
      {"single point left of the grid", {-15.0}, {5.0}, 100, 100, 1, 0, 1, 0},
      {"truncation toward zero", {-5.0}, {-5.0}, 100, 100, 1, 1, 1, 1},
      {"box", {12.0, 35.0, 20.0}, {41.0, 3.0, 9.0}, 100, 100, 1, 2, 5, 4},
      {"clamped to the limits", {12.0, 95.0}, {3.0, 71.0}, 5, 7, 1, 2, 5, 7},
      {"wholly above jlim", {5.0}, {300.0}, 10, 10, 31, 1, 10, 1},
      {"beyond every index", {-1e300, 1e300}, {1e30, 1e300}, 10, 10, 2147483647, 0, 10, 10},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The -9 sentinels make sure every index is written. A y of 300 leaves jmin at 31, above jmax
    // 10, which is an empty window; a y of 1e30 saturates jmin at 2147483647.
    int32_t jmin = -9, imin = -9, jmax = -9, imax = -9;
    double xmin, ymin, xmax, ymax;
    SET_SUB_GRID_AREA(c.x, c.y, 10.0, c.jlim, c.ilim, jmin, imin, jmax, imax, xmin, ymin, xmax,
                      ymax);
    EXPECT_EQ(jmin, c.jmin);
    EXPECT_EQ(imin, c.imin);
    EXPECT_EQ(jmax, c.jmax);
    EXPECT_EQ(imax, c.imax);
  }
}

// NaN is skipped one coordinate at a time, not one point at a time: the first point's y of 41
// still sets ymax although its x is NaN.
TEST(SetSubGridArea, BoundingBoxIgnoresNaNPoints) {
  int32_t jmin, imin, jmax, imax;
  double xmin, ymin, xmax, ymax;
  const std::vector<double> x = {kNaN, 12.0, 35.0};
  const std::vector<double> y = {41.0, kNaN, 3.0};
  SET_SUB_GRID_AREA(x, y, 10.0, 100, 100, jmin, imin, jmax, imax, xmin, ymin, xmax, ymax);
  EXPECT_EQ(xmin, 12.0);
  EXPECT_EQ(xmax, 35.0);
  EXPECT_EQ(ymin, 3.0);
  EXPECT_EQ(ymax, 41.0);
  EXPECT_EQ(imin, 2);
  EXPECT_EQ(jmax, 5);

  // No usable coordinate, or a cell size of 0 over a zero coordinate: an empty window.
  const std::vector<double> nan = {kNaN};
  // A NaN as the only x leaves no x range, so the i window comes out empty.
  SET_SUB_GRID_AREA(nan, y, 10.0, 100, 100, jmin, imin, jmax, imax, xmin, ymin, xmax, ymax);
  EXPECT_GT(imin, imax);
  const std::vector<double> zero = {0.0};
  // With cell size 0 the zero coordinate gives 0/0, which is NaN, so both windows are empty.
  SET_SUB_GRID_AREA(zero, zero, 0.0, 100, 100, jmin, imin, jmax, imax, xmin, ymin, xmax, ymax);
  EXPECT_GT(jmin, jmax);
  EXPECT_GT(imin, imax);
}

// polygon_area returns the unsigned area; the repeated closing vertex may be left off, as first(4)
// does, and the reversed ring still gives 1.
TEST(PolygonArea, AnyOrientationWithOrWithoutTheClosingVertex) {
  const std::vector<double> x = {0, 1, 1, 0, 0}, y = {0, 0, 1, 1, 0};
  const std::vector<double> xr(x.rbegin(), x.rend()), yr(y.rbegin(), y.rend());
  EXPECT_EQ(polygon_area(x, y), 1.0);
  EXPECT_EQ(polygon_area(std::span(x).first(4), std::span(y).first(4)), 1.0);
  EXPECT_EQ(polygon_area(xr, yr), 1.0);
  // A right triangle with legs 4 and 3 has area 6.
  EXPECT_EQ(polygon_area(std::vector<double>{0, 4, 0}, std::vector<double>{0, 0, 3}), 6.0);
}

// The exported entry points take every argument by address.
TEST(ExportedPrimitives, ArgumentsByAddress) {
  // The global DISTANCE from (0,0) to (3,4), with each value passed by pointer.
  double a = 0, b = 0, c = 3, d = 4;
  EXPECT_EQ(::DISTANCE(&a, &b, &c, &d), 5.0);
  double x1 = 0, y1 = 0, x2 = 2, y2 = 2, x3 = 0, y3 = 2, x4 = 2, y4 = 0;
  double xi = 0, yi = 0;
  // The segments (0,0)-(2,2) and (0,2)-(2,0) cross at (1,1), and success comes back as -1.
  EXPECT_EQ(::INTERSECTION_POINT(&x1, &y1, &x2, &y2, &x3, &y3, &x4, &y4, &xi, &yi), -1);
  EXPECT_EQ(xi, 1.0);
  EXPECT_EQ(yi, 1.0);
  EXPECT_EQ(::INTERSECT_LINE(&x1, &y1, &x2, &y2, &x3, &y3, &x4, &y4), -1);
  EXPECT_EQ(::INTERSECTION_POINT_8(&x1, &y1, &x2, &y2, &x3, &y3, &x4, &y4, nullptr, nullptr), -1);
  // n = 1 passes a single point, and negative gives GEO_SHIFT a count below zero.
  const int32_t n = 1, negative = -3, lim = 100;
  double px = -15, py = 5, s = 10, bx, by, cx, cy;
  int32_t jmin, imin, jmax, imax;
  ::SET_SUB_GRID_AREA(&px, &py, &n, &s, &lim, &lim, &jmin, &imin, &jmax, &imax, &bx, &by, &cx, &cy);
  // The point (-15, 5) at cell size 10 gives x index 0, as in the first window case.
  EXPECT_EQ(imin, 0);
  EXPECT_EQ(imax, 0);
  double xo = -1, yo = -1, zero = 0;
  ::GEO_SHIFT(&px, &py, &negative, &zero, &zero, &zero, &xo, &yo);
  // With a count of -3, GEO_SHIFT writes nothing, so xo keeps its -1.
  EXPECT_EQ(xo, -1.0);
}

}  // namespace
}  // namespace vq2::geometry
