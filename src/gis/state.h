// The GIS module's static data: its settings, message lines, the table of 100 layer slots
// with their MapInfo, shapefile and dBASE records, the object record and vertex buffer that
// travel between readers, writers and callers, the attribute lines of the object being
// written, the output attribute definition, the tracked-layer list and the units of the
// workspace outputs.
//
// One instance of everything. Nothing is prepared at load: the data is zero-filled (texts
// hold NUL characters, not blanks; mifTableExt is empty) until gisInitialise gives every
// item its initial value. Plain aggregates without member initialisers keep it so.
//
// Conventions:
// - A "text of N" is a Text<N>, blank-padded, handled with text_view, assign_text and
//   blank_text below. Settings the host may set are std::string without trailing blanks,
//   reached through accessors: each is made at its first use and kept until the library is
//   unloaded (lasting: a host may call the library from its own static initialisers, which
//   can run before the library's, and from its exit-time code).
// - Arrays are 0-based: entry k of a list (k from 1) is element [k - 1]; slot gisID is
//   layers[gisID - 1], sub-file s is shp[s - 1] / dbf[s - 1], part k of an object is
//   ir[k - 1], vertex i is vertexX[i - 1].
// - Every index taken from a caller or a file is checked against these sizes before use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/fixed.h"

namespace vq2::gis {

// ---- Sizes ------------------------------------------------------------------------------

inline constexpr int kMaxLayers = 100;         // layer slots; gisID 1 to 100
inline constexpr int kSubFiles = 3;            // shapefile sub-files: 1 points, 2 lines, 3 regions
inline constexpr int kMaxParts = 10000;        // entries of gisO_::ir
inline constexpr int kMaxVertices = 100000;    // vertices of gisVertexBuffer
inline constexpr int kMifAttributes = 256;     // attribute definitions of a .mif header
inline constexpr int kDbfFields = 128;         // fields of a .dbf
inline constexpr int kTrackedLayers = 1000;    // entries of the tracked-layer list
inline constexpr int kMessageLines = 4;        // gisMessageLine
inline constexpr std::size_t kGisLine = 1000;  // message lines, names, .mif lines
inline constexpr std::size_t kDataLine = 1000;
inline constexpr std::size_t kDataLineLarge = 100000;

// ---- Fixed-length texts -----------------------------------------------------------------

template <std::size_t N>
using Text = std::array<char, N>;

template <std::size_t N>
inline std::string_view text_view(const Text<N>& t) noexcept {
  return {t.data(), N};
}
template <std::size_t N>
inline MutableText text_span(Text<N>& t) noexcept {
  return {t.data(), N};
}
// Cut or blank-padded to N characters; s may alias t.
template <std::size_t N>
inline void assign_text(Text<N>& t, std::string_view s) noexcept {
  put(t.data(), N, s);
}
template <std::size_t N>
inline void blank_text(Text<N>& t) noexcept {
  t.fill(' ');
}

// ---- Settings -----------------------------------------------------------------------------
// gisInitialise gives each its initial value (outputMifCoordSys and outputPrjText excepted:
// nothing in the library assigns them). The host may change them through the settings table
// after gisInitialise.

extern int32_t gisLogUnit;          // unit of the GIS log; used when 1 or more
extern int32_t ignoredObjectLevel;  // 0 none; >0 RECT, ROUNDRECT, ELLIPSE, ARC; >1 also TEXT, NONE
extern bool ignoredObjectIsError;   // report ignored objects as ERROR 0323 (and end the run)
std::string& mifTableExt();         // text of 8: table extension of the save-date check
std::string& refMifCoordSys();      // text of 1000: reference CoordSys, in mifCleanCoordSys form
std::string& refPrjLine();          // text of 1000: reference .prj line, upper case, left-adjusted
extern bool projectionIsError;      // projection mismatch is ERROR 0305, else WARNING 0305
extern bool checkMifSaveDate;       // run the save-date check on input .mif layers
extern bool saveDateIsError;        // error mode of the save-date check
std::string& outputMifCoordSys();   // text of 1000: CoordSys line of every output .mif
std::string& outputPrjText();       // text of 1000: .prj text of every output shapefile

inline constexpr std::size_t kMifTableExtLength = 8;

// ---- Message lines ------------------------------------------------------------------------
// Line 1 the message, lines 2 to 4 continuation lines; printed by gisWriteMessage (gis.h).

extern std::array<Text<kGisLine>, kMessageLines> gisMessageLine;

// ---- Layer table ----------------------------------------------------------------------------

// Header record of a slot: the MapInfo side of a layer.
struct GisLayerHeader {
  Text<1000> mifLine;       // the current .mif object keyword line
  Text<1000> mifLineRest;   // the rest of that line after the keyword
  int32_t mifUnit;          // the .mif; 0 when none (CSV layer, attribute-only layer, closed)
  int32_t midUnit;          // the .mid, the .csv, or the file of an attribute-only MIF layer
  Text<256> mifStyleLine1;  // style lines written after each object of an output .mif
  Text<256> mifStyleLine2;
  int32_t mifNAttributes;  // attribute columns read from the .mif header
  int32_t mifShapeCode;    // output MIF opened with one object letter: P 1, L 3, R 5; else 0
  std::array<Text<32>, kMifAttributes> mifAttributeName;
  std::array<Text<24>, kMifAttributes> mifAttributeType;
};

// One shapefile (sub-file) of a slot. Each .shp and .shx is open on two units, one per byte
// order; a unit above 0 is open.
struct ShpState {
  int32_t shpUnitLE;  // .shp, little-endian; above 0 means the sub-file is open
  int32_t shpUnitBE;  // .shp, big-endian
  int32_t shxUnitLE;  // .shx, little-endian
  int32_t shxUnitBE;  // .shx, big-endian; above 0 on an input layer: the index is present
  int32_t prjUnit;    // .prj while it is open
  int32_t shpFileCode;
  int32_t shpFileLength;  // 16-bit words
  int32_t shxFileLength;  // 16-bit words, as the .shx header of an input layer states it
  int32_t shpVersion;
  int32_t shpHeaderType;   // shape type of the main header; 1, 3 or 5 for an output sub-file
  int32_t shpRecordType;   // shape type of the current record
  int32_t shpRecordCount;  // records written
  int32_t shpNextOffset;   // offset of the next record to write, 16-bit words
  int32_t shpReadPos;      // 1-based 4-byte word of the next direct read; -1 sequential
  double shpXMin, shpYMin, shpXMax, shpYMax;  // bounding box
};

// The dBASE table of a sub-file.
struct DbfState {
  int32_t dbfUnit;           // above 0 means open
  int32_t dbfHeaderRecords;  // record count stated in the header
  int32_t dbfRecordCount;    // records read (input) or written (output)
  int32_t dbfNFields;        // 0 to kDbfFields
  int32_t dbfRecordLength;   // sum of the field lengths, without the deletion byte
  std::array<int32_t, kDbfFields> dbfFieldLength;    // 1 to 255
  std::array<int32_t, kDbfFields> dbfFieldDecimals;  // set by the header writer only
  std::array<Text<11>, kDbfFields> dbfFieldName;     // cleaned names
  std::array<char, kDbfFields> dbfFieldType;         // type letters
};

// Layer kinds (layerKind; kCsvFormat only as a result of gisFileFormat).
inline constexpr int32_t kFreeSlot = 0;
inline constexpr int32_t kMifLayer = 1;  // .mif/.mid pair, also a .csv layer
inline constexpr int32_t kShpLayer = 2;
inline constexpr int32_t kCsvFormat = -1;

// The progress of a MapInfo layer's read: the objects that the type search has found in the
// .mif since its Data line, whether the .mid records have been checked against them at the
// end of the .mif, and the records read since the layer was opened, its header last read
// (which does not rewind the .mid) or its .mid last rewound.
struct MifPass {
  int64_t objects;
  bool checked;
  int64_t records;
};

// One slot of the table.
struct GisLayer {
  Text<1000> layerFileName;  // as given to gisOpenLayer, kept after close
  // The file the layer reads: layerFileName, or for an input shapefile named with a letter
  // the file of that letter (pits.shp with P reads pits_P.shp). Set with layerFileName.
  Text<1000> layerReadFile;
  int32_t layerKind;     // kFreeSlot, kMifLayer or kShpLayer
  int32_t layerTrackNo;  // tracked-list entry k, -k when already listed, 1000 when full
  bool layerOpen;
  bool layerEOF;             // the last read of the main unit ended at the end of the file
  bool layerIsOutput;        // opened with mode "O "
  int32_t layerObjectCount;  // objects read or written so far
  GisLayerHeader header;     // gisLayerHeader
  std::array<ShpState, kSubFiles> shp;  // shpState; an input layer uses sub-file 1
  std::array<DbfState, kSubFiles> dbf;  // dbfState; an input layer uses sub-file 1
  // The read progress of a kMifLayer input; reset with the slot.
  MifPass mifPass;
};

extern std::array<GisLayer, kMaxLayers> layers;

// The default records that gisInitialise and gisInitialiseLayer give a slot: texts blank,
// integers 0, the box 0, 0, -1, -1 (maximum below minimum: empty).
void set_default(GisLayerHeader& h) noexcept;
void set_default(ShpState& s) noexcept;
void set_default(DbfState& d) noexcept;

// ---- Object record, vertex buffer, attribute lines ---------------------------------------

// One GIS object: its kind, sections and parts, and type name; no coordinates.
// ir has three read-side forms and one write-side form (vertex indices 1-based):
// - region form: ir[k-1] is the index of ring k's last file vertex; ring k+1 starts at
//   ir[k-1] + 2 (one extra vertex, a copy of the ring's second vertex, follows each ring);
// - PolyLine form: ir[0..ns-1] the 0-based part starts as stored, ir[ns] the point count;
// - polygon start form: ir[0..nr-1] the stored part starts, ir[nr] the point count;
// - write side: ir[k-1] the first vertex of part k in gisVertexBuffer, strictly increasing.
struct gisO_ {
  bool isNone;
  bool isPoint;
  bool isLine;
  bool isPline;
  bool isPlineMultiple;
  bool isRegion;
  bool isEllipse;
  bool isRect;
  bool isRoundRect;
  bool isSpare;  // set by nothing; cleared with the other flags
  bool isArc;
  bool hasCenter;  // the last line examined by the .mif type search began with CENTER
  bool isText;
  bool isMultiPoint;
  bool coordOk;  // the current section's coordinates were read / the record header written
  int32_t ns;    // sections: object reads that make up the object
  int32_t nr;    // parts; the part cursor of a shapefile PolyLine being read
  std::array<int32_t, kMaxParts> ir;
  Text<24> typeName;  // the matched .mif keyword or the shape-type name
};

// The vertices of the object being written (write side only).
struct GisVertexBuffer {
  int32_t nv;
  std::array<double, kMaxVertices> vertexX;
  std::array<double, kMaxVertices> vertexY;
};
extern GisVertexBuffer gisVertexBuffer;

// Attribute lines of the object being written: values in column order separated by commas,
// texts in double quotes with inner double quotes doubled.
extern Text<kDataLine> gisDataLine;
extern Text<kDataLineLarge> gisDataLineLarge;

// The output attribute definition of every output layer; filled by the code that creates
// output layers before gisWriteHeader. Zero at load; nothing in the library resets it.
struct GisOutputHeader {
  int32_t gisOutColumns;
  std::array<int32_t, kMifAttributes> gisOutWidth;
  std::array<Text<32>, kMifAttributes> gisOutName;
  std::array<Text<24>, kMifAttributes> gisOutType;
  int32_t gisOutRecordCount;
};
extern GisOutputHeader gisOutputHeader;

// One column definition read by gisReadAttributeDefinition.
struct MifColumnDefinition {
  Text<256> name;
  Text<24> type;
};
extern MifColumnDefinition mifColumnDefinition;

// ---- Tracked layers and workspace outputs ------------------------------------------------

struct TrackedLayers {
  int32_t trackedCount;                                // entries used, never above kTrackedLayers
  std::array<Text<1000>, kTrackedLayers> trackedPath;  // full path without extension
  std::array<int32_t, kTrackedLayers> trackedKind;     // -1 first met as input, -3 as output
};
extern TrackedLayers trackedLayers;

// -1 not wanted, 0 not open, 1 or more the open unit.
extern int32_t worUnit;
extern int32_t qgsUnit;
extern int32_t inputLayersMifUnit;
extern int32_t inputLayersMidUnit;

}  // namespace vq2::gis
