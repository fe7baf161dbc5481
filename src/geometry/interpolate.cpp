// Interpolation of a value at a point from the corners of a triangle or an element.
#include <array>
#include <cmath>

#include "geometry/geometry.h"

namespace vq2::geometry {

namespace {

// Below this length a side or a reach counts as of no length: the value halfway is taken.
constexpr double kShortLength = 1e-6;

// Plain Euclidean length, without the snapping of DISTANCE.
double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// The line from V3 through the point meets the line V1V2 in P' = (xp, yp); false when the
// two are parallel by slope.
bool meeting_point(double x, double y, Corners tx, Corners ty, double& xp, double& yp) {
  const bool v12_vertical = tx[0] == tx[1];
  const bool v3p_vertical = tx[2] == x;
  if (!v12_vertical && !v3p_vertical) {
    const double m1 = (ty[1] - ty[0]) / (tx[1] - tx[0]);
    const double m2 = (y - ty[2]) / (x - tx[2]);
    if (m1 == m2) return false;
    xp = (m2 * tx[2] - ty[2] + ty[0] - m1 * tx[0]) / (m2 - m1);
    yp = m2 * (xp - tx[2]) + ty[2];
  } else if (!v12_vertical) {
    const double m1 = (ty[1] - ty[0]) / (tx[1] - tx[0]);
    xp = tx[2];
    yp = m1 * (xp - tx[0]) + ty[0];
  } else if (!v3p_vertical) {
    const double m2 = (y - ty[2]) / (x - tx[2]);
    xp = tx[0];
    yp = m2 * (xp - tx[2]) + ty[2];
  } else {
    xp = tx[0];
    yp = ty[0];
  }
  return true;
}

// base + delta times part / whole, or halfway when whole is of no length. Grouped takes the
// ratio before multiplying.
template <bool Grouped>
double along(double base, double delta, double part, double whole) {
  if (whole < kShortLength) return base + delta / 2.0;
  return Grouped ? base + delta * (part / whole) : base + delta * part / whole;
}

// The interpolation of INTERPOLATE_TRIANGLE with P' from meeting_point and plain lengths;
// Grouped takes each ratio before multiplying (the _8 form).
template <bool Grouped>
void no_checks(double x, double y, Corners tx, Corners ty, Corners tz, double& z) {
  double xp = 0.0, yp = 0.0;
  if (!meeting_point(x, y, tx, ty, xp, yp)) {
    z = kNoValue;
    return;
  }
  const double zp = along<Grouped>(tz[0], tz[1] - tz[0], length(xp - tx[0], yp - ty[0]),
                                   length(tx[1] - tx[0], ty[1] - ty[0]));
  z = along<Grouped>(tz[2], zp - tz[2], length(x - tx[2], y - ty[2]),
                     length(xp - tx[2], yp - ty[2]));
}

}  // namespace

bool INTERPOLATE_TRIANGLE(double x, double y, Corners tx, Corners ty, Corners tz, double& z) {
  double xp = 0.0, yp = 0.0;
  if (!INTERSECTION_POINT(tx[0], ty[0], tx[1], ty[1], tx[2], ty[2], x, y, xp, yp)) {
    z = kNoValue;
    return false;
  }
  const double zp = along<false>(tz[0], tz[1] - tz[0], DISTANCE(tx[0], ty[0], xp, yp),
                                 DISTANCE(tx[0], ty[0], tx[1], ty[1]));
  z = along<false>(tz[2], zp - tz[2], DISTANCE(tx[2], ty[2], x, y), DISTANCE(tx[2], ty[2], xp, yp));
  return true;
}

bool INTERPOLATE_TRIANGLE_8(double x, double y, Corners tx, Corners ty, Corners tz, double& z) {
  return INTERPOLATE_TRIANGLE(x, y, tx, ty, tz, z);
}

void INTERPOLATE_TRIANGLE_NO_CHECKS(double x, double y, Corners tx, Corners ty, Corners tz,
                                    double& z) {
  no_checks<false>(x, y, tx, ty, tz, z);
}

void INTERPOLATE_TRIANGLE_NO_CHECKS_8(double x, double y, Corners tx, Corners ty, Corners tz,
                                      double& z) {
  no_checks<true>(x, y, tx, ty, tz, z);
}

bool INTERPOLATE_ELEMENT_8(double x, double y, std::span<const double> ex,
                           std::span<const double> ey, std::span<const double> ez, double xmin,
                           double& z) {
  const std::size_t n = ex.size();
  if ((n != 3 && n != 4) || ey.size() != n || ez.size() != n) return false;

  // The triangle of corners a, b, c in ring-list form, and its values.
  constexpr std::array<int32_t, 1> kTrianglePartEnds = {4};
  struct Triangle {
    std::array<double, 5> x, y;
    std::array<double, 3> z;
  };
  const auto triangle = [&](std::size_t a, std::size_t b, std::size_t c) {
    return Triangle{{ex[a], ex[b], ex[c], ex[a], ex[b]},
                    {ey[a], ey[b], ey[c], ey[a], ey[b]},
                    {ez[a], ez[b], ez[c]}};
  };
  const auto contains = [&](const Triangle& t) {
    return INSIDE_POLYGON_8(x, y, t.x, t.y, xmin, kTrianglePartEnds);
  };

  if (n == 3) {
    if (!contains(triangle(0, 1, 2))) return false;
    return INTERPOLATE_TRIANGLE_8(x, y, ex.first<3>(), ey.first<3>(), ez.first<3>(), z);
  }

  // Four corners: every sub-triangle of three corners, in ascending order of the corners.
  constexpr std::array<std::array<std::size_t, 3>, 4> kSubTriangles = {
      {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}}};
  int count = 0;
  double sum = 0.0;
  for (const auto& c : kSubTriangles) {
    const Triangle t = triangle(c[0], c[1], c[2]);
    double zt = 0.0;
    if (contains(t) &&
        INTERPOLATE_TRIANGLE_8(x, y, Corners(t.x.data(), 3), Corners(t.y.data(), 3), t.z, zt)) {
      ++count;
      sum = sum + zt;
    }
  }
  if (count >= 1) {
    z = sum / count;
    return true;
  }
  z = kNoValue;
  return false;
}

}  // namespace vq2::geometry
