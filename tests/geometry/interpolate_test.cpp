#include <gtest/gtest.h>

#include <array>

#include "geometry/geometry.h"
#include "velquin2.h"

namespace vq2::geometry {
namespace {

using Tri = std::array<double, 3>;

// Corner values of z = x + 2y on V1 (0, 0), V2 (4, 0), V3 (0, 4).
const Tri kX = {0, 4, 0}, kY = {0, 0, 4}, kZ = {0, 4, 8};

TEST(InterpolateTriangle, ValuesInsideOnTheEdgeAndAtTheCorner) {
  struct Case {
    const char* name;
    double x, y, z;
  };
  const Case cases[] = {
      {"on the edge V1V2", 1.0, 0.0, 1.0},
      {"at V3", 0.0, 4.0, 8.0},
      {"at V2", 4.0, 0.0, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double z = 0;
    EXPECT_TRUE(INTERPOLATE_TRIANGLE(c.x, c.y, kX, kY, kZ, z));
    EXPECT_EQ(z, c.z);
    EXPECT_TRUE(INTERPOLATE_TRIANGLE_8(c.x, c.y, kX, kY, kZ, z));
    EXPECT_EQ(z, c.z);
  }
  double z = 0;
  EXPECT_TRUE(INTERPOLATE_TRIANGLE(1.0, 1.0, kX, kY, kZ, z));
  EXPECT_NEAR(z, 3.0, 1e-14);
}

TEST(InterpolateTriangle, ParallelLinesFail) {
  double z = 0;
  // V3P parallel to V1V2.
  EXPECT_FALSE(INTERPOLATE_TRIANGLE(1.0, 4.0, kX, kY, kZ, z));
  EXPECT_EQ(z, -99999.0);
  // V1V2 vertical and the point at V3: the line from V3 to itself counts as vertical.
  const Tri vx = {0, 0, 4}, vy = {0, 4, 2};
  z = 0;
  EXPECT_FALSE(INTERPOLATE_TRIANGLE_8(4.0, 2.0, vx, vy, kZ, z));
  EXPECT_EQ(z, -99999.0);
}

TEST(InterpolateTriangleNoChecks, SameInterpolationWithoutFailurePath) {
  double z = 0, z8 = 0;
  INTERPOLATE_TRIANGLE_NO_CHECKS(1.0, 0.0, kX, kY, kZ, z);
  EXPECT_EQ(z, 1.0);
  INTERPOLATE_TRIANGLE_NO_CHECKS(1.0, 1.0, kX, kY, kZ, z);
  INTERPOLATE_TRIANGLE_NO_CHECKS_8(1.0, 1.0, kX, kY, kZ, z8);
  EXPECT_NEAR(z, 3.0, 1e-14);
  EXPECT_NEAR(z8, 3.0, 1e-14);

  // V1V2 vertical and the point on the vertical through V3: P' is V1, which gives z3 at V3.
  const Tri vx = {0, 0, 4}, vy = {0, 4, 2};
  INTERPOLATE_TRIANGLE_NO_CHECKS(4.0, 2.0, vx, vy, kZ, z);
  EXPECT_EQ(z, 8.0);
  // V1V2 vertical, the point elsewhere: P' on V1V2 from the slope of V3P.
  INTERPOLATE_TRIANGLE_NO_CHECKS_8(2.0, 2.0, vx, vy, kZ, z8);
  EXPECT_EQ(z8, 5.0);
}

TEST(InterpolateTriangleNoChecks, ParallelLinesGiveTheNoValueMarker) {
  double z = 0;
  INTERPOLATE_TRIANGLE_NO_CHECKS(1.0, 4.0, kX, kY, kZ, z);
  EXPECT_EQ(z, -99999.0);
  z = 0;
  INTERPOLATE_TRIANGLE_NO_CHECKS_8(-3.0, 4.0, kX, kY, kZ, z);
  EXPECT_EQ(z, -99999.0);
}

TEST(InterpolateTriangleNoChecks, DistancesAreNotSnapped) {
  // P' lies 5e-7 from V1 along V1V2: DISTANCE snaps that to 0, the plain length does not.
  const Tri x = {0, 1, 0}, y = {0, 0, 1}, zs = {0, 1e6, 0};
  double checked = 0, plain = 0;
  ASSERT_TRUE(INTERPOLATE_TRIANGLE(5e-7, 0.0, x, y, zs, checked));
  INTERPOLATE_TRIANGLE_NO_CHECKS(5e-7, 0.0, x, y, zs, plain);
  EXPECT_EQ(checked, 0.0);
  EXPECT_NEAR(plain, 0.5, 1e-9);
}

TEST(InterpolateElement, ThreeCorners) {
  double z = 42.0;
  EXPECT_TRUE(INTERPOLATE_ELEMENT_8(1.0, 0.5, kX, kY, kZ, 0.0, z));
  double expected = 0;
  INTERPOLATE_TRIANGLE_8(1.0, 0.5, kX, kY, kZ, expected);
  EXPECT_EQ(z, expected);
  // Outside: false, z left as it was.
  z = 42.0;
  EXPECT_FALSE(INTERPOLATE_ELEMENT_8(3.0, 3.0, kX, kY, kZ, 0.0, z));
  EXPECT_EQ(z, 42.0);
}

TEST(InterpolateElement, FourCornersAverageTheSubTrianglesHoldingThePoint) {
  const std::array<double, 4> ex = {0, 4, 4, 0}, ey = {0, 0, 4, 4}, ez = {0, 0, 0, 10};
  // (1, 2) lies in the sub-triangles of corners 1, 3, 4 and 1, 2, 4 only.
  double a = 0, b = 0, z = 0;
  ASSERT_TRUE(INTERPOLATE_TRIANGLE_8(1.0, 2.0, Tri{0, 4, 0}, Tri{0, 4, 4}, Tri{0, 0, 10}, a));
  ASSERT_TRUE(INTERPOLATE_TRIANGLE_8(1.0, 2.0, Tri{0, 4, 0}, Tri{0, 0, 4}, Tri{0, 0, 10}, b));
  EXPECT_TRUE(INTERPOLATE_ELEMENT_8(1.0, 2.0, ex, ey, ez, 0.0, z));
  EXPECT_EQ(z, (a + b) / 2);
  EXPECT_NE(a, b);

  z = 42.0;
  EXPECT_FALSE(INTERPOLATE_ELEMENT_8(9.0, 2.0, ex, ey, ez, 0.0, z));
  EXPECT_EQ(z, -99999.0);
}

TEST(InterpolateElement, OtherCornerCountsAreRefused) {
  const std::array<double, 5> e = {0, 4, 4, 0, 0};
  for (std::size_t n : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(n);
    double z = 42.0;
    EXPECT_FALSE(INTERPOLATE_ELEMENT_8(1.0, 1.0, std::span(e).first(n), std::span(e).first(n),
                                       std::span(e).first(n), 0.0, z));
    EXPECT_EQ(z, 42.0);
  }
}

TEST(ExportedInterpolation, ArgumentsByAddress) {
  double x = 1, y = 0, z = 0;
  EXPECT_EQ(::INTERPOLATE_TRIANGLE(&x, &y, kX.data(), kY.data(), kZ.data(), &z), -1);
  EXPECT_EQ(z, 1.0);
  ::INTERPOLATE_TRIANGLE_NO_CHECKS(&x, &y, kX.data(), kY.data(), kZ.data(), &z);
  EXPECT_EQ(z, 1.0);
  const int32_t five = 5, three = 3;
  double xmin = 0;
  z = 42.0;
  EXPECT_EQ(::INTERPOLATE_ELEMENT_8(&x, &y, kX.data(), kY.data(), kZ.data(), &five, &xmin, &z), 0);
  EXPECT_EQ(z, 42.0);
  x = 1, y = 0.5;
  EXPECT_EQ(::INTERPOLATE_ELEMENT_8(&x, &y, kX.data(), kY.data(), kZ.data(), &three, &xmin, &z),
            -1);
}

}  // namespace
}  // namespace vq2::geometry
