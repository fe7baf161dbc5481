// The writing dispatch: headers, objects and attribute records of an output layer, by layer
// kind and, for a shapefile layer, by the sub-file of the object's kind.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "files/exits.h"
#include "files/units.h"
#include "gis/gis.h"
#include "gis/shp_format.h"
#include "gis/write.h"
#include "platform/console.h"
#include "platform/fields.h"
#include "platform/unit_service.h"

namespace vq2::gis {

namespace {

constexpr double kBoxStart = 9e29;  // running box before the first shape: empty
constexpr int kValueField = 11;     // I11: any 32-bit value with its sign

// An internal failure of the part list or vertex count of an object: an empty line, the
// failure line and its labelled values on the console, then EXITS.
[[noreturn]] void bad_object(std::string_view what,
                             std::initializer_list<std::pair<std::string_view, int64_t>> values) {
  platform::console::write("");
  platform::console::write(
      with_support("Should not be here [" + std::string(what) + "] - please contact"));
  for (const auto& [label, value] : values)
    platform::console::write(std::string(label) + platform::format_i(value, kValueField));
  files::EXITS();
}

bool uses_parts(const gisO_& o) { return o.isLine || o.isPline || o.isPlineMultiple || o.isRegion; }

// Checks what the writers will read of the object: the part list of a line or region (nr
// and ir[0] raised to 1), and the vertex count of every kind that takes nv. Both must stay
// within the object record and the vertex buffer, and every part must start at one of the
// nv vertices, so that no part is empty or reaches beyond the object. One part at vertex 1
// without any vertex is an empty object, which a shapefile holds as an empty shape; a .mif
// (toMif) has no form for it, and its Line is written from vertices 1 and 2.
void check_object(int32_t gisID, gisO_& o, bool toMif) {
  if (uses_parts(o)) {
    o.nr = std::max(o.nr, 1);
    o.ir[0] = std::max(o.ir[0], 1);
    if (o.nr > kMaxParts)
      bad_object("gisO_%nr > 10000", {{"GIS Layer   =", gisID}, {"gisO_%nr    =", o.nr}});
    for (int32_t i = 2; i <= o.nr; ++i) {
      const int32_t cur = o.ir[static_cast<std::size_t>(i - 1)];
      if (cur <= o.ir[static_cast<std::size_t>(i - 2)])
        bad_object("gisO_%ir(i) <= gisO_%ir(i-1)", {{"GIS Layer   =", gisID},
                                                    {"i           =", i},
                                                    {"gisO_%ir(i) =", cur},
                                                    {"gisO_%nr    =", o.nr}});
    }
    const int32_t last = o.ir[static_cast<std::size_t>(o.nr - 1)];
    if (last > kMaxVertices + 1)
      bad_object("gisO_%ir(nr) > 100001", {{"GIS Layer   =", gisID}, {"gisO_%nr    =", o.nr}});
  }
  if ((uses_parts(o) || o.isMultiPoint) &&
      (gisVertexBuffer.nv < 0 || gisVertexBuffer.nv > kMaxVertices))
    bad_object("gisVertexBuffer%nv outside 0 to 100000",
               {{"GIS Layer   =", gisID}, {"nv          =", gisVertexBuffer.nv}});
  if (!uses_parts(o)) return;
  const int32_t nv = gisVertexBuffer.nv;
  const bool empty = o.nr == 1 && o.ir[0] == 1 && nv == 0;
  if (!empty || toMif) {
    // The starts increase from 1 on: the first beyond nv is the one to report.
    for (int32_t i = 1; i <= o.nr; ++i) {
      const int32_t start = o.ir[static_cast<std::size_t>(i - 1)];
      if (start > nv)
        bad_object("gisO_%ir(i) > gisVertexBuffer%nv", {{"GIS Layer   =", gisID},
                                                        {"i           =", i},
                                                        {"gisO_%ir(i) =", start},
                                                        {"gisO_%nr    =", o.nr},
                                                        {"nv          =", nv}});
    }
  }
  if (toMif && o.isLine && nv < 2)
    bad_object("gisO_%isLine with gisVertexBuffer%nv < 2",
               {{"GIS Layer   =", gisID}, {"nv          =", nv}});
}

// The shapefile sub-file (0-based) of the object's kind; -1 for "none" (every sub-file with
// a .dbf), -2 when no known kind flag is set.
int sub_file_of(const gisO_& o) {
  if (o.isPoint) return 0;
  if (o.isLine || o.isPline || o.isPlineMultiple) return 1;
  if (o.isRegion) return 2;
  if (o.isText || o.isMultiPoint) return 0;
  if (o.isNone) return -1;
  return -2;
}

// A sub-file with its .dbf but no .shp (an output layer opened attribute-only) takes the
// records and no shapes.
bool attributes_only(const ShpState& shp, const DbfState& dbf) {
  return shp.shpUnitLE < 1 && dbf.dbfUnit >= 1;
}

// The attribute record last written to each MapInfo layer: its .mid lines may be held in
// the unit's buffer until the close, whose failure reports the record.
struct MidRecord {
  Text<24> typeName;
  bool large = false;
};
constinit std::array<MidRecord, kMaxLayers> g_midRecords = [] {
  std::array<MidRecord, kMaxLayers> records{};
  for (MidRecord& r : records) r.typeName.fill(' ');
  return records;
}();

void write_record(int32_t gisID, const gisO_& object, std::string_view routine, bool large) {
  GisLayer& layer = checked_layer(gisID, routine);
  const std::string_view line =
      written_line(large ? text_span(gisDataLineLarge) : text_span(gisDataLine));
  if (layer.layerKind == kMifLayer) {
    g_midRecords[static_cast<std::size_t>(gisID - 1)] = {object.typeName, large};
    if (platform::write_text(layer.header.midUnit, line) != 0) gisFatal(mid_record_error(gisID));
    return;
  }
  if (layer.layerKind != kShpLayer) bad_layer_kind(routine);
  const int s = sub_file_of(object);
  if (s == -2)
    gisFatal(
        with_support("Should not be here [" + std::string(routine) + "-dbf].  Please contact"));
  for (int k = 0; k < kSubFiles; ++k) {
    DbfState& dbf = layer.dbf[static_cast<std::size_t>(k)];
    if (s == -1 ? dbf.dbfUnit < 1 : k != s) continue;
    if (large) {
      dbfdatalinelarge(dbf, line);
    } else {
      dbfdataline(dbf, line);
    }
    // Counted once written: a record that fails ends the run uncounted, so the header that
    // the exit routine finishes counts the records in the file.
    ++dbf.dbfRecordCount;
  }
}

}  // namespace

std::string_view written_line(MutableText buffer) {
  // A NUL is left in a host's text buffer, or read from a NUL-padded table; trailing ones
  // trim as blanks once replaced.
  const MutableText used = buffer.first(len_trim(view(buffer)));
  std::replace(used.begin(), used.end(), '\0', ' ');
  return trimmed(view(used));
}

std::string mid_record_error(int32_t gisID) {
  checked_layer(gisID, "gisWriteRecord");
  const MidRecord& r = g_midRecords[static_cast<std::size_t>(gisID - 1)];
  return std::string("ERROR 0254 - Failed to write ") + (r.large ? "large " : "") +
         "attribute data record for a " + std::string(trimmed(text_view(r.typeName))) +
         " object in GIS layer.";
}

void gisWriteHeader(int32_t gisID) {
  GisLayer& layer = checked_layer(gisID, "gisWriteHeader");
  if (layer.layerKind == kMifLayer) {
    MidRecord& last = g_midRecords[static_cast<std::size_t>(gisID - 1)];
    blank_text(last.typeName);
    last.large = false;
    // A .csv layer has no .mif to write to.
    if (layer.header.mifUnit >= 1) mifWriteHeader(gisOutputHeader, layer.header.mifUnit);
    return;
  }
  if (layer.layerKind != kShpLayer) bad_layer_kind("gisWriteHeader");
  // Every sub-file that takes shapes needs both pairs of units. A second call finds the
  // little-endian .shx unit closed: it is refused before any header is written, so that the
  // files keep what they hold and the layer's close still finishes them.
  for (const ShpState& shp : layer.shp)
    if (shp.shpUnitLE >= 1 && (shp.shpUnitBE < 1 || shp.shxUnitLE < 1 || shp.shxUnitBE < 1))
      shp_not_open();
  for (int k = 0; k < kSubFiles; ++k) {
    ShpState& shp = layer.shp[static_cast<std::size_t>(k)];
    DbfState& dbf = layer.dbf[static_cast<std::size_t>(k)];
    if (attributes_only(shp, dbf)) {
      dbfWriteHeader(gisOutputHeader, dbf);
      dbf.dbfRecordCount = 0;
      continue;
    }
    if (shp.shpUnitLE < 1) continue;
    if (shp.prjUnit > 0) {
      const bool written = platform::write_text(shp.prjUnit, trimmed(outputPrjText())) == 0;
      if (files::CLOSER(shp.prjUnit) != 0 || !written) gisFatal(kShpHeaderError);
    }
    shpWriteHeader(shp, shp.shpUnitLE, shp.shpUnitBE);
    shpWriteHeader(shp, shp.shxUnitLE, shp.shxUnitBE);
    // The .shx header held for the unit is written when it is closed. When it cannot be,
    // nothing more is written to the .shx.
    if (files::CLOSER(shp.shxUnitLE) != 0) {
      files::CLOSER(shp.shxUnitBE);
      gisFatal(kShpHeaderError);
    }
    shp.shpXMin = shp.shpYMin = kBoxStart;
    shp.shpXMax = shp.shpYMax = -kBoxStart;
    shp.shpNextOffset = 50;
    dbfWriteHeader(gisOutputHeader, dbf);
    dbf.dbfRecordCount = 0;
  }
}

void gisWriteObject(int32_t gisID, gisO_& object) {
  GisLayer& layer = checked_layer(gisID, "gisWriteObject");
  check_object(gisID, object, layer.layerKind == kMifLayer && layer.header.mifUnit >= 1);
  if (layer.layerKind == kMifLayer) {
    ++layer.layerObjectCount;
    if (layer.header.mifUnit >= 1)
      mifWriteObject(object, layer.header.mifUnit, text_view(layer.header.mifStyleLine1),
                     text_view(layer.header.mifStyleLine2));
    if (layer.layerObjectCount == 1) gisWriteHeader_qgs(gisID, layer.header.mifShapeCode, false);
    return;
  }
  if (layer.layerKind != kShpLayer) bad_layer_kind("gisWriteObject");
  const int s = sub_file_of(object);
  if (s == -2) gisFatal(with_support("Should not be here [gisWriteObject-shp].  Please contact"));
  if (s == -1) {
    // Every sub-file that takes the Null shape is checked for room before any takes it, so
    // that a refusal leaves each with as many shapes as records.
    const auto takes_shape = [&](int k) {
      const DbfState& dbf = layer.dbf[static_cast<std::size_t>(k)];
      return dbf.dbfUnit >= 1 && !attributes_only(layer.shp[static_cast<std::size_t>(k)], dbf);
    };
    const int64_t nullWords = shp_content_words(kShapeNull, 0, 0);
    for (int k = 0; k < kSubFiles; ++k)
      if (takes_shape(k)) shp_check_room(layer.shp[static_cast<std::size_t>(k)], nullWords);
    for (int k = 0; k < kSubFiles; ++k)
      if (takes_shape(k)) shpWriteObject(object, layer.shp[static_cast<std::size_t>(k)]);
    return;
  }
  // A Text object is written as a Point, and stays one for the record that follows.
  if (s == 0 && !object.isPoint && object.isText) {
    object.isText = false;
    object.isPoint = true;
  }
  ++layer.layerObjectCount;
  ShpState& shp = layer.shp[static_cast<std::size_t>(s)];
  if (!attributes_only(shp, layer.dbf[static_cast<std::size_t>(s)])) shpWriteObject(object, shp);
  if (layer.layerObjectCount == 1) gisWriteHeader_qgs(gisID, shp.shpHeaderType, false);
}

void gisWriteRecord(int32_t gisID, const gisO_& object) {
  write_record(gisID, object, "gisWriteRecord", false);
}

void gisWriteRecordLarge(int32_t gisID, const gisO_& object) {
  write_record(gisID, object, "gisWriteRecordLarge", true);
}

}  // namespace vq2::gis
