// Assignment of GIS objects to a rotated grid: the object search and value read of the layer
// form, the caller form, and the assignment of one section by kind (point window, segment
// cells, polygon fill per kind of reference point).
#include "gis/grid_assign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "files/exits.h"
#include "geometry/grid_common.h"
#include "geometry/grid_fill.h"
#include "geometry/grid_line.h"
#include "geometry/primitives.h"
#include "gis/gis.h"
#include "platform/console.h"
#include "platform/fields.h"
#include "text/numbers.h"

namespace vq2::gis {

namespace {

using geometry::grid::cell_of;
using geometry::grid::saturate32;

constexpr int32_t kCellListLimit = 10000;  // cells of one segment

// ---- Work storage (module data, reused by every call) ----------------------------------------

// Vertices as read (world) and in the grid frame (local). A region's fills take the local
// vertices shifted per kind of reference point into the world arrays, which are free by then.
std::array<double, kMaxVertices> g_worldX, g_worldY, g_localX, g_localY;
std::array<int32_t, kCellListLimit> g_cellJ, g_cellI;
Text<kDataLine> g_attributeLine;
gisO_ g_object;  // the object record of gisAssignLayerToGrid

// A region's fills keep no mark grid unless the caller asks for the marks, and count their
// crossings in storage sized to the fill's window (the fill's own, reused by later calls),
// so that a small region costs storage and time for its window, not for the whole grid.

// A region of target arrays with more elements than a byte grid of a 64-bit process can hold
// (47-bit user address space) fails as work grids that cannot be obtained.
constexpr uint64_t kLargestBlock = uint64_t{1} << 47;

[[noreturn]] void no_memory() {
  platform::console::write(
      "ERROR - Could not allocate memory (RAM) for Inside Region == Method B.");
  files::EXITS();
}

// ---- Caller arguments ------------------------------------------------------------------------

[[noreturn]] void bad_arguments(std::string_view routine) {
  files::should_not_be_here(
      with_support("Should not be here [" + std::string(routine) + "] - please contact"), true);
}

// Elements of the target arrays: gridLdj * gridLdi, 0 when either extent is below 1.
uint64_t grid_elements(const gisGridFrame& f) {
  if (f.gridLdj < 1 || f.gridLdi < 1) return 0;
  return static_cast<uint64_t>(f.gridLdj) * static_cast<uint64_t>(f.gridLdi);
}

// Every target array given must hold the whole grid.
template <class T>
bool holds_grid(std::span<T> a, uint64_t elements) {
  return a.empty() || a.size() >= elements;
}

void check_targets(const gisGridFrame& f, const GridTargets& t, std::string_view routine) {
  const uint64_t e = grid_elements(f);
  if (!holds_grid(t.gridCellInt, e) || !holds_grid(t.gridXFaceInt, e) ||
      !holds_grid(t.gridYFaceInt, e) || !holds_grid(t.gridCellReal, e) ||
      !holds_grid(t.gridXFaceReal, e) || !holds_grid(t.gridYFaceReal, e))
    bad_arguments(routine);
}

// ---- One section -----------------------------------------------------------------------------

enum class Kind { Other, Point, Line, Region };

Kind kind_of(const gisO_& o) {
  if (o.isPoint || o.isMultiPoint) return Kind::Point;
  if (o.isLine || o.isPline || o.isPlineMultiple) return Kind::Line;
  if (o.isRegion) return Kind::Region;
  return Kind::Other;
}

// What one call assigns, and where.
struct Assignment {
  const gisGridFrame& f;
  const GridAssignMode& m;
  const GridTargets& t;
  double value;
  int32_t rounded;   // the integer value
  bool haveRounded;  // false for a NaN value
  double faceShare;  // the value a face receives with gridAddValue
  std::span<uint8_t> insideMark;
};

// The 0-based storage offset of target element (J, I); false when it lies outside the arrays.
inline bool element(const gisGridFrame& f, int64_t J, int64_t I, std::size_t& at) {
  if (J < 1 || J > f.gridLdj || I < 1 || I > f.gridLdi) return false;
  at = static_cast<std::size_t>(I - 1) * static_cast<std::size_t>(f.gridLdj) +
       static_cast<std::size_t>(J - 1);
  return true;
}

inline void set_face(const Assignment& a, std::span<double> face, int64_t J, int64_t I) {
  std::size_t at = 0;
  if (face.empty() || !element(a.f, J, I, at)) return;
  face[at] = a.m.gridAddValue ? face[at] + a.faceShare : a.value;
}

// Writes local cell (j, i) of a point or line section; count grows by the indices assigned.
inline void write_cell(const Assignment& a, int64_t j, int64_t i, int64_t& count) {
  const int64_t J = j + a.f.gridJOffset;
  const int64_t I = i + a.f.gridIOffset;
  std::size_t at = 0;
  if (!element(a.f, J, I, at)) return;
  if (a.m.gridUseInteger) {
    if (a.haveRounded && !a.t.gridCellInt.empty()) a.t.gridCellInt[at] = a.rounded;
    count += 1;
  } else if (!a.m.gridFaceMode) {
    if (!a.t.gridCellReal.empty()) a.t.gridCellReal[at] = a.value;
    count += 1;
  } else {
    set_face(a, a.t.gridXFaceReal, J, I);
    set_face(a, a.t.gridYFaceReal, J, I);
    set_face(a, a.t.gridXFaceReal, J, I - 1);
    set_face(a, a.t.gridYFaceReal, J - 1, I);
    count += 4;
  }
}

// The cells of the points' window, in local indices: rows int(ymin / dy) + 1 to
// int(ymax / dy) + 1 held within lowest..gridNj, columns alike.
struct CellWindow {
  int64_t jmin, imin, jmax, imax;
};

CellWindow point_window(const gisGridFrame& f, int32_t n, int64_t lowest) {
  double xmin = g_localX[0], xmax = xmin, ymin = g_localY[0], ymax = ymin;
  for (int32_t k = 1; k < n; ++k) {
    xmin = std::min(xmin, g_localX[static_cast<std::size_t>(k)]);
    xmax = std::max(xmax, g_localX[static_cast<std::size_t>(k)]);
    ymin = std::min(ymin, g_localY[static_cast<std::size_t>(k)]);
    ymax = std::max(ymax, g_localY[static_cast<std::size_t>(k)]);
  }
  return {std::max(cell_of(ymin / f.gridDy), lowest), std::max(cell_of(xmin / f.gridDx), lowest),
          std::min(cell_of(ymax / f.gridDy), static_cast<int64_t>(f.gridNj)),
          std::min(cell_of(xmax / f.gridDx), static_cast<int64_t>(f.gridNi))};
}

int64_t assign_points(const Assignment& a, int32_t n, GridWindow* window) {
  int64_t count = 0;
  if (n < 1) return count;
  const CellWindow w = point_window(a.f, n, 0);
  if (window)
    *window = {saturate32(w.jmin), saturate32(w.imin), saturate32(w.jmax), saturate32(w.imax)};
  // Column by column, in storage order; only cells of the grid are written.
  for (int64_t i = std::max<int64_t>(w.imin, 1); i <= w.imax; ++i)
    for (int64_t j = std::max<int64_t>(w.jmin, 1); j <= w.jmax; ++j) write_cell(a, j, i, count);
  return count;
}

int64_t assign_line(const Assignment& a, int32_t n, GridWindow* window) {
  int64_t count = 0;
  int32_t listed = 0;
  const int64_t nj = a.f.gridNj, ni = a.f.gridNi;
  for (int32_t k = 1; k < n; ++k) {
    const auto p = static_cast<std::size_t>(k - 1), q = static_cast<std::size_t>(k);
    int32_t jFirst = 0, jLast = 0, iFirst = 0, iLast = 0;
    listed = 0;
    geometry::gridline_5(g_localX[p], g_localY[p], g_localX[q], g_localY[q], false, a.f.gridDx,
                         a.f.gridDy, jFirst, jLast, iFirst, iLast, listed, g_cellJ.data(),
                         g_cellI.data(), kCellListLimit, 0, 0);
    listed = std::clamp(listed, 0, kCellListLimit);
    for (int32_t c = 0; c < listed; ++c) {
      const int64_t j = g_cellJ[static_cast<std::size_t>(c)];
      const int64_t i = g_cellI[static_cast<std::size_t>(c)];
      if (j >= 1 && j <= nj && i >= 1 && i <= ni) write_cell(a, j, i, count);
    }
  }
  // The bounds of the walk: segments ending at vertices 2 to n, cells 1 to those listed last.
  if (window) *window = {2, 1, n, listed};
  return count;
}

// The kinds of reference point: the shift of the local coordinates, in cells, that makes
// target index (j, i) of a fill stand for local index (j - gridJOffset, i - gridIOffset).
struct ReferencePoints {
  double xCells, yCells;  // added to the offsets
};
constexpr ReferencePoints kCentres{0.5, 0.5};
constexpr ReferencePoints kXFaces{0.0, 0.5};
constexpr ReferencePoints kYFaces{0.5, 0.0};
constexpr ReferencePoints kCorners{0.0, 0.0};

struct Fill {
  ReferencePoints points;
  std::span<int32_t> integerTarget;
  std::span<double> realTarget;
};

int64_t assign_region(const Assignment& a, const gisO_& o, int32_t n, GridWindow* window) {
  const gisGridFrame& f = a.f;
  const GridTargets& t = a.t;
  std::array<Fill, 4> fills{};
  std::size_t nfills = 0;
  bool assign = true;
  bool integer = a.m.gridUseInteger;
  if (a.m.gridFaceMode) {
    fills[nfills++] = {kXFaces, t.gridXFaceInt, t.gridXFaceReal};
    fills[nfills++] = {kYFaces, t.gridYFaceInt, t.gridYFaceReal};
  } else if (a.m.gridCellFaceMode) {
    fills[nfills++] = {kCentres, t.gridCellInt, t.gridCellReal};
    fills[nfills++] = {kXFaces, t.gridXFaceInt, t.gridXFaceReal};
    fills[nfills++] = {kYFaces, t.gridYFaceInt, t.gridYFaceReal};
  } else if (a.m.gridCountOnly) {
    for (const ReferencePoints& p : {kCentres, kXFaces, kYFaces, kCorners})
      fills[nfills++] = {p, {}, {}};
    assign = false;
    integer = false;
  } else {
    fills[nfills++] = {kCentres, t.gridCellInt, t.gridCellReal};
  }

  // The mark grid starts all 0 for the section. Marks asked for are made in the caller's
  // array itself, which then holds the section's mark grid; otherwise none is kept.
  const uint64_t elements = grid_elements(f);
  if (elements > kLargestBlock) no_memory();
  uint8_t* mark = nullptr;
  if (!a.insideMark.empty()) {
    std::memset(a.insideMark.data(), 0, static_cast<std::size_t>(elements));
    mark = a.insideMark.data();
  }

  // Part ends beyond the record's list cannot be told; the fill's own check then ends the
  // run if the vertices need more.
  const int32_t np = std::clamp(o.nr, 0, kMaxParts);
  const auto nv = static_cast<std::size_t>(n);
  int64_t count = 0;
  int32_t jmin = 0, imin = 0, jmax = 0, imax = 0;
  for (std::size_t k = 0; k < nfills; ++k) {
    const Fill& fill = fills[k];
    const double sx = (f.gridIOffset + fill.points.xCells) * f.gridDx;
    const double sy = (f.gridJOffset + fill.points.yCells) * f.gridDy;
    for (std::size_t v = 0; v < nv; ++v) {
      g_worldX[v] = g_localX[v] + sx;
      g_worldY[v] = g_localY[v] + sy;
    }
    int32_t inside = 0;
    try {
      geometry::grid_inside_polygon(
          mark, nullptr, fill.integerTarget.empty() ? nullptr : fill.integerTarget.data(),
          fill.realTarget.empty() ? nullptr : fill.realTarget.data(), f.gridLdj, f.gridLdi,
          f.gridDx, f.gridDy, f.gridJOffset, f.gridIOffset, true, assign, integer, true, a.value,
          a.m.gridAddValue, jmin, imin, jmax, imax, inside, g_worldX.data(), g_worldY.data(),
          nullptr, n, o.ir.data(), np);
    } catch (const std::bad_alloc&) {
      no_memory();
    }
    count += inside;
  }
  if (window) *window = {jmin, imin, jmax, imax};
  return count;
}

// The console line of a section, its assignment and its count.
void assign_section(const Assignment& a, const gisO_& o, int32_t n, int32_t& gridCount,
                    GridWindow* window) {
  const Kind kind = kind_of(o);
  std::string line =
      "...GIS " + std::string(trimmed(text_view(o.typeName))) + " (" + platform::format_i(n, 6);
  const std::string value =
      a.m.gridUseInteger && a.haveRounded ? text::AINTEGER(a.rounded) : text::AREAL(a.value);
  if (kind == Kind::Region)
    line += " vertices /" + platform::format_i(o.nr, 3) + " polygons) assigned " + value + " to";
  else
    line += " vertices) assigned a value of " + value + " to";
  // The line stays open until its count is known; a failure's message on the way follows it.
  platform::console::write(line, false);

  const bool sizes = std::isfinite(a.f.gridDx) && std::isfinite(a.f.gridDy) && a.f.gridDx > 0.0 &&
                     a.f.gridDy > 0.0;
  int64_t count = 0;
  if (sizes) {
    switch (kind) {
      case Kind::Point:
        count = assign_points(a, n, window);
        break;
      case Kind::Line:
        count = assign_line(a, n, window);
        break;
      case Kind::Region:
        count = assign_region(a, o, n, window);
        break;
      case Kind::Other:
        break;
    }
  }
  gridCount = saturate32(count);
  const bool points = a.m.gridFaceMode || a.m.gridCountOnly || a.m.gridCellFaceMode;
  platform::console::write(platform::format_i(gridCount, 6) + (points ? " points" : " cells"));
}

Assignment make_assignment(const gisGridFrame& f, const GridAssignMode& m, const GridTargets& t,
                           double value, std::span<uint8_t> insideMark) {
  Assignment a{f, m, t, value, 0, false, value, insideMark};
  a.haveRounded = geometry::grid::rounded_value(value, a.rounded);
  if (m.gridHalveShared) a.faceShare = value / 2.0;
  return a;
}

// Local vertices of the n world vertices.
void to_local(const gisGridFrame& f, int32_t n) {
  const auto nv = static_cast<std::size_t>(n);
  geometry::GEO_SHIFT(std::span(g_worldX).first(nv), std::span(g_worldY).first(nv), f.gridX0,
                      f.gridY0, f.gridAngle, std::span(g_localX).first(nv),
                      std::span(g_localY).first(nv));
}

// ---- Layer objects ---------------------------------------------------------------------------

// Reads one section of the current object of the layer into the world arrays; the vertex
// count, 0 when the reader delivers none.
int32_t read_section(int32_t gisID, gisO_& o, bool all) {
  int32_t n = 0;
  double refX = 0.0, refY = 0.0, angle = 0.0, length = 0.0;
  gisReadObject(gisID, o, g_worldX, g_worldY, kMaxVertices, n, refX, refY, angle, length, all);
  return std::clamp(n, 0, kMaxVertices);
}

void consume_sections(int32_t gisID, gisO_& o) {
  for (int32_t s = 1; s <= o.ns; ++s) read_section(gisID, o, false);
}

// The first value of the attribute line, read free-form; ERROR 2148 when there is none.
double first_value() {
  double value = 0.0;
  platform::ListReader reader(text_view(g_attributeLine));
  if (!reader.read(value))
    gisFatal("ERROR 2148 - Reading attribute data from data line below.",
             "Data Line = " + std::string(trimmed(text_view(g_attributeLine))));
  return value;
}

void object_ignored(const gisO_& o) {
  gisSetMessage("WARNING 2073 - Object ignored.  Only Points, Lines, Polylines & Regions used.",
                "GIS Object = " + std::string(trimmed(text_view(o.typeName))));
  gisWriteMessage(0);
}

// The layer's next object, into o; false at the end of the layer.
bool next_object(GisLayer& layer, int32_t gisID, gisO_& o) {
  // An object-type search that finds nothing has met the end of the layer.
  return !layer.layerEOF && gisObjectType(gisID, o);
}

// Reads and assigns every section of the layer's current object.
void assign_layer_sections(int32_t gisID, gisO_& o, const Assignment& a, int32_t& gridCount,
                           GridWindow* window) {
  for (int32_t s = 1; s <= o.ns; ++s) {
    const int32_t n = read_section(gisID, o, true);
    to_local(a.f, n);
    assign_section(a, o, n, gridCount, window);
  }
}

}  // namespace

void gisAssignLayerToGrid(int32_t gisID, const gisGridFrame& frame, const GridAssignMode& mode,
                          const GridTargets& targets, int32_t& gridCount) {
  constexpr std::string_view kRoutine = "gisAssignLayerToGrid";
  GisLayer& layer = checked_layer(gisID, kRoutine);
  check_targets(frame, targets, kRoutine);
  gisO_& o = g_object;
  if (!next_object(layer, gisID, o)) return;
  const bool recordRead = gisReadRecord(gisID, o, text_span(g_attributeLine));
  const double value = recordRead ? first_value() : 0.0;
  if (kind_of(o) == Kind::Other || !recordRead) {
    consume_sections(gisID, o);
    if (recordRead) object_ignored(o);
  } else {
    assign_layer_sections(gisID, o, make_assignment(frame, mode, targets, value, {}), gridCount,
                          nullptr);
  }
}

void gisAssignObjectsToGrid(int32_t gisID, gisO_& object, const gisGridFrame& frame,
                            const GridAssignMode& mode, const GridTargets& targets,
                            bool gridReadValue, bool gridFromLayer,
                            std::span<const double> gridVertexX,
                            std::span<const double> gridVertexY, int32_t gridVertexCount,
                            int32_t& gridCount, GridWindow& window,
                            std::span<uint8_t> gridInsideMark) {
  constexpr std::string_view kRoutine = "gisAssignObjectsToGrid";
  check_targets(frame, targets, kRoutine);
  if (!gridInsideMark.empty() && gridInsideMark.size() < grid_elements(frame))
    bad_arguments(kRoutine);

  if (!gridFromLayer) {
    const auto capacity = static_cast<int32_t>(std::min<std::size_t>(
        {gridVertexX.size(), gridVertexY.size(), static_cast<std::size_t>(kMaxVertices)}));
    if (gridVertexCount < 0 || gridVertexCount > capacity) bad_arguments(kRoutine);
    if (kind_of(object) == Kind::Other) {
      object_ignored(object);
      return;
    }
    const Assignment a = make_assignment(frame, mode, targets, 0.0, gridInsideMark);
    const auto nv = static_cast<std::size_t>(gridVertexCount);
    for (int32_t s = 1; s <= object.ns; ++s) {
      std::copy_n(gridVertexX.begin(), nv, g_worldX.begin());
      std::copy_n(gridVertexY.begin(), nv, g_worldY.begin());
      to_local(frame, gridVertexCount);
      assign_section(a, object, gridVertexCount, gridCount, &window);
    }
    return;
  }

  GisLayer& layer = checked_layer(gisID, kRoutine);
  for (;;) {
    if (!next_object(layer, gisID, object)) return;
    // An object without a readable record is passed over; the search goes on.
    if (gisReadRecord(gisID, object, text_span(g_attributeLine))) break;
    consume_sections(gisID, object);
  }
  const double value = gridReadValue ? first_value() : 0.0;
  if (kind_of(object) == Kind::Other) {
    consume_sections(gisID, object);
    object_ignored(object);
  } else {
    assign_layer_sections(gisID, object,
                          make_assignment(frame, mode, targets, value, gridInsideMark), gridCount,
                          &window);
  }
}

}  // namespace vq2::gis
