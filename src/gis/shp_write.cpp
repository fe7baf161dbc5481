// Shapefile output: the main headers, the records and index entries, and the final rewrite
// of the file lengths and boxes when an output layer is closed.
//
// Each .shp and .shx of an output sub-file is open on two units, one per byte order (see
// OpenshpFile). The unit service writes every value in the byte order asked for, so each
// stretch of bytes is composed in memory in the byte order of its fields and written through
// one of the units: the .shp through its little-endian unit, the .shx header through its
// little-endian unit and its entries, after that unit has been closed, through the
// big-endian one. The bytes on disk are those of the published layout.
#include <algorithm>
#include <limits>
#include <span>
#include <string_view>

#include "files/exits.h"
#include "files/units.h"
#include "gis/gis.h"
#include "gis/shp_format.h"
#include "gis/write.h"
#include "platform/unit_service.h"

namespace vq2::gis {

namespace {

// A record that cannot be written, or may not be (see kMaxFileWords).
constexpr std::string_view kShpObjectError = "ERROR 0439 - Writing .shp file object coordinates.";

// The greatest length of a .shp or .shx: the main header states it, and the index each
// record offset, as a signed 32-bit count of 16-bit words.
constexpr int64_t kMaxFileWords = std::numeric_limits<int32_t>::max();

int shape_type_of(const gisO_& o) {
  if (o.isPoint) return kShapePoint;
  if (o.isMultiPoint) return kShapeMultiPoint;
  if (o.isLine || o.isPline || o.isPlineMultiple) return kShapePolyLine;
  if (o.isRegion) return kShapePolygon;
  if (o.isNone) return kShapeNull;
  return -1;
}

// Writes the file length (big-endian, bytes 24 to 27) and the box (little-endian, bytes 36
// to 67) into the main header of the file open on unit.
bool rewrite_header(int32_t unit, int32_t lengthWords, const ShpState& s) {
  using platform::ByteOrder;
  const double box[] = {s.shpXMin, s.shpYMin, s.shpXMax, s.shpYMax};
  if (platform::seek_unit(unit, 24) != 0) return false;
  if (platform::write_number(unit, lengthWords, ByteOrder::Big) != 0) return false;
  if (platform::seek_unit(unit, 36) != 0) return false;
  for (const double v : box)
    if (platform::write_number(unit, v, ByteOrder::Little) != 0) return false;
  return true;
}

[[noreturn]] void rewrite_failure() { gisFatal(kFinalRewriteError); }

}  // namespace

void shp_not_open() {
  files::should_not_be_here(with_support("Should not be here [shpnotopen] - please contact"), true);
}

void shp_check_room(const ShpState& state, int64_t contentWords) {
  const int64_t shpWords = int64_t{state.shpFileLength} + contentWords + 4;
  const int64_t shxWords = kShpHeaderWords + int64_t{4} * (int64_t{state.shpRecordCount} + 1);
  if (shpWords > kMaxFileWords || shxWords > kMaxFileWords)
    gisFatal(kShpObjectError, "               " + platform::unit_name(state.shpUnitLE) +
                                  " would pass the 4 GiB limit of the shapefile format with "
                                  "this record.");
}

void shpWriteHeader(ShpState& state, int32_t unitLE, int32_t unitBE) {
  if (unitLE < 1 || unitBE < 1) shp_not_open();
  state.shpFileCode = kShpFileCode;
  state.shpFileLength = kShpHeaderWords;
  state.shpVersion = kShpVersion;
  const std::string header =
      shp_main_header(state.shpFileLength, state.shpHeaderType,
                      {state.shpXMin, state.shpYMin, state.shpXMax, state.shpYMax});
  const bool ok = platform::rewind_unit(unitLE) == 0 && platform::rewind_unit(unitBE) == 0 &&
                  platform::write_bytes(unitLE, header.data(), header.size()) == 0 &&
                  platform::seek_unit(unitBE, static_cast<int64_t>(header.size())) == 0;
  if (!ok) gisFatal(kShpHeaderError);
}

void shpWriteObject(gisO_& object, ShpState& state) {
  object.coordOk = false;
  const int type = shape_type_of(object);
  if (type < 0)
    gisFatal(with_support(
        "ERROR 0350 - Trying to write a SHP object that is not yet supported.  Please contact"));

  const GisVertexBuffer& v = gisVertexBuffer;
  // A Point takes vertex 1 whatever nv says; the other shapes take vertices 1 to nv and,
  // for lines and polygons, the nr part starts (the dispatch has checked both).
  std::size_t nv = static_cast<std::size_t>(std::clamp(v.nv, 0, kMaxVertices));
  if (type == kShapePoint) nv = 1;
  if (type == kShapeNull) nv = 0;
  std::span<const int32_t> parts;
  if (type == kShapePolyLine || type == kShapePolygon)
    parts = std::span<const int32_t>(object.ir.data(),
                                     static_cast<std::size_t>(std::clamp(object.nr, 1, kMaxParts)));

  std::string record;
  const int32_t number = state.shpRecordCount + 1;
  const ShpBox box =
      shp_append_record(number, type, std::span<const double>(v.vertexX.data(), nv),
                        std::span<const double>(v.vertexY.data(), nv), parts, record);
  const auto content = static_cast<int32_t>((record.size() - 8) / 2);
  // Refused before anything of it is written or counted, so the exit routine finishes both
  // files with the records before it.
  shp_check_room(state, content);
  state.shpRecordCount = number;
  state.shpRecordType = type;
  std::string entry;
  shx_append_entry(state.shpNextOffset, content, entry);

  const bool ok = state.shpUnitLE >= 1 && state.shxUnitBE >= 1 &&
                  platform::write_bytes(state.shpUnitLE, record.data(), record.size()) == 0 &&
                  platform::write_bytes(state.shxUnitBE, entry.data(), entry.size()) == 0;
  state.shpNextOffset += content + 4;
  state.shpFileLength += content + 4;
  if (!ok) gisFatal(kShpObjectError);
  object.coordOk = true;
  if (type != kShapeNull) {
    ShpBox running{state.shpXMin, state.shpYMin, state.shpXMax, state.shpYMax};
    shp_widen(running, box);
    state.shpXMin = running.xMin;
    state.shpYMin = running.yMin;
    state.shpXMax = running.xMax;
    state.shpYMax = running.yMax;
  }
}

void gisWriteEoF(int32_t gisID) {
  GisLayer& layer = checked_layer(gisID, "gisWriteEoF");
  if (layer.layerKind == kMifLayer) return;
  if (layer.layerKind != kShpLayer) bad_layer_kind("gisWriteEoF");
  for (int s = 0; s < kSubFiles; ++s) {
    ShpState& shp = layer.shp[static_cast<std::size_t>(s)];
    DbfState& dbf = layer.dbf[static_cast<std::size_t>(s)];
    if (dbf.dbfUnit > 0) dbfFinish(dbf);
    // What the units still hold is written when they are closed; both units of the .shp
    // are closed before a failure of either is reported.
    if (shp.shpRecordCount > 0 && shp.shpUnitLE > 0) {
      if (!rewrite_header(shp.shpUnitLE, shp.shpFileLength, shp)) rewrite_failure();
      const bool closedLE = files::CLOSER(shp.shpUnitLE) == 0;
      const bool closedBE = shp.shpUnitBE < 1 || files::CLOSER(shp.shpUnitBE) == 0;
      if (!closedLE || !closedBE) rewrite_failure();
    }
    if (shp.shpRecordCount > 0 && shp.shxUnitBE > 0) {
      const int32_t words = kShpHeaderWords + 4 * shp.shpRecordCount;
      if (!rewrite_header(shp.shxUnitBE, words, shp)) rewrite_failure();
      if (files::CLOSER(shp.shxUnitBE) != 0) rewrite_failure();
    }
  }
}

}  // namespace vq2::gis
