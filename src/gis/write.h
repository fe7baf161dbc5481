// Writing GIS layers: the dispatch by layer kind, and the MapInfo Interchange, shapefile and
// dBASE writers behind it. None of it is exported.
//
// Writing one output layer: gisOpenLayer with mode "O " (gis.h); fill gisOutputHeader (and
// the settings outputMifCoordSys and outputPrjText); gisWriteHeader; then per object fill
// gisVertexBuffer, the object record and gisDataLine (or gisDataLineLarge), gisWriteObject
// and gisWriteRecord (or gisWriteRecordLarge); finally gisCloseLayer, which finishes the
// shapefile and dBASE headers through gisWriteEoF.
//
// Object records on the write side: one kind flag set; for Line, Pline, Pline Multiple and
// Region objects nr is the number of parts and ir[k-1] the 1-based first vertex of part k in
// gisVertexBuffer (part k runs to ir[k] - 1, the last part to nv), strictly increasing and
// at most nv. One part without any vertex is an empty object (shapefiles only).
// Every failure ends the run through EXITS after its message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gis/state.h"

namespace vq2::gis {

// ---- Write errors -----------------------------------------------------------------------------
// A write that fails, and equally a flush or close that cannot write what the unit held,
// ends the run with the numbered error of the file.

inline constexpr std::string_view kShpHeaderError = "ERROR 0437 - Writing .shp file header.";
inline constexpr std::string_view kMifObjectError =
    "ERROR 0439 - Writing .mif file object coordinates.";
inline constexpr std::string_view kFinalRewriteError =
    "ERROR 0413 - Rewriting .shp/.dbf file headers with final information.";
// The ERROR 0254 text for the attribute record last written to the MapInfo layer (the
// object's type name; "large" for gisWriteRecordLarge).
std::string mid_record_error(int32_t gisID);
// An attribute line as the writers take it, for a record or the text of a Text object: every
// NUL up to its last non-blank becomes a blank in the buffer (no reader takes a NUL in a text
// line or a dBASE value), and the line is returned without its trailing blanks.
std::string_view written_line(MutableText buffer);

// ---- Dispatch ---------------------------------------------------------------------------------

// Writes the headers of an output layer from gisOutputHeader: the .mif header of a MapInfo
// layer (nothing to the .mid); for each open sub-file of a shapefile layer the .prj text,
// the .shp and .shx main headers and the .dbf header.
void gisWriteHeader(int32_t gisID);

// Writes one object from gisVertexBuffer (a MapInfo Text object also takes its text from
// gisDataLine). The part list of a line or region is checked first: nr and ir[0] below 1
// become 1 (stored back into object); a list that does not increase, a part that starts
// beyond nv, an empty object on a .mif and a .mif Line of fewer than two vertices end the
// run before anything of the object is written. On a shapefile layer the object goes to the
// sub-file of its kind (points 1, lines 2, regions 3; a Text object becomes a Point in the
// caller's record); a "none" object goes as a Null shape to every sub-file that has a .dbf.
// The layer's first counted object adds its map layer block to the project file.
void gisWriteObject(int32_t gisID, gisO_& object);

// Writes the attribute record of the object last written: gisDataLine as one .mid line, or
// one .dbf record of the object's sub-file (every sub-file with a .dbf for "none").
void gisWriteRecord(int32_t gisID, const gisO_& object);
// As gisWriteRecord, from gisDataLineLarge.
void gisWriteRecordLarge(int32_t gisID, const gisO_& object);

// ---- MapInfo Interchange --------------------------------------------------------------------

// The header lines of an output .mif on unit, from the definition and outputMifCoordSys.
void mifWriteHeader(const GisOutputHeader& header, int32_t unit);
// One object and, unless it is "none", the non-blank style lines (the second only after the
// first).
void mifWriteObject(const gisO_& object, int32_t unit, std::string_view style1,
                    std::string_view style2);

// ---- Shapefile ------------------------------------------------------------------------------

// The 100-byte main header on the pair of units of one file (.shp or .shx) of the sub-file:
// length 50 words and the sub-file's box at this moment.
void shpWriteHeader(ShpState& state, int32_t unitLE, int32_t unitBE);
// The internal failure of a header write on a sub-file whose units are not open.
[[noreturn]] void shp_not_open();
// Appends one record to the .shp and its entry to the .shx, advancing the counters and the
// running box; sets object.coordOk once the record header is written. A record that would take
// either file past the format's greatest length (2^31 - 1 words, about 4 GiB) ends the run
// before anything of it is written or counted.
void shpWriteObject(gisO_& object, ShpState& state);
// Ends the run with that ERROR 0439 when a record of contentWords would take the sub-file's
// .shp or .shx past the greatest length.
void shp_check_room(const ShpState& state, int64_t contentWords);

// ---- dBASE ------------------------------------------------------------------------------------

// The header and field descriptors of the sub-file's .dbf (nothing when it is not open).
void dbfWriteHeader(const GisOutputHeader& header, DbfState& state);
// One record from line: gisDataLine, or gisDataLineLarge, as the dispatch has trimmed it.
void dbfdataline(const DbfState& state, std::string_view line);
void dbfdatalinelarge(const DbfState& state, std::string_view line);
// Ends the .dbf with the end-of-file byte, writes the final record count into its header and
// closes it (part of gisWriteEoF).
void dbfFinish(DbfState& state);

// ---- Workspace and QGIS project
// ------------------------------------------------------------------

// The side outputs (workspace, project, input-layer index) do not stop a run when they
// cannot be written. side_output_status reports a failed write or close of one once, on the
// console and in the GIS log, naming the file; its unit's unwritten output is given up and
// nothing more is written to it.
bool side_output_usable(int32_t unit);  // open (1 or more) and not given up
void side_output_status(int32_t unit, int status);

// A path as the workspace outputs name it: through CORRECTSLASH, without trailing blanks.
std::string corrected_path(std::string_view path);

// The header of the project file open on qgsUnit; the title is the workspace base.
void qgsWriteHeader(std::string_view workspaceBase);
// The end of the layer list, the legend of the tracked entries and the end of the project.
void qgsWriteEnd();

}  // namespace vq2::gis
