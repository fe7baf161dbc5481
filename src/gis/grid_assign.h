// Assignment of GIS objects to a rotated rectangular grid: the value of a point goes to the
// cell holding it, of a line to the cells its segments cross, of a region to the cell
// centres, faces or corners whose reference points lie inside it. Objects come from an open
// layer (with the value that stands first in their attribute record) or from the caller.
// Each section assigned is reported on the console as one line:
//   "...GIS <type> (<n I6> vertices) assigned a value of <value> to<count I6> cells"
// ("/<parts I3> polygons) assigned <value> to" for a region; "points" in place of "cells"
// in face, cell-face and count-only mode).
//
// Grid frame: local coordinates (x', y') are world coordinates shifted to (gridX0, gridY0)
// and turned by gridAngle (GEO_SHIFT). The local cell of a point is j = int(y' / gridDy) + 1,
// i = int(x' / gridDx) + 1 (int truncating toward zero); the grid holds cells 1..gridNj by
// 1..gridNi. Local index (j, i) is stored at (j + gridJOffset, i + gridIOffset) of the target
// arrays, which are column-major gridLdj by gridLdi (j varies fastest). Reference points of
// index (j, i): centre ((i - 0.5) dx, (j - 0.5) dy), x-face (i dx, (j - 0.5) dy), y-face
// ((i - 0.5) dx, j dy), corner (i dx, j dy); face index 0 is the grid's left or bottom edge,
// stored only when the offset is at least 1.
//
// Safety beyond the algorithm: an element outside the target arrays is never written (a
// point or line cell whose element lies outside them is passed over like a cell off the
// grid; a face outside them is skipped, still counted with its cell); a target array that is
// given must hold gridLdj * gridLdi elements, an empty one is not written; cell sizes that
// are not positive and finite assign nothing. An integer value is the value rounded to the
// nearest integer, halves away from zero, held within the 32-bit range; a NaN value has none
// and writes no integer target.
//
// Internal routines of the GIS module, not exported. Work storage is module data: the calls
// must not overlap.
#pragma once

#include <cstdint>
#include <span>

#include "gis/state.h"

namespace vq2::gis {

// The grid frame (a group of arguments, not a stored record).
struct gisGridFrame {
  int32_t gridNj;       // cells along local y (first index j)
  int32_t gridNi;       // cells along local x (second index i)
  int32_t gridJOffset;  // added to j to address the target arrays
  int32_t gridIOffset;  // added to i to address the target arrays
  double gridDx;        // cell size along local x
  double gridDy;        // cell size along local y
  double gridX0;        // world position of the local origin
  double gridY0;
  double gridAngle;  // of the local x axis from the world x axis, radians counter-clockwise
  int32_t gridLdj;   // first extent of the target arrays
  int32_t gridLdi;   // second extent of the target arrays
};

// How values are assigned.
struct GridAssignMode {
  bool gridUseInteger = false;  // the rounded value into the integer arrays (printed as an integer)
  bool gridCountOnly =
      false;  // regions: count inside centres, x-faces, y-faces, corners; assign nothing
  bool gridFaceMode = false;      // values go to cell faces
  bool gridCellFaceMode = false;  // regions: values go to centres and both kinds of face
  bool gridHalveShared = false;   // face mode with add, points and lines: each face receives half
  bool gridAddValue = false;  // add instead of set (regions always; points and lines in face mode)
};

// The target arrays, each gridLdj by gridLdi or empty.
struct GridTargets {
  std::span<int32_t> gridCellInt;  // values at cell centres
  std::span<int32_t> gridXFaceInt;
  std::span<int32_t> gridYFaceInt;
  std::span<double> gridCellReal;
  std::span<double> gridXFaceReal;
  std::span<double> gridYFaceReal;
};

// The window of the last section assigned by gisAssignObjectsToGrid.
struct GridWindow {
  int32_t gridJMin;
  int32_t gridIMin;
  int32_t gridJMax;
  int32_t gridIMax;
};

// Takes the next object of the open layer gisID, reads the first value of its attribute
// record and assigns it to the grid, section by section; gridCount = indices assigned (or
// counted) for the last section. At the end of the layer nothing happens. An object of
// another kind than point, multipoint, line, polyline or region is consumed with WARNING
// 2073; an object whose record is deleted is consumed silently; a first value that is not
// a number ends the run with ERROR 2148.
void gisAssignLayerToGrid(int32_t gisID, const gisGridFrame& frame, const GridAssignMode& mode,
                          const GridTargets& targets, int32_t& gridCount);

// The wider form. Layer form (gridFromLayer): the next object of layer gisID whose record
// can be read is read into object and assigned as by gisAssignLayerToGrid; its value is read
// from the record only with gridReadValue. Caller form: object (kind flags, ns, nr, ir,
// typeName) with the first gridVertexCount world vertices of gridVertexX, gridVertexY for
// each of its sections; no layer is touched. A value that is not read is 0.
// window: points give their cell window in local indices (the low end may be 0), lines 2,
// 1, the vertex count and the cells listed for the last segment, regions the window of the
// last fill in target indices. gridInsideMark (gridLdj by gridLdi, or empty): after a region
// section, the marks of its fills: 1 where the last fill found an index inside, 0 elsewhere
// in its window, outside that window the marks of the section's earlier fills, 0 where none
// was made.
void gisAssignObjectsToGrid(int32_t gisID, gisO_& object, const gisGridFrame& frame,
                            const GridAssignMode& mode, const GridTargets& targets,
                            bool gridReadValue, bool gridFromLayer,
                            std::span<const double> gridVertexX,
                            std::span<const double> gridVertexY, int32_t gridVertexCount,
                            int32_t& gridCount, GridWindow& window,
                            std::span<uint8_t> gridInsideMark);

}  // namespace vq2::gis
