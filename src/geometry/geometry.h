// The geometry routines of the library: the primitives (primitives.h), the hydraulic
// parameters of cross-section segments and circular sections, the point-in-polygon test
// on ring lists and the interpolation in triangles and elements.
//
// Ring list: the vertices of all rings of a polygon stand in one pair of arrays, ring after
// ring. A ring is stored as its vertices in order, the last equal to the first (the closing
// vertex), followed by one more copy of its second vertex (the trailing vertex). The
// part-end list holds, for each ring, the 1-based index of its closing vertex; ring k + 1
// begins two places after ring k's closing vertex, and the vertex count is the last part
// end + 1. A triangle A, B, C is A, B, C, A, B with part ends {4}.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "geometry/primitives.h"

namespace vq2::geometry {

// Marks a value that could not be interpolated.
inline constexpr double kNoValue = -99999.0;

// ---- Hydraulic section parameters ----

// Flow area, surface width and wetted length of the straight profile segment from (x1, z1)
// to (x2, z2) for the water level wl; all 0 unless g > 0. A level exactly at an end's
// elevation counts that end as wet.
void HYD_PARAM(double x1, double z1, double x2, double z2, double wl, double g, double& area,
               double& width, double& wetted);

// HYD_PARAM of the two halves of a segment, split at its midpoint; g1 and g2 switch the
// halves.
void HYD_PARAM2(double x1, double z1, double g1, double x2, double z2, double g2, double wl,
                double& area1, double& area2, double& width1, double& width2, double& wetted1,
                double& wetted2);

// Surface width in a circular conduit of radius r with water depth d above the invert; 0
// when dry or full (within 1e-5 of either).
double CIRCLE_WIDTH(double r, double d);

// ---- Point in polygon ----

// True when the point (x, y) lies inside the polygon given as a ring list px, py with part
// ends pend, by the crossings of the ray from (xmin - 10, y) to the point; xmin is not
// greater than the smallest vertex x. A point on the boundary counts as the crossings make
// it: an edge that touches the ray counts, a vertex on the ray's line counts once when the
// boundary passes to the other side (on an axis-parallel rectangle: inside on the left side,
// outside on the other sides and at the corners). A part-end list that is used up while
// edges remain is an internal error: the console line names the routine with its tag ([1]
// here, [2] for INSIDE_POLYGON_8) and the process ends.
bool INSIDE_POLYGON(double x, double y, std::span<const double> px, std::span<const double> py,
                    double xmin, std::span<const int32_t> pend);
bool INSIDE_POLYGON_8(double x, double y, std::span<const double> px, std::span<const double> py,
                      double xmin, std::span<const int32_t> pend);

// How the edges are examined: all of them one after the other, or only those that a filter
// on the vertices' y finds near the ray. The filter is applied only where it is exact, so
// every form gives the same result; the choice exists so that they can be compared.
enum class EdgeScan {
  Filtered,          // the filter in the widest vector form the processor has
  FilteredPortable,  // the filter in plain code, the form used without vector units
  FilteredAvx2,      // the filter in 256-bit vectors where the processor has them
  Every,             // every edge examined in full
};

// The test behind INSIDE_POLYGON and INSIDE_POLYGON_8, whose failure message carries tag.
bool inside_ring_list(double x, double y, std::span<const double> px, std::span<const double> py,
                      double xmin, std::span<const int32_t> pend, int tag,
                      EdgeScan scan = EdgeScan::Filtered);

// ---- Interpolation ----

using Corners = std::span<const double, 3>;

// The value at (x, y) interpolated from the corners V1, V2, V3 (tx, ty) of a triangle and
// their values tz: along V1V2 to the point P' where the line from V3 through the point
// meets it, then from V3 to P'. False, with z = -99999, when the two lines are parallel.
bool INTERPOLATE_TRIANGLE(double x, double y, Corners tx, Corners ty, Corners tz, double& z);
bool INTERPOLATE_TRIANGLE_8(double x, double y, Corners tx, Corners ty, Corners tz, double& z);

// The same interpolation with P' worked out inline and plain (unsnapped) distances, for a
// point known to lie inside a proper triangle; z is always written, -99999 when the line
// from V3 through the point is parallel to V1V2 by slope. The _8 twin groups each ratio
// before multiplying.
void INTERPOLATE_TRIANGLE_NO_CHECKS(double x, double y, Corners tx, Corners ty, Corners tz,
                                    double& z);
void INTERPOLATE_TRIANGLE_NO_CHECKS_8(double x, double y, Corners tx, Corners ty, Corners tz,
                                      double& z);

// The value at (x, y) in an element of 3 or 4 corners ex, ey with values ez. Three corners:
// when the point lies inside the triangle (INSIDE_POLYGON_8 with xmin), the triangle
// interpolation; otherwise false with z unchanged. Four corners: the mean over the
// sub-triangles of three corners that contain the point and interpolate; none gives false
// with z = -99999. Any other number of corners is refused: false, z unchanged.
bool INTERPOLATE_ELEMENT_8(double x, double y, std::span<const double> ex,
                           std::span<const double> ey, std::span<const double> ez, double xmin,
                           double& z);

}  // namespace vq2::geometry
