// Segment-to-cell rasterisation: the ordered list of the grid cells that a straight segment,
// given in the local coordinates of a grid frame, runs through.
//
// Cells as in the grid frame (grid_fill.h): j = int(y / dy) + 1, i = int(x / dx) + 1, j
// first. A cell is listed when the segment crosses one of its centre lines: one cell per
// column walked (per row when the segment is steep), with a special test for the first and
// the last step. Internal routines; none is exported.
//
// Cell sizes that are not positive or not finite, a coordinate that is not finite, or an end
// cell whose index does not fit 32 bits give count 0 and leave every other output untouched. A
// count above limit ends the process with the line "SORRY - Exceeded limit of" limit(I9) " HX cells
// per HX polyline segment.  Contact <support address>." before anything beyond the limit is stored.
#pragma once

#include <cstdint>

namespace vq2::geometry {

// Lists the cells of the segment (x1, y1)-(x2, y2) in cellJList/cellIList (capacity limit)
// in the order of the walk from its first point to its second, with count, the first and
// the last cell. jOffset and iOffset are added to every listed cell and to the first and
// last cell. single lists only the start cell; a segment shorter than 0.0001 in both
// coordinates lists none; in both cases the first and last cell are the start and end cell
// without the offsets. With count 0 otherwise, the first and last cell keep their values.
void gridline_5(double x1, double y1, double x2, double y2, bool single, double dx, double dy,
                int32_t& jFirst, int32_t& jLast, int32_t& iFirst, int32_t& iLast, int32_t& count,
                int32_t* cellJList, int32_t* cellIList, int32_t limit, int32_t jOffset,
                int32_t iOffset);

// The earlier form: on the first or the last step the fallback crosses the whole centre
// line of the end row (end column when steep) and lists the cell of the crossing point.
void gridline_4(double x1, double y1, double x2, double y2, bool single, double dx, double dy,
                int32_t& jFirst, int32_t& jLast, int32_t& iFirst, int32_t& iLast, int32_t& count,
                int32_t* cellJList, int32_t* cellIList, int32_t limit, int32_t jOffset,
                int32_t iOffset);

// The earliest form: finds the first and last row and column centre line that the segment
// touches, then walks the longer span, listing one cell per column (row) at the crossing
// with its centre line. No single switch and no offsets; a segment shorter than 0.0001
// lists its start cell (count 1).
void gridline(double x1, double y1, double x2, double y2, double dx, double dy, int32_t& jFirst,
              int32_t& jLast, int32_t& iFirst, int32_t& iLast, int32_t& count, int32_t* cellJList,
              int32_t* cellIList, int32_t limit);

// Steps between two cells: an index below 1 is replaced by its partner (a1 by a2, a2 by a1,
// b1 by b2, b2 by b1, in that order); m = max(|a2 - a1|, |b2 - b1|); da = (a2 - a1) / m and
// db = (b2 - b1) / m, both 0 when m = 0; n = m + 1 (saturated to 32 bits).
void gridline_steps(int32_t& a1, int32_t& b1, int32_t& a2, int32_t& b2, int32_t& n, double& da,
                    double& db);

// m = max(|a2 - a1|, |b2 - b1|); s1 = l9 / m and s2 = l8 / m (l8 and l9 being the eighth and
// ninth arguments), both 0 when m = 0; n = m + 1 (saturated to 32 bits).
void gridline_spacing(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t& n, double& s1,
                      double& s2, double l8, double l9);
void gridline_spacing_2(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t& n, double& s1,
                        double& s2, double l8, double l9);

}  // namespace vq2::geometry
