// Plane-geometry primitives on 8-byte real coordinates: distances, sides, segment and line
// intersections, angles, the shift into a rotated grid frame and the cell window of a
// point set.
//
// Every routine evaluates its formula exactly as written, in the written order of
// operations (the build has floating-point contraction off), so results are reproducible
// bit for bit. The small ones are defined here so that the hot loops of the polygon test
// and the grid fill can inline them. No routine keeps state between calls.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

namespace vq2::geometry {

// A distance whose coordinate differences are both below this is exactly 0.
inline constexpr double kDistanceSnap = 1e-6;
// A vector whose components are both at most this in magnitude has length exactly 0.
inline constexpr double kMagnitudeSnap = 1e-6;

// Length of the vector (vx, vy); exactly 0 when both components are at most 1e-6.
inline double VECTOR_MAGNITUDE(double vx, double vy) {
  if (std::fabs(vx) <= kMagnitudeSnap && std::fabs(vy) <= kMagnitudeSnap) return 0.0;
  return std::sqrt(vx * vx + vy * vy);
}

// Distance of two points; exactly 0 when both differences are below 1e-6.
inline double DISTANCE(double x1, double y1, double x2, double y2) {
  const double dx = std::fabs(x2 - x1);
  const double dy = std::fabs(y2 - y1);
  if (dx < kDistanceSnap && dy < kDistanceSnap) return 0.0;
  return std::sqrt(dx * dx + dy * dy);
}

// True when both coordinate differences are strictly below tol.
inline bool SAME_POINT(double x1, double y1, double x2, double y2, double tol) {
  return std::fabs(x1 - x2) < tol && std::fabs(y1 - y2) < tol;
}

// Product of the cross products of points 3 and 4 against the line from point 1 to point
// 2: positive when both lie on one side, negative when on opposite sides, 0 when either
// lies on the line.
inline double SAME_SIDE(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4) {
  const double c1 = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
  const double c2 = (x2 - x1) * (y4 - y2) - (y2 - y1) * (x4 - x2);
  return c1 * c2;
}

// +1 when the point lies right of the line directed from point 1 to point 2, -1 when it
// lies left of it or on it.
inline int32_t POINT_POSITION_8(double x1, double y1, double x2, double y2, double xp, double yp) {
  const double c = (xp - x2) * (y1 - y2) - (yp - y2) * (x1 - x2);
  return c < 0.0 ? 1 : -1;
}

// True when the point lies exactly on the unbounded line through points 1 and 2.
inline bool INTERSECT_POINT(double x1, double y1, double x2, double y2, double xp, double yp) {
  return SAME_SIDE(x1, y1, x2, y2, xp, yp, xp, yp) == 0.0;
}

// True when the segments 1-2 and 3-4 meet or touch (an end point on the other segment
// counts; two segments on one line always count). No tolerance.
inline bool INTERSECT_LINE(double x1, double y1, double x2, double y2, double x3, double y3,
                           double x4, double y4) {
  return SAME_SIDE(x1, y1, x2, y2, x3, y3, x4, y4) <= 0.0 &&
         SAME_SIDE(x3, y3, x4, y4, x1, y1, x2, y2) <= 0.0;
}

// Codes of INTERSECT_LINE_V2.
inline constexpr int32_t kCrossingBoth = 3;        // the crossing lies within both segments
inline constexpr int32_t kCrossingFirst = 1;       // within segment 1 only
inline constexpr int32_t kCrossingSecond = 2;      // within segment 2 only
inline constexpr int32_t kCrossingNeither = 4;     // within neither
inline constexpr int32_t kCrossingParallel = 0;    // parallel lines
inline constexpr int32_t kCrossingCollinear = -1;  // one line

// Where the lines of segments 1-2 and 3-4 cross, relative to the segments. A position
// along a segment counts when it lies after its start point and up to its end point.
inline int32_t INTERSECT_LINE_V2(double x1, double y1, double x2, double y2, double x3, double y3,
                                 double x4, double y4) {
  const double d = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
  const double na = (x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3);
  const double nb = (x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3);
  if (d == 0.0) return na == 0.0 && nb == 0.0 ? kCrossingCollinear : kCrossingParallel;
  const double ua = na / d;
  const double ub = nb / d;
  const bool on1 = ua > 0.0 && ua <= 1.0;
  const bool on2 = ub > 0.0 && ub <= 1.0;
  if (on1 && on2) return kCrossingBoth;
  if (on1) return kCrossingFirst;
  if (on2) return kCrossingSecond;
  return kCrossingNeither;
}

// The crossing point of the unbounded lines 1-2 and 3-4. False, with xi and yi not
// written, when both are vertical or their slopes are equal (parallel or one line).
inline bool INTERSECTION_POINT(double x1, double y1, double x2, double y2, double x3, double y3,
                               double x4, double y4, double& xi, double& yi) {
  if (x1 == x2) {
    if (x3 == x4) return false;
    xi = x1;
    yi = (y4 - y3) / (x4 - x3) * (xi - x3) + y3;
    return true;
  }
  if (x3 == x4) {
    xi = x3;
    yi = (y2 - y1) / (x2 - x1) * (xi - x1) + y1;
    return true;
  }
  const double m1 = (y2 - y1) / (x2 - x1);
  const double m2 = (y4 - y3) / (x4 - x3);
  if (m1 == m2) return false;
  xi = (m2 * x3 - y3 + y1 - m1 * x1) / (m2 - m1);
  yi = m2 * (xi - x3) + y3;
  return true;
}

// The 8-byte twins: the same routines under the names the callers use.
inline double DISTANCE_8(double x1, double y1, double x2, double y2) {
  return DISTANCE(x1, y1, x2, y2);
}
inline bool SAME_POINT_8(double x1, double y1, double x2, double y2, double tol) {
  return SAME_POINT(x1, y1, x2, y2, tol);
}
inline double SAME_SIDE_8(double x1, double y1, double x2, double y2, double x3, double y3,
                          double x4, double y4) {
  return SAME_SIDE(x1, y1, x2, y2, x3, y3, x4, y4);
}
inline bool INTERSECT_LINE_8(double x1, double y1, double x2, double y2, double x3, double y3,
                             double x4, double y4) {
  return SAME_SIDE_8(x1, y1, x2, y2, x3, y3, x4, y4) <= 0.0 &&
         SAME_SIDE_8(x3, y3, x4, y4, x1, y1, x2, y2) <= 0.0;
}
inline int32_t INTERSECT_LINE_V2_8(double x1, double y1, double x2, double y2, double x3, double y3,
                                   double x4, double y4) {
  return INTERSECT_LINE_V2(x1, y1, x2, y2, x3, y3, x4, y4);
}
inline bool INTERSECTION_POINT_8(double x1, double y1, double x2, double y2, double x3, double y3,
                                 double x4, double y4, double& xi, double& yi) {
  return INTERSECTION_POINT(x1, y1, x2, y2, x3, y3, x4, y4, xi, yi);
}

// Angle between the directions of line A (1 to 2) and line B (3 to 4), 0 to 180 degrees.
// A vertical line has its true direction (+90 or -90 degrees).
double ANGLE2D(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
               double y4);

// Local coordinates of the points in the frame with origin (x0, y0) whose x axis is the
// world x axis turned counter-clockwise by a radians. Points beyond the shortest of the
// four arrays are not touched; the outputs must not overlap the inputs.
void GEO_SHIFT(std::span<const double> x, std::span<const double> y, double x0, double y0, double a,
               std::span<double> xo, std::span<double> yo);

// Bounding box of a point set and the window of cells it covers on a grid of cell size s,
// as int(c / s) + 1 with int truncating toward zero, clamped to 0..ilim along x and
// 0..jlim along y. The window is empty (min above max) when the points lie wholly beyond
// a limit. Points whose coordinates are NaN are left out of the box; when no point is
// left on an axis, that axis' box is NaN and its window empty. Nothing is written when
// there is no point.
void SET_SUB_GRID_AREA(std::span<const double> x, std::span<const double> y, double s, int32_t jlim,
                       int32_t ilim, int32_t& jmin, int32_t& imin, int32_t& jmax, int32_t& imax,
                       double& xmin, double& ymin, double& xmax, double& ymax);

// Enclosed area of a polygon given by its vertices, whatever its orientation; a repeated
// closing vertex adds nothing.
double polygon_area(std::span<const double> x, std::span<const double> y);

}  // namespace vq2::geometry
