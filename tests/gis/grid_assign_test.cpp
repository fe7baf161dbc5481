/*
 * Tests assigning GIS objects to the target arrays of a grid: points, multipoints, polylines and
 * regions. Objects are either read one at a time from an open layer by gisAssignLayerToGrid, or
 * given to gisAssignObjectsToGrid, which also takes vertices from the caller and reports a window
 * and inside marks. Each test writes a MapInfo or shapefile layer into the fixture's temporary
 * directory, opens it, and runs the assignment against a Grid whose six arrays all start at one
 * base value. Results are checked as the elements that differ from that base, keyed by one-based
 * (J, I), with the count the call returns. Runs that must end the process are made in child
 * processes and checked by status and console text.
 */
#include "gis/grid_assign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "gis/gis.h"
#include "gis_files.h"
#include "messages/config.h"
#include "platform/console.h"
#include "support/child.h"

namespace vq2::gis {
namespace {

using test::run_child;
using namespace test_files;

// The layer header shared by these tests. The expected values show that the assigned value comes
// from the first column of each .mid line, so a line may hold that column alone.
const std::string kHeader = "Version 300\nColumns 2\n  VALUE Float\n  NAME Char(10)\nData\n\n";

using Points = std::initializer_list<std::pair<double, double>>;

// Target arrays of one grid, every element starting at a base value.
struct Grid {
  // Integer arrays start at the base truncated toward zero, so a base of -1 or 1 is kept exactly
  // in all six arrays.
  Grid(int32_t ldj, int32_t ldi, double base = 0.0)
      : ldj(ldj),
        ldi(ldi),
        cellInt(size(), static_cast<int32_t>(base)),
        xInt(size(), static_cast<int32_t>(base)),
        yInt(size(), static_cast<int32_t>(base)),
        cellReal(size(), base),
        xReal(size(), base),
        yReal(size(), base) {}
  // The element count ldj * ldi, computed in size_t. Arrays are laid out with J varying fastest,
  // which is the layout changed decodes.
  std::size_t size() const { return static_cast<std::size_t>(ldj) * static_cast<std::size_t>(ldi); }
  // Hands over the six arrays in brace order: integer cell, x-face and y-face arrays, then the
  // real ones.
  GridTargets targets() { return {cellInt, xInt, yInt, cellReal, xReal, yReal}; }
  int32_t ldj, ldi;
  std::vector<int32_t> cellInt, xInt, yInt;
  std::vector<double> cellReal, xReal, yReal;
};

// The elements (J, I) that differ from base, with their values.
using Cells = std::map<std::pair<int, int>, double>;

// Element k maps to J = k % ldj + 1 and I = k / ldj + 1; with ldj 8, k = 18 is (3, 3). Integer
// arrays are compared as doubles. A write of the base value itself is not listed and cannot be
// seen.
template <class T>
Cells changed(const std::vector<T>& a, int32_t ldj, double base) {
  Cells c;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (static_cast<double>(a[k]) != base)
      c[{static_cast<int>(k % static_cast<std::size_t>(ldj)) + 1,
         static_cast<int>(k / static_cast<std::size_t>(ldj)) + 1}] = static_cast<double>(a[k]);
  return c;
}

// Every element of rows j0..j1 and columns i0..i1 at v, added to c.
Cells block(int j0, int j1, int i0, int i1, double v, Cells c = {}) {
  // A later block overwrites the same (J, I). This lets blocks be layered onto the map c, which is
  // taken by value.
  for (int i = i0; i <= i1; ++i)
    for (int j = j0; j <= j1; ++j) c[{j, i}] = v;
  return c;
}

// The first two fields are the rows (J) then the columns (I), as the LineCells case built with 6
// rows and 3 columns shows. Origin and angle start at 0.
gisGridFrame frame(double dx, double dy, int32_t jOffset, int32_t iOffset, int32_t n = 6,
                   int32_t ld = 8) {
  return {n, n, jOffset, iOffset, dx, dy, 0.0, 0.0, 0.0, ld, ld};
}

// Seventeen significant digits, so each coordinate written to the .mif reads back as the same
// double.
std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// The console lines of a child run that report assignments, one per line.
std::string assignment_lines(const std::string& out) {
  std::string lines;
  std::size_t at = 0;
  // Each match is copied up to and including its newline, and the search resumes from that
  // newline, so lines without the prefix are dropped.
  while ((at = out.find("...GIS ", at)) != std::string::npos) {
    const std::size_t end = out.find('\n', at);
    lines += out.substr(at, end - at + 1);
    at = end;
  }
  return lines;
}

class GridAssign : public GisTest {
 protected:
  // A MapInfo layer of the objects, with one .mid line per object.
  int32_t open_layer(const std::string& objects, const std::string& mid,
                     const std::string& base = "g") {
    // Both files go under the fixture's temporary directory, named "g" unless another base is
    // given.
    write(base + ".mif", kHeader + objects);
    write(base + ".mid", mid);
    const int32_t id = gisOpenLayer(path(base + ".mif"), "", "I ", false);
    // The header is read here, so each test starts at the layer's first object.
    gisReadHeader(id);
    return id;
  }
  // Receives the object read by the wider form, and describes the caller's object in the caller
  // form.
  gisO_ object_{};
  // -9 is expected by no test, so a bound the call did not write stays visible.
  GridWindow window_{-9, -9, -9, -9};
};

const std::string kSquare =  // local 0.2 to 2.8 on both axes
    "Region 1\n  5\n0.2 0.2\n2.8 0.2\n2.8 2.8\n0.2 2.8\n0.2 0.2\n";

TEST_F(GridAssign, PointCells) {
  struct Case {
    const char* what;
    double x, y;
    gisGridFrame f;
    int j, i;  // the target element written; 0 when none
  };
  // With origin (100, 200) and angle pi/2, the world point (88, 225) lies at offset (-12, 25).
  // That turns to local (25, 12), which is cell (3, 3) as in the unrotated case.
  gisGridFrame rotated = frame(10, 5, 0, 0);
  rotated.gridX0 = 100;
  rotated.gridY0 = 200;
  rotated.gridAngle = std::numbers::pi / 2;  // local x is world y, local y is minus world x
  gisGridFrame shifted = frame(10, 5, 0, 0);
  shifted.gridX0 = 1000;
  shifted.gridY0 = 2000;
  // y 47 with dy 5 gives row 10. That row is inside the 10-row grid but past the 8 rows of the
  // arrays, so nothing is written.
  gisGridFrame beyondArrays = frame(10, 5, 0, 0, 10);  // 10 rows, arrays of 8
  // With dx 10 and dy 5, (25, 12) gives J = trunc(12/5) + 1 = 3 and I = trunc(25/10) + 1 = 3, and
  // the offsets are added to these. y = -3 gives trunc(-0.6) = 0 and so row 1, while y = -7 gives
  // row 0 and no write. x = 65 gives column 7, past the 6 columns.
  const Case cases[] = {
      {"j from y with dy, i from x with dx", 25, 12, frame(10, 5, 0, 0), 3, 3},
      {"offsets", 25, 12, frame(10, 5, 1, 2), 4, 5},
      {"below the grid", 25, -7, frame(10, 5, 0, 0), 0, 0},
      {"truncation toward zero", 25, -3, frame(10, 5, 0, 0), 1, 3},
      {"left, truncated", -5, 12, frame(10, 5, 0, 0), 3, 1},
      {"right of the grid", 65, 12, frame(10, 5, 0, 0), 0, 0},
      {"last column", 59.9, 29.9, frame(10, 5, 0, 0), 6, 6},
      {"rotation", 88, 225, rotated, 3, 3},
      {"origin", 1025, 2012, shifted, 3, 3},
      {"row beyond the arrays", 25, 47, beyondArrays, 0, 0},
  };
  std::string objects, mid;
  for (const Case& c : cases) {
    // One object per case, in case order; each call reads the next object, so the cases and the
    // objects stay in step.
    objects += "Point " + num(c.x) + " " + num(c.y) + "\n";
    mid += "7.5,\"p\"\n";
  }
  const int32_t id = open_layer(objects, mid);
  for (const Case& c : cases) {
    // A fresh grid for each case, so each check sees the writes of one call only.
    Grid g(8, 8, -1);
    int32_t count = -1;
    gisAssignLayerToGrid(id, c.f, {}, g.targets(), count);
    // count is set, not added to: it starts at -1 and must end at 1 or 0.
    const Cells expected = c.j ? Cells{{{c.j, c.i}, 7.5}} : Cells{};
    EXPECT_EQ(changed(g.cellReal, 8, -1), expected) << c.what;
    EXPECT_EQ(count, c.j ? 1 : 0) << c.what;
    EXPECT_TRUE(changed(g.cellInt, 8, -1).empty()) << c.what;
    EXPECT_TRUE(changed(g.xReal, 8, -1).empty()) << c.what;
  }
  // Ten calls read the ten objects, after which the layer reports its end.
  EXPECT_TRUE(layers[static_cast<std::size_t>(id - 1)].layerEOF);
}

TEST_F(GridAssign, PointFaces) {
  struct Case {
    const char* what;
    GridAssignMode mode;
    int32_t offset;
    double x, y;
    Cells cell, xFace, yFace;  // changed elements (base 1)
    Cells cellInt;
    int32_t count;
  };
  // Point (25, 12) with offsets 1 lies in cell (4, 4); its x-faces are I 4 and 3, its y-faces J 4
  // and 3, and all four are counted. With base 1 and value 3, halving gives 1 + 1.5 = 2.5 and
  // adding gives 4. The integer case expects 3, not the 4 an add to base 1 would give. The last
  // point, (5, 2.5) without offsets, is in cell (1, 1), whose faces at index 0 have no element:
  // two writes, yet a count of 4.
  const Case cases[] = {
      {"add, halved",
       {.gridFaceMode = true, .gridHalveShared = true, .gridAddValue = true},
       1,
       25,
       12,
       {},
       {{{4, 4}, 2.5}, {{4, 3}, 2.5}},
       {{{4, 4}, 2.5}, {{3, 4}, 2.5}},
       {},
       4},
      {"add",
       {.gridFaceMode = true, .gridAddValue = true},
       1,
       25,
       12,
       {},
       {{{4, 4}, 4.0}, {{4, 3}, 4.0}},
       {{{4, 4}, 4.0}, {{3, 4}, 4.0}},
       {},
       4},
      {"set (halving only with add)",
       {.gridFaceMode = true, .gridHalveShared = true},
       1,
       25,
       12,
       {},
       {{{4, 4}, 3.0}, {{4, 3}, 3.0}},
       {{{4, 4}, 3.0}, {{3, 4}, 3.0}},
       {},
       4},
      {"integer: the cell centre, whatever the face flags",
       {.gridUseInteger = true, .gridFaceMode = true, .gridAddValue = true},
       1,
       25,
       12,
       {},
       {},
       {},
       {{{4, 4}, 3.0}},
       1},
      {"first row and column without offsets: the edge faces have no element",
       {.gridFaceMode = true},
       0,
       5,
       2.5,
       {},
       {{{1, 1}, 3.0}},
       {{{1, 1}, 3.0}},
       {},
       4},
  };
  std::string objects, mid;
  for (const Case& c : cases) {
    objects += "Point " + num(c.x) + " " + num(c.y) + "\n";
    mid += "3\n";
  }
  const int32_t id = open_layer(objects, mid);
  for (const Case& c : cases) {
    Grid g(8, 8, 1);
    int32_t count = -1;
    gisAssignLayerToGrid(id, frame(10, 5, c.offset, c.offset), c.mode, g.targets(), count);
    EXPECT_EQ(changed(g.cellReal, 8, 1), c.cell) << c.what;
    EXPECT_EQ(changed(g.xReal, 8, 1), c.xFace) << c.what;
    EXPECT_EQ(changed(g.yReal, 8, 1), c.yFace) << c.what;
    EXPECT_EQ(changed(g.cellInt, 8, 1), c.cellInt) << c.what;
    EXPECT_TRUE(changed(g.xInt, 8, 1).empty() && changed(g.yInt, 8, 1).empty()) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
  }
}

TEST_F(GridAssign, ConsoleLines) {
  // Six objects for six calls: a point (7.5), a multipoint of two (4), the three-vertex line (2),
  // the square (2.5), a point (-2.5) and the square again (-2.5).
  const int32_t id =
      open_layer("Point 25 12\nMultipoint 2\n25 12\n5 2\nPline 3\n0.2 1.5\n2.5 1.5\n4.8 1.5\n" +
                     kSquare + "Point 5 2\n" + kSquare,
                 "7.5\n4\n2\n2.5\n-2.5\n-2.5\n");
  const std::string out = test::capture_output([&] {
    Grid g(8, 8);
    int32_t count = 0;
    gisAssignLayerToGrid(id, frame(10, 5, 0, 0), {}, g.targets(), count);
    // This one call reports the multipoint's two vertices as two lines of one vertex each.
    gisAssignLayerToGrid(id, frame(10, 5, 0, 0), {}, g.targets(), count);
    // Count-only mode reports the line's 5 cells as points.
    gisAssignLayerToGrid(id, frame(1, 1, 0, 0), {.gridCountOnly = true}, g.targets(), count);
    gisAssignLayerToGrid(id, frame(1, 1, 1, 1), {}, g.targets(), count);
    // Integer mode shows -2.5 as -3, while whole real values print with a trailing point, as in
    // "4." and "2.".
    gisAssignLayerToGrid(id, frame(10, 5, 1, 1), {.gridUseInteger = true}, g.targets(), count);
    // Integer face mode on the square reports its 12 faces as points.
    gisAssignLayerToGrid(id, frame(1, 1, 1, 1), {.gridUseInteger = true, .gridFaceMode = true},
                         g.targets(), count);
  });
  EXPECT_EQ(assignment_lines(out),
            "...GIS POINT (     1 vertices) assigned a value of 7.5 to     1 cells\n"
            "...GIS MULTIPOINT (     1 vertices) assigned a value of 4. to     1 cells\n"
            "...GIS MULTIPOINT (     1 vertices) assigned a value of 4. to     1 cells\n"
            "...GIS PLINE (     3 vertices) assigned a value of 2. to     5 points\n"
            "...GIS REGION (     6 vertices /  1 polygons) assigned 2.5 to     9 cells\n"
            "...GIS POINT (     1 vertices) assigned a value of -3 to     1 cells\n"
            "...GIS REGION (     6 vertices /  1 polygons) assigned -3 to    12 points\n");
}

TEST_F(GridAssign, LineCells) {
  // Segments are rasterised one by one; the cell holding the shared vertex at its centre is
  // listed by the segment that ends there only.
  const std::string pline = "Pline 3\n0.2 1.5\n2.5 1.5\n4.8 1.5\n";
  // Three copies of one line, each with value 2, one copy per call.
  const int32_t id = open_layer(pline + pline + pline, "2\n2\n2\n");
  Grid g(8, 8, -1);
  int32_t count = 0;
  // The line at y 1.5 from x 0.2 to 4.8 crosses cells I 1 to 5 in row J 2.
  gisAssignLayerToGrid(id, frame(1, 1, 0, 0), {}, g.targets(), count);
  EXPECT_EQ(changed(g.cellReal, 8, -1), block(2, 2, 1, 5, 2.0));
  EXPECT_EQ(count, 5);

  // Face mode, added and halved: faces shared by two listed cells receive the whole value.
  Grid f(8, 8, 0);
  gisAssignLayerToGrid(id, frame(1, 1, 1, 1),
                       {.gridFaceMode = true, .gridHalveShared = true, .gridAddValue = true},
                       f.targets(), count);
  EXPECT_EQ(changed(f.xReal, 8, 0), block(3, 3, 2, 5, 2.0, {{{3, 1}, 1.0}, {{3, 6}, 1.0}}));
  EXPECT_EQ(changed(f.yReal, 8, 0), block(2, 3, 2, 6, 1.0));
  EXPECT_EQ(count, 20);

  // Cells beyond the grid's columns are passed over.
  Grid n(8, 8, -1);
  // A grid of 6 rows but 3 columns: only I 1..3 of the line's five cells are written and counted.
  gisAssignLayerToGrid(id, {6, 3, 0, 0, 1, 1, 0, 0, 0, 8, 8}, {}, n.targets(), count);
  EXPECT_EQ(changed(n.cellReal, 8, -1), block(2, 2, 1, 3, 2.0));
  EXPECT_EQ(count, 3);
}

TEST_F(GridAssign, RegionModes) {
  struct Case {
    const char* what;
    GridAssignMode mode;
    Cells cell, xFace, yFace, cellInt;
    int32_t count;
  };
  // The square 0.2..2.8 with unit cells and offsets 1 holds centres 0.5, 1.5 and 2.5, which are J
  // and I 2..4. Its x-faces lie at local x 1 and 2, indices 2 and 3, in rows 2..4; the y-faces
  // mirror them.
  const Cells centres = block(2, 4, 2, 4, 2.5);
  const Cells xFaces = block(2, 4, 2, 3, 2.5);
  const Cells yFaces = block(2, 3, 2, 4, 2.5);
  // Counts: 9 centres; 6 x-faces and 6 y-faces make 12; cell faces make 9 + 12 = 21; count-only
  // adds 4 corners for 25. Adding to base 1 gives 3.5, and the integer add gives 1 + 3 = 4 since
  // 2.5 rounds to 3. Face mode takes precedence over cell-face mode, which takes precedence over
  // count-only; cell-face mode writes even with count-only set.
  const Case cases[] = {
      {"centres", {}, centres, {}, {}, {}, 9},
      {"centres, added", {.gridAddValue = true}, block(2, 4, 2, 4, 3.5), {}, {}, {}, 9},
      {"centres, integer, added",
       {.gridUseInteger = true, .gridAddValue = true},
       {},
       {},
       {},
       block(2, 4, 2, 4, 4.0),
       9},
      {"faces (halving is for points and lines)",
       {.gridFaceMode = true, .gridHalveShared = true},
       {},
       xFaces,
       yFaces,
       {},
       12},
      {"faces before cell faces before counting",
       {.gridCountOnly = true, .gridFaceMode = true, .gridCellFaceMode = true},
       {},
       xFaces,
       yFaces,
       {},
       12},
      {"cell faces",
       {.gridCountOnly = true, .gridCellFaceMode = true},
       centres,
       xFaces,
       yFaces,
       {},
       21},
      {"count only: centres, x-faces, y-faces and corners",
       {.gridCountOnly = true},
       {},
       {},
       {},
       {},
       25},
  };
  std::string objects, mid;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    objects += kSquare;
    mid += "2.5\n";
  }
  const int32_t id = open_layer(objects, mid);
  for (const Case& c : cases) {
    Grid g(8, 8, 1);
    int32_t count = -1;
    gisAssignLayerToGrid(id, frame(1, 1, 1, 1), c.mode, g.targets(), count);
    EXPECT_EQ(changed(g.cellReal, 8, 1), c.cell) << c.what;
    EXPECT_EQ(changed(g.xReal, 8, 1), c.xFace) << c.what;
    EXPECT_EQ(changed(g.yReal, 8, 1), c.yFace) << c.what;
    EXPECT_EQ(changed(g.cellInt, 8, 1), c.cellInt) << c.what;
    EXPECT_TRUE(changed(g.xInt, 8, 1).empty() && changed(g.yInt, 8, 1).empty()) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
  }
}

TEST_F(GridAssign, RegionsPartlyOffTheGrid) {
  // Squares reaching over the low edges (local -1.2 to 1.8) and over the high edges (4.2 to
  // 7.8) of a grid of 6 by 6 cells in arrays of 8 by 8. Reference points are tested in target
  // indices: with offsets 1 the low end of the window is target index 1 (local index 0), the
  // high end 7; with offsets 0 the window is held within 1..8.
  struct Case {
    const char* what;
    double lo, hi;
    int32_t offset;
    GridAssignMode mode;
    Cells cell;  // changed centres (base 0)
    int32_t count;
  };
  // With offsets 1, target 1 is the cell of local index 0. Its centre -0.5 lies inside -1.2..1.8
  // together with 0.5 and 1.5, giving targets 1..3. With offsets 0 that centre would be target 0,
  // leaving 1..2. On the high side, centres 4.5..7.5 map to 6..9, of which only 6 and 7 are
  // written.
  const Case cases[] = {
      {"low edges, offsets 1: centres 0.3..3.3", -1.2, 1.8, 1, {}, block(1, 3, 1, 3, 4.0), 9},
      {"low edges, offsets 0: centres -0.7..2.3", -1.2, 1.8, 0, {}, block(1, 2, 1, 2, 4.0), 4},
      {"low edges, counted: 9 centres, 6 + 6 faces, 4 corners",
       -1.2,
       1.8,
       1,
       {.gridCountOnly = true},
       {},
       25},
      {"high edges, offsets 1: centres 5.7..9.3 up to index 7",
       4.2,
       7.8,
       1,
       {},
       block(6, 7, 6, 7, 4.0),
       4},
      {"high edges, counted: 4 of each kind", 4.2, 7.8, 1, {.gridCountOnly = true}, {}, 16},
  };
  std::string objects, mid;
  for (const Case& c : cases) {
    objects += "Region 1\n  5\n";
    for (const auto& [u, v] :
         Points{{c.lo, c.lo}, {c.hi, c.lo}, {c.hi, c.hi}, {c.lo, c.hi}, {c.lo, c.lo}})
      objects += num(u) + " " + num(v) + "\n";
    mid += "4\n";
  }
  const int32_t id = open_layer(objects, mid);
  for (const Case& c : cases) {
    Grid g(8, 8, 0);
    int32_t count = -1;
    gisAssignLayerToGrid(id, frame(1, 1, c.offset, c.offset), c.mode, g.targets(), count);
    EXPECT_EQ(changed(g.cellReal, 8, 0), c.cell) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    // Count-only mode writes no target, so it has no marks to compare.
    if (c.mode.gridCountOnly) continue;
    // The caller form with the marks: 1 where the value went.
    std::vector<double> x, y;
    // Six points: the closed ring plus one more, with the number 6 passed along.
    for (const auto& [u, v] : Points{
             {c.lo, c.lo}, {c.hi, c.lo}, {c.hi, c.hi}, {c.lo, c.hi}, {c.lo, c.lo}, {c.hi, c.lo}}) {
      x.push_back(u);
      y.push_back(v);
    }
    gisClearObject(object_);
    object_.isRegion = true;
    object_.ir[0] = 5;
    // mark starts at 7 everywhere. The check against base 0 shows that every element ends 0 or 1,
    // so the call clears the whole array before marking.
    std::vector<uint8_t> mark(64, 7);
    Grid h(8, 8, 0);
    // Layer id 0 and both flags false: the vertices come from x and y. Only the marks and the
    // count are checked for this grid.
    gisAssignObjectsToGrid(0, object_, frame(1, 1, c.offset, c.offset), {}, h.targets(), false,
                           false, x, y, 6, count, window_, mark);
    Cells marks;
    for (const auto& [at, v] : c.cell) marks[at] = 1;
    EXPECT_EQ(changed(mark, 8, 0), marks) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
  }
}

TEST_F(GridAssign, RegionRotatedAndShifted) {
  // The square of the other tests, turned by 30 degrees about (10, 20) in the world.
  const double a = std::numbers::pi / 6;
  std::string ring = "Region 1\n  5\n";
  for (const auto& [u, v] : Points{{0.2, 0.2}, {2.8, 0.2}, {2.8, 2.8}, {0.2, 2.8}, {0.2, 0.2}})
    ring += num(10 + u * std::cos(a) - v * std::sin(a)) + " " +
            num(20 + u * std::sin(a) + v * std::cos(a)) + "\n";
  const int32_t id = open_layer(ring, "-2.5\n");
  // The frame's origin and angle equal the rotation the ring was built with, so in local terms the
  // ring is the square of the other tests, cells 2..4.
  gisGridFrame f = frame(1, 1, 1, 1);
  f.gridX0 = 10;
  f.gridY0 = 20;
  f.gridAngle = a;
  Grid g(8, 8, 0);
  int32_t count = 0;
  gisAssignLayerToGrid(id, f, {.gridUseInteger = true}, g.targets(), count);
  EXPECT_EQ(changed(g.cellInt, 8, 0), block(2, 4, 2, 4, -3.0));  // halves away from zero
  EXPECT_EQ(count, 9);
}

TEST_F(GridAssign, CallerRegionWithHole) {
  const int32_t id = open_layer("Point 25 12\n", "7.5\n");
  gisClearObject(object_);
  object_.isRegion = true;
  // Two parts with their ends in ir; each ring below is a closed ring plus one extra point, six
  // points per ring.
  object_.nr = 2;
  object_.ir[0] = 5;
  object_.ir[1] = 11;
  assign_text(object_.typeName, "REGION");
  std::vector<double> x, y;
  const auto ring = [&](double lo, double hi) {
    for (const auto& [u, v] : Points{{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}, {hi, lo}}) {
      x.push_back(u);
      y.push_back(v);
    }
  };
  ring(0.1, 5.9);
  ring(2.1, 3.9);
  Grid g(8, 8, -1);
  std::vector<uint8_t> mark(64, 7);
  int32_t count = 0;
  gisAssignObjectsToGrid(0, object_, frame(1, 1, 1, 1), {}, g.targets(), true, false, x, y,
                         static_cast<int32_t>(x.size()), count, window_, mark);
  // The outer ring 0.1..5.9 holds centres 0.5..5.5, targets 2..7, 36 cells. The hole 2.1..3.9
  // holds centres 2.5 and 3.5, targets 4 and 5, so 4 cells drop out and 32 remain.
  Cells inside = block(2, 7, 2, 7, 0.0);
  for (int j = 4; j <= 5; ++j)
    for (int i = 4; i <= 5; ++i) inside.erase({j, i});
  EXPECT_EQ(changed(g.cellReal, 8, -1), inside);  // the value of the caller form is 0
  EXPECT_EQ(count, 32);
  Cells marks;
  for (const auto& [at, v] : inside) marks[at] = 1;
  EXPECT_EQ(changed(mark, 8, 0), marks);
  EXPECT_EQ(window_.gridJMin, 2);
  EXPECT_EQ(window_.gridIMin, 2);
  EXPECT_EQ(window_.gridJMax, 7);  // held at gridLdj - gridJOffset
  EXPECT_EQ(window_.gridIMax, 7);

  // The layer was not touched: its first object comes next.
  Grid p(8, 8, -1);
  gisAssignLayerToGrid(id, frame(10, 5, 0, 0), {}, p.targets(), count);
  // (25, 12) with dx 10 and dy 5 lands in (3, 3), the cell of the layer's first point.
  EXPECT_EQ(changed(p.cellReal, 8, -1), (Cells{{{3, 3}, 7.5}}));
}

TEST_F(GridAssign, InsideMarksOfSeveralFills) {
  // Cell-face mode: fills for centres, x-faces, then y-faces. The marks are the y-face fill's
  // within its window (rows 2-4, columns 3-5) and the earlier fills' outside it (column 2
  // from the x-faces).
  const int32_t id =
      open_layer("Region 1\n  5\n0.7 0.2\n2.8 0.2\n2.8 2.8\n0.7 2.8\n0.7 0.2\n", "2.5,\"r\"\n");
  // Four by four cells in arrays of 6, offsets 1. Centres 1.5 and 2.5 lie within x 0.7..2.8,
  // giving columns 3 and 4; centres 0.5..2.5 in y give rows 2..4. Faces at local 1 and 2 take
  // indices 2 and 3.
  Grid g(6, 6, 0);
  std::vector<uint8_t> mark(36, 9);
  int32_t count = 0;
  gisAssignObjectsToGrid(id, object_, frame(1, 1, 1, 1, 4, 6), {.gridCellFaceMode = true},
                         g.targets(), true, true, {}, {}, 0, count, window_, mark);
  EXPECT_EQ(changed(mark, 6, 0), (Cells{{{2, 2}, 1},
                                        {{3, 2}, 1},
                                        {{4, 2}, 1},
                                        {{2, 3}, 1},
                                        {{3, 3}, 1},
                                        {{2, 4}, 1},
                                        {{3, 4}, 1}}));
  // 6 centres, 6 x-faces and 4 y-faces make 16.
  EXPECT_EQ(count, 16);
  EXPECT_EQ(window_.gridJMin, 2);
  EXPECT_EQ(window_.gridIMin, 3);
  EXPECT_EQ(window_.gridJMax, 4);
  EXPECT_EQ(window_.gridIMax, 5);
  EXPECT_EQ(changed(g.cellReal, 6, 0), block(2, 4, 3, 4, 2.5));
  EXPECT_EQ(changed(g.xReal, 6, 0), block(2, 4, 2, 3, 2.5));
  EXPECT_EQ(changed(g.yReal, 6, 0), block(2, 3, 3, 4, 2.5));
  // The wider form filled object_ with the layer's object, so it carries the region's type name.
  EXPECT_EQ(trimmed(text_view(object_.typeName)), "REGION");
}

TEST_F(GridAssign, WindowsOfPointsAndLines) {
  const int32_t id =
      open_layer("Point -15 12\nPline 3\n0.2 1.5\n2.5 1.5\n4.8 1.5\nPoint 25 12\n", "1\n2\n3\n");
  Grid g(8, 8, -1);
  int32_t count = -1;
  // A point left of the grid: the window's low end may be 0; nothing is written.
  gisAssignObjectsToGrid(id, object_, frame(10, 5, 0, 0), {}, g.targets(), true, true, {}, {}, 0,
                         count, window_, {});
  // x -15 with dx 10 gives I = trunc(-1.5) + 1 = 0, so the window is row 3, column 0, and no
  // element is written.
  EXPECT_EQ(count, 0);
  EXPECT_EQ((std::vector{window_.gridJMin, window_.gridIMin, window_.gridJMax, window_.gridIMax}),
            (std::vector{3, 0, 3, 0}));
  // A line: the bounds of its walk.
  gisAssignObjectsToGrid(id, object_, frame(1, 1, 0, 0), {}, g.targets(), true, true, {}, {}, 0,
                         count, window_, {});
  EXPECT_EQ(count, 5);
  EXPECT_EQ((std::vector{window_.gridJMin, window_.gridIMin, window_.gridJMax, window_.gridIMax}),
            (std::vector{2, 1, 3, 2}));
  // The value not read from the record: 0.
  gisAssignObjectsToGrid(id, object_, frame(10, 5, 0, 0), {}, g.targets(), false, true, {}, {}, 0,
                         count, window_, {});
  // The point (25, 12) is element (3, 3), index 2 * 8 + 2; its row gives the window's low row of
  // 3.
  EXPECT_EQ(g.cellReal[2 * 8 + 2], 0.0);
  EXPECT_EQ(window_.gridJMin, 3);
}

TEST_F(GridAssign, DeletedRecords) {
  // Three points in cells (1, 1), (1, 2), (1, 3); the second record is deleted.
  const auto [shp, shx] = shapefile(
      {Shape{1, {}, {{0.5, 0.5}}}, Shape{1, {}, {{1.5, 0.5}}}, Shape{1, {}, {{2.5, 0.5}}}}, 1);
  // Three point records, with a dBASE table whose second record has the lead byte '*'.
  write("d.shp", shp);
  write("d.shx", shx);
  write("d.dbf", dbf({{"VALUE", 'N', 8}}, {"      1.5", "*     2.5", "      3.5"}, 3));
  const auto open = [&] {
    const int32_t id = gisOpenLayer(path("d.shp"), "", "I ", false);
    gisReadHeader(id);
    return id;
  };
  int32_t count = -1;
  {
    // One object per call: the deleted record's object is consumed silently.
    int32_t id = open();
    Grid g(4, 4, -1);
    std::vector<int32_t> counts;
    for (int k = 0; k < 4; ++k) {
      // Reset before each call, so a call that sets no count leaves -1.
      count = -1;
      gisAssignLayerToGrid(id, frame(1, 1, 0, 0, 4, 4), {}, g.targets(), count);
      counts.push_back(count);
    }
    EXPECT_EQ(changed(g.cellReal, 4, -1), (Cells{{{1, 1}, 1.5}, {{1, 3}, 3.5}}));
    // The second call consumes the deleted record and the fourth finds the layer at its end;
    // neither sets count.
    EXPECT_EQ(counts, (std::vector{1, -1, 1, -1}));
    gisCloseLayer(id);
  }
  {
    // The wider form goes on with the next object in the same call.
    const int32_t id = open();
    Grid g(4, 4, -1);
    gisAssignObjectsToGrid(id, object_, frame(1, 1, 0, 0, 4, 4), {}, g.targets(), true, true, {},
                           {}, 0, count, window_, {});
    // Two calls cover three records: the second passes over the deleted one and assigns the third.
    gisAssignObjectsToGrid(id, object_, frame(1, 1, 0, 0, 4, 4), {}, g.targets(), true, true, {},
                           {}, 0, count, window_, {});
    EXPECT_EQ(changed(g.cellReal, 4, -1), (Cells{{{1, 1}, 1.5}, {{1, 3}, 3.5}}));
    EXPECT_TRUE(layers[static_cast<std::size_t>(id - 1)].layerEOF);
  }
}

TEST_F(GridAssign, IgnoredObjectsAndTheEndOfTheLayer) {
  // A Text object, which is never assigned, followed by a point with value 6.
  const int32_t id = open_layer("Text\n\"label\"\n 1 1 2 2\nPoint 25 12\n", "5,\"a\"\n6,\"b\"\n");
  const std::string out = test::capture_output([&] {
    Grid g(8, 8);
    int32_t count = 0;
    // The first call meets the text object and prints the warning; the second assigns the point.
    gisAssignLayerToGrid(id, frame(10, 5, 0, 0), {}, g.targets(), count);
    gisAssignLayerToGrid(id, frame(10, 5, 0, 0), {}, g.targets(), count);
    platform::console::write("END");
    // Both calls after the end of the layer print nothing: the expected text holds only the last
    // warning after END.
    gisAssignLayerToGrid(id, frame(10, 5, 0, 0), {}, g.targets(), count);
    gisAssignObjectsToGrid(id, object_, frame(10, 5, 0, 0), {}, g.targets(), true, true, {}, {}, 0,
                           count, window_, {});
    // The caller form with a TEXT record: the warning, and nothing read from any layer.
    gisClearObject(object_);
    object_.isText = true;
    assign_text(object_.typeName, "TEXT");
    // With id 0 and the second flag false, no layer is read, although object_ was filled earlier.
    gisAssignObjectsToGrid(0, object_, frame(10, 5, 0, 0), {}, g.targets(), true, false, {}, {}, 0,
                           count, window_, {});
  });
  const std::string warning =
      "WARNING 2073 - Object ignored.  Only Points, Lines, Polylines & Regions used.\n"
      "GIS Object = TEXT\n";
  // No empty line before the warning.
  EXPECT_EQ(out, warning +
                           "...GIS POINT (     1 vertices) assigned a value of 6. to     1 cells\n"
                           "END\n" +
                           warning);
}

TEST_F(GridAssign, UnreadableValue) {
  const auto child = run_child([&] {
    // "abc" in the first column is not a number, so the run ends with error 2148 quoting the .mid
    // line.
    const int32_t id = open_layer("Point 25 12\n", "abc,1\n");
    Grid g(8, 8);
    int32_t count = 0;
    gisAssignLayerToGrid(id, frame(10, 5, 0, 0), {}, g.targets(), count);
  });
  expect_message(child,
                 "ERROR 2148 - Reading attribute data from data line below.\nData Line = abc,1");
  const auto wider = run_child([&] {
    const int32_t id = open_layer("Point 25 12\n", "abc,1\n");
    Grid g(8, 8);
    int32_t count = 0;
    gisAssignObjectsToGrid(id, object_, frame(10, 5, 0, 0), {}, g.targets(), true, true, {}, {}, 0,
                           count, window_, {});
  });
  expect_message(wider,
                 "ERROR 2148 - Reading attribute data from data line below.\nData Line = abc,1");
}

TEST_F(GridAssign, FailuresEndTheRun) {
  // The fatal messages end with the support address and a period; the part-end case has no period,
  // hence its substr.
  const std::string support = " " + messages::supportAddress() + ".";
  const auto region = [&](gisO_& o, int32_t part) {
    gisClearObject(o);
    o.isRegion = true;
    o.ir[0] = part;
    assign_text(o.typeName, "REGION");
  };
  const std::vector<double> square = {0.2, 2.8, 2.8, 0.2, 0.2, 2.8};
  struct Case {
    const char* what;
    std::function<void()> body;
    std::string text;
  };
  const Case cases[] = {
      {"a target array smaller than the grid",
       [&] {
         Grid g(8, 8);
         // One element short of the 64 the frame needs.
         g.xReal.resize(63);
         int32_t count = 0;
         gisAssignLayerToGrid(1, frame(1, 1, 0, 0), {}, g.targets(), count);
       },
       "Should not be here [gisAssignLayerToGrid] - please contact" + support},
      {"more vertices than the caller's arrays hold",
       [&] {
         Grid g(8, 8);
         int32_t count = 0;
         region(object_, 5);
         // 7 vertices are claimed for arrays of 6.
         gisAssignObjectsToGrid(0, object_, frame(1, 1, 0, 0), {}, g.targets(), false, false,
                                square, square, 7, count, window_, {});
       },
       "Should not be here [gisAssignObjectsToGrid] - please contact" + support},
      {"a mark array smaller than the grid",
       [&] {
         Grid g(8, 8);
         int32_t count = 0;
         // 10 marks for a grid of 64 cells.
         std::vector<uint8_t> mark(10);
         region(object_, 5);
         gisAssignObjectsToGrid(0, object_, frame(1, 1, 0, 0), {}, g.targets(), false, false,
                                square, square, 6, count, window_, mark);
       },
       "Should not be here [gisAssignObjectsToGrid] - please contact" + support},
      {"a layer handle out of range",
       [&] {
         Grid g(8, 8);
         int32_t count = 0;
         // Handle 101 is rejected, and the message names it.
         gisAssignLayerToGrid(101, frame(1, 1, 0, 0), {}, g.targets(), count);
       },
       "Should not be here gisAssignLayerToGrid[gisID=101] - please contact" + support},
      {"work grids too large to obtain",
       [&] {
         int32_t count = 0;
         region(object_, 5);
         gisGridFrame f = frame(1, 1, 0, 0);
         // Work grids of 2^24 by 2^24 cells cannot be obtained; count-only mode is used with no
         // target arrays at all.
         f.gridLdj = f.gridLdi = 1 << 24;
         gisAssignObjectsToGrid(0, object_, f, {.gridCountOnly = true}, {}, false, false, square,
                                square, 6, count, window_, {});
       },
       "ERROR - Could not allocate memory (RAM) for Inside Region == Method B."},
      {"a part-end list that does not fit",
       [&] {
         Grid g(8, 8);
         int32_t count = 0;
         // One part ending at 3, given twelve vertices made of two copies of the list.
         region(object_, 3);
         std::vector<double> twice(square);
         twice.insert(twice.end(), square.begin(), square.end());
         gisAssignObjectsToGrid(0, object_, frame(1, 1, 0, 0), {}, g.targets(), false, false, twice,
                                twice, 12, count, window_, {});
       },
       "\nInvalid number of polygons in region sent to grid_inside_polygon routine [1] - contact" +
           support.substr(0, support.size() - 1)},
      {"a segment of more than 10000 cells",
       [&] {
         Grid g(8, 8);
         int32_t count = 0;
         gisClearObject(object_);
         object_.isPline = true;
         // A segment from x 0.5 to 20000.5 in unit cells crosses far more than the 10000-cell
         // limit.
         std::vector<double> x = {0.5, 20000.5}, y = {0.5, 0.5};
         gisAssignObjectsToGrid(0, object_, frame(1, 1, 0, 0), {}, g.targets(), false, false, x, y,
                                2, count, window_, {});
       },
       "SORRY - Exceeded limit of    10000 HX cells per HX polyline segment.  Contact" + support},
  };
  for (const Case& c : cases) {
    // Each case runs in its own child, since each ends the process.
    const auto child = run_child(c.body);
    EXPECT_TRUE(child.exited) << c.what;
    EXPECT_NE(child.status, 0) << c.what;
    // The text must be followed by a newline, so a longer line that starts the same way does not
    // match.
    EXPECT_NE(child.out.find(c.text + "\n"), std::string::npos) << c.what << "\n" << child.out;
  }
}

}  // namespace
}  // namespace vq2::gis
