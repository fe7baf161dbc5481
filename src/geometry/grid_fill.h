// Polygon fill onto a grid: the scan-line test of which indices of a rectangular grid lie
// inside a multi-ring polygon, with marks, counts and value assignment, and the same test
// for a list of points.
//
// Grid frame: cells are counted from 1 as int(c / s) + 1 of a local coordinate c on an axis
// of cell size s, int truncating toward zero; j (from y) is always the first array index.
// Target arrays are column-major, ldj by ldi (j varies fastest in storage), and are
// addressed by target indices: no offset is added here. Polygons come as ring lists: all
// rings in one vertex list, each ring closed and followed by one copy of its second vertex;
// pend(k) is the index of ring k's closing vertex (indices 1-based, as in the arrays'
// documentation; the arrays themselves are ordinary C arrays starting at element 0).
//
// These are internal routines; none is exported. They keep their work storage in the
// module between calls and are not reentrant.
#pragma once

#include <cstdint>

namespace vq2::geometry {

// Marks every index (j, i) of the window whose point (i dx, j dy) lies inside the polygon
// by the even-odd rule (an edge counts when one end lies strictly below y = j dy and the
// other at or above it, and it crosses that line strictly left of x = i dx), counts them and
// optionally assigns a value to them.
//
// mark, crossings: one-byte grids ldj by ldi; marks of indices found inside become 1, other
//   marks keep their content unless clear asks to zero the window first. crossings is work
//   storage whose content is not defined afterwards. A null mark keeps no marks; a null
//   crossings has the crossings counted in module storage sized to the window (an allocation
//   failure throws std::bad_alloc).
// itarget, rtarget: the integer and real targets (ldj by ldi); only the one that the mode
//   selects is touched, and only when assign is true. May be null when not used.
// jOffset, iOffset: the frame's offsets; they bound the window (its low end is the offset
//   when that is at least 1, its high end ldj - jOffset and ldi - iOffset, never beyond the
//   arrays).
// integer: assign the value rounded to the nearest integer (halves away from zero) into
//   itarget, saturated to the 32-bit range; otherwise, with constant, the value into
//   rtarget; otherwise (triangle mode, n = 5 only) the value interpolated in the triangle
//   x(1..3), y(1..3), z(1..3) at (i dx, j dy). add adds instead of replacing.
// Window outputs jmin, imin, jmax, imax; count = indices marked inside by this call.
// An empty window, cell sizes that are not positive and finite, a vertex coordinate that is
// not finite or no vertex give count 0 and leave every grid untouched. A part-end list that
// does not fit the vertex list ends the process with the message
// "Invalid number of polygons in region sent to grid_inside_polygon routine [1] - contact".
void grid_inside_polygon(uint8_t* mark, uint8_t* crossings, int32_t* itarget, double* rtarget,
                         int32_t ldj, int32_t ldi, double dx, double dy, int32_t jOffset,
                         int32_t iOffset, bool clear, bool assign, bool integer, bool constant,
                         double value, bool add, int32_t& jmin, int32_t& imin, int32_t& jmax,
                         int32_t& imax, int32_t& count, const double* x, const double* y,
                         const double* z, int32_t n, const int32_t* pend, int32_t np);

// The same; triangle mode interpolates with the 8-byte form of the interpolation.
void grid_inside_polygon_2(uint8_t* mark, uint8_t* crossings, int32_t* itarget, double* rtarget,
                           int32_t ldj, int32_t ldi, double dx, double dy, int32_t jOffset,
                           int32_t iOffset, bool clear, bool assign, bool integer, bool constant,
                           double value, bool add, int32_t& jmin, int32_t& imin, int32_t& jmax,
                           int32_t& imax, int32_t& count, const double* x, const double* y,
                           const double* z, int32_t n, const int32_t* pend, int32_t np);

// Sets flags(p) to 1 for each of the m points inside the polygon by the rule above (with
// the point's own y as the scan line and its x as the limit) and to 0 otherwise; points
// below or left of the polygon's bounding box are outside without a test. count = points
// inside. A part-end list that does not fit ends the process with tag [4].
void points_inside_polygon(int32_t* flags, const double* px, const double* py, int32_t m,
                           int32_t& count, const double* x, const double* y, int32_t n,
                           const int32_t* pend, int32_t np);

// The same with tag [5].
void points_inside_polygon_2(int32_t* flags, const double* px, const double* py, int32_t m,
                             int32_t& count, const double* x, const double* y, int32_t n,
                             const int32_t* pend, int32_t np);

// Assigns to every point whose flag is 1: with integer the rounded value into ivalues, else
// with constant the value into rvalues, else (n = 5) the value interpolated in the triangle
// tx(1..3), ty(1..3), tz(1..3) when the interpolation succeeds. add adds instead.
void points_assign_value(const int32_t* flags, const double* px, const double* py, int32_t* ivalues,
                         double* rvalues, int32_t m, bool integer, bool constant, double value,
                         bool add, const double* tx, const double* ty, const double* tz, int32_t n);

}  // namespace vq2::geometry
