// The format readers behind the layer-level reading routines of gis.h: .mif/.mid text,
// shapefile .shp/.shx binary and dBASE .dbf. Every failure of a read is reported through the
// module's message lines and ends the run; nothing reads outside the caller's arrays or the
// module's tables, whatever a file holds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gis/state.h"
#include "text/fixed.h"

namespace vq2::gis {

// ---- MapInfo Interchange -----------------------------------------------------------------

// Reads the attribute definitions of the .mif header and leaves the unit after its Data line.
void mifReadHeader(GisLayerHeader& header);

// Searches the .mif for the next object keyword line and sets the object's kind flag, counts
// and type name (the object must have been cleared). line receives the last line read, rest
// the text after the keyword. False when the file ended first.
bool mifObjectType(int32_t unit, MutableText line, MutableText rest, gisO_& object);

// Reads one section of the current .mif object (see gisReadObject). limit: entries usable
// in x and y. noCenter becomes false when a region's CENTER line gave the reference point.
bool mifReadObject(int32_t unit, MutableText rest, gisO_& object, std::span<double> x,
                   std::span<double> y, int32_t limit, int32_t& n, bool& noCenter, double& refX,
                   double& refY, bool readAllVertices);

// Reads the next record of a .mid (or of an attribute-only .csv) into record: one line, but
// while a quoted value is open at its end (an odd number of double quotes so far; a doubled
// quote counts twice) the record goes on over the next line, each line break read as one
// blank. Lines joined on are kept while the record is shorter than keep, and only counted
// beyond. Returns the status of the line reads, kOk, kEnd when no line was left, or
// kMidOpenQuote when the file ended inside a quoted value (record holds what was read).
inline constexpr int kMidOpenQuote = -2;
int mifReadMidRecord(int32_t unit, std::string& record, std::size_t keep);

// Ends the run with ERROR 0309 when the .mid holds records beyond the objects the .mif gave:
// its records up to the last non-blank one. The .mid keeps its position.
void mifCheckMidRecords(int32_t midUnit, int64_t objects);

// False when requested is at most limit; otherwise ERROR 0310 and the end of the run.
bool mifCheckNodes(int64_t requested, int32_t limit);
bool shpCheckNodes(int64_t requested, int32_t limit);

// ---- Shapefile ---------------------------------------------------------------------------

// Shape-type names by type 0 to 32.
extern const std::array<std::string_view, 33> shpTypeName;

// Reads the 100-byte main header from the unit in its own byte order: record 1 of a direct
// unit, or from the start of a sequential one (which then stands at byte 100). A unit below
// 1: nothing happens and the outputs keep their values.
void shpReadHeader(int32_t unit, int32_t& code, int32_t& length, int32_t& version, int32_t& type,
                   double& xmin, double& ymin, double& xmax, double& ymax, bool direct);

// Ends the run with ERROR 0428 when the file on the unit holds fewer bytes than the file
// length of its header (16-bit words) states. A longer file is accepted.
void shpCheckFileLength(int32_t unit, int32_t lengthWords);

// The records of an input shapefile end where its index, or without one its .shp, ends. A
// file that ends before the length its header states was cut after the header was read:
// ERROR 0428, as at the header read. The reads of the two routines below check the same
// when they meet the end of a file.
bool shpRecordsEnded(const ShpState& state);

// Locates the next record (from the index when the state's shxUnitBE is above 0, else
// sequentially) and reads its type and counts into the object; the state keeps the record's
// type and the read position. Always true (failures end the run).
bool shpObjectType(ShpState& state, gisO_& object);

// Reads one section of the current record (see gisReadObject).
bool shpReadObject(ShpState& state, gisO_& object, std::span<double> x, std::span<double> y,
                   int32_t limit, int32_t& n, bool readAllVertices);

// ---- dBASE -------------------------------------------------------------------------------

// Reads the .dbf header and field descriptors; leaves the unit at the first record.
void dbfReadHeader(DbfState& record);

// Reads the next record into line (comma-separated, texts quoted). False for a deleted
// record (line blank) and at the end marker (endFlag set).
bool dbfReadRecord(DbfState& record, bool& endFlag, MutableText line);

}  // namespace vq2::gis
