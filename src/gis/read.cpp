// Reading a layer by its handle: the header, the accessors, the object type, the object's
// coordinates with its reference point, angle and length, and the attribute record. Each
// routine dispatches on the layer kind to the MapInfo or shapefile reader.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "files/exits.h"
#include "files/units.h"
#include "geometry/primitives.h"
#include "gis/gis.h"
#include "gis/readers.h"
#include "platform/console.h"
#include "platform/lasting.h"
#include "platform/unit_service.h"
#include "text/numbers.h"

namespace vq2::gis {

namespace {

constexpr double kDegreesPerRadian = 57.295779513082320876798154814105;

double direction(double dx, double dy) { return std::atan2(dy, dx) * kDegreesPerRadian; }

// The reference point, angle and length of a section just read into x, y (n vertices).
void derive_reference(const gisO_& o, std::span<double> x, std::span<double> y, int32_t& n,
                      bool noCenter, double& refX, double& refY, double& angle, double& length) {
  if (o.isPoint || o.isMultiPoint) {
    refX = x[0];
    refY = y[0];
    x[1] = x[0];
    y[1] = y[0];
  } else if (o.isLine || o.isRect || o.isRoundRect) {
    refX = 0.5 * (x[0] + x[1]);
    refY = 0.5 * (y[0] + y[1]);
    angle = direction(x[1] - x[0], y[1] - y[0]);
    length = geometry::DISTANCE_8(x[0], y[0], x[1], y[1]);
  } else if (o.isEllipse || o.isArc) {
    n = 0;
  } else if (o.isPline || o.isPlineMultiple) {
    // The point at half the section's length and the direction of the segment holding it.
    // A section of one vertex, or of zero length, gives its first vertex and angle 0.
    if (n < 1) return;
    double total = 0.0;
    for (int32_t i = 1; i < n; ++i) total += geometry::DISTANCE_8(x[i - 1], y[i - 1], x[i], y[i]);
    length = total;
    const double half = 0.5 * total;
    if (n < 2 || total == 0.0) {
      refX = x[0];
      refY = y[0];
      return;
    }
    double run = 0.0;
    int32_t i = 1;  // 0-based end vertex of the segment
    double seg = geometry::DISTANCE_8(x[0], y[0], x[1], y[1]);
    while (i + 1 < n && half > run + seg) {
      run += seg;
      ++i;
      seg = geometry::DISTANCE_8(x[i - 1], y[i - 1], x[i], y[i]);
    }
    const double f = seg > 0.0 ? (half - run) / seg : 0.0;
    refX = x[i - 1] + f * (x[i] - x[i - 1]);
    refY = y[i - 1] + f * (y[i] - y[i - 1]);
    angle = direction(x[i] - x[i - 1], y[i] - y[i - 1]);
  } else if (o.isRegion && noCenter) {
    // The mean of the stored vertices but the last two (for one ring: its distinct vertices).
    const int32_t m = n - 2;
    if (m < 1) return;
    double sx = 0.0, sy = 0.0;
    for (int32_t i = 0; i < m; ++i) {
      sx += x[i];
      sy += y[i];
    }
    refX = sx / m;
    refY = sy / m;
  }
}

// Once the .mif of a layer stands at its end, its .mid may hold no further records.
void check_mif_end(GisLayer& layer) {
  MifPass& pass = layer.mifPass;
  if (!layer.layerEOF || pass.checked) return;
  pass.checked = true;
  mifCheckMidRecords(layer.header.midUnit, pass.objects);
}

bool ignored(const gisO_& o) {
  if (ignoredObjectLevel > 0 && (o.isRect || o.isRoundRect || o.isEllipse || o.isArc)) return true;
  return ignoredObjectLevel > 1 && (o.isText || o.isNone);
}

}  // namespace

void gisReadHeader(int32_t gisID) {
  GisLayer& layer = checked_layer(gisID, "gisReadHeader");
  if (layer.layerKind == kMifLayer) {
    mifReadHeader(layer.header);
    layer.mifPass = {};
    return;
  }
  if (layer.layerKind != kShpLayer) bad_layer_kind("gisReadHeader");
  ShpState& s = layer.shp[0];
  const bool indexed = s.shxUnitBE > 0;
  int32_t code = s.shpFileCode, length = s.shpFileLength, version = s.shpVersion,
          type = s.shpHeaderType;
  double xmin = s.shpXMin, ymin = s.shpYMin, xmax = s.shpXMax, ymax = s.shpYMax;
  const auto say = [](std::string_view what, std::string_view a, int32_t va, std::string_view b,
                      int32_t vb) {
    platform::console::write(std::string(what) + std::string(a) + text::AINTEGER(va) +
                             std::string(b) + text::AINTEGER(vb));
  };
  int32_t v = 0, t = 0;
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0;
  // A file shorter than its header states ends the run here, before any object is read.
  if (indexed) {
    shpReadHeader(s.shxUnitBE, code, length, v, t, b0, b1, b2, b3, false);
    say("ShapefileX ", "Code: ", code, "  Length: ", length);
    shpCheckFileLength(s.shxUnitBE, length);
    s.shxFileLength = length;
    int32_t c = 0, l = 0;
    if (s.shxUnitLE > 0) {
      shpReadHeader(s.shxUnitLE, c, l, version, type, xmin, ymin, xmax, ymax, false);
      say("ShapefileX ", "Version: ", version, "  Type: ", type);
    }
  }
  if (s.shpUnitBE > 0) {
    shpReadHeader(s.shpUnitBE, code, length, v, t, b0, b1, b2, b3, indexed);
    say("Shapefile ", "Code: ", code, "  Length: ", length);
    shpCheckFileLength(s.shpUnitBE, length);
  }
  if (s.shpUnitLE > 0) {
    int32_t c = 0, l = 0;
    shpReadHeader(s.shpUnitLE, c, l, version, type, xmin, ymin, xmax, ymax, indexed);
    say("Shapefile ", "Version: ", version, "  Type: ", type);
  }
  s.shpFileCode = code;
  s.shpFileLength = length;
  s.shpVersion = version;
  s.shpHeaderType = type;
  s.shpXMin = xmin;
  s.shpYMin = ymin;
  s.shpXMax = xmax;
  s.shpYMax = ymax;
  if (s.shpUnitBE > 0) files::CLOSER(s.shpUnitBE);
  if (indexed && s.shxUnitLE > 0) files::CLOSER(s.shxUnitLE);
  dbfReadHeader(layer.dbf[0]);
  layer.dbf[0].dbfRecordCount = 0;
}

int32_t gisNumberAttributes(int32_t gisID) {
  const GisLayer& layer = checked_layer(gisID, "gisNumberAttributes");
  if (layer.layerKind == kMifLayer) return layer.header.mifNAttributes;
  if (layer.layerKind == kShpLayer) return layer.dbf[0].dbfNFields;
  bad_layer_kind("gisNumberAttributes");
}

int32_t gisNumberRecords(int32_t gisID) {
  GisLayer& layer = checked_layer(gisID, "gisNumberRecords");
  if (layer.layerKind == kShpLayer) return layer.dbf[0].dbfHeaderRecords;
  if (layer.layerKind != kMifLayer) bad_layer_kind("gisNumberRecords");
  const int32_t unit = layer.header.midUnit;
  platform::rewind_unit(unit);
  // The records passed over; made at the first count and kept until the library is unloaded.
  static std::string& passed = lasting<std::string>();
  int32_t count = 0;
  while (!platform::at_end(unit)) {
    // A last record left inside a quoted value counts; reading it ends the run.
    const int rc = mifReadMidRecord(unit, passed, 0);
    if (rc != platform::kOk && rc != kMidOpenQuote) {
      // The file service's own failure ends the run.
      platform::console::write(platform::status_text(rc));
      files::EXITS();
    }
    ++count;
  }
  platform::rewind_unit(unit);
  layer.mifPass.records = 0;
  return count;
}

void gisGotoBeginningOfData(int32_t gisID) {
  GisLayer& layer = checked_layer(gisID, "gisGotoBeginningOfData");
  platform::console::write("");
  platform::console::write("Rewinding GIS Layer " + text::AINTEGER(gisID) + "...");
  layer.layerEOF = false;
  if (layer.layerKind == kMifLayer) {
    mifFindDataLine(layer.header.mifUnit);
    platform::rewind_unit(layer.header.midUnit);
    layer.mifPass = {};
    return;
  }
  if (layer.layerKind != kShpLayer) bad_layer_kind("gisGotoBeginningOfData");
  ShpState& s = layer.shp[0];
  int32_t code = 0, length = 0, version = 0, type = 0;
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  if (s.shxUnitBE > 0) {
    shpReadHeader(s.shxUnitBE, code, length, version, type, xmin, ymin, xmax, ymax, false);
    shpReadHeader(s.shpUnitLE, code, length, version, type, xmin, ymin, xmax, ymax, true);
  } else {
    shpReadHeader(s.shpUnitLE, code, length, version, type, xmin, ymin, xmax, ymax, false);
  }
  dbfReadHeader(layer.dbf[0]);
  layer.dbf[0].dbfRecordCount = 0;
}

bool gisObjectType(int32_t gisID, gisO_& object) {
  GisLayer& layer = checked_layer(gisID, "gisObjectType");
  gisClearObject(object);
  bool found = false;
  if (layer.layerKind == kMifLayer) {
    const int32_t unit = layer.header.mifUnit;
    if (unit < 1) {  // a CSV or attribute-only layer has no objects
      layer.layerEOF = true;
      return false;
    }
    found = mifObjectType(unit, text_span(layer.header.mifLine),
                          text_span(layer.header.mifLineRest), object);
    layer.layerEOF = platform::at_end(unit);
    if (found) layer.mifPass.objects += 1;
    check_mif_end(layer);
  } else if (layer.layerKind == kShpLayer) {
    ShpState& s = layer.shp[0];
    // No geometry file (attribute-only), or the records ended cleanly: no further object.
    if (s.shpUnitLE < 1 || shpRecordsEnded(s)) {
      layer.layerEOF = true;
      return false;
    }
    found = shpObjectType(s, object);
    layer.layerEOF = shpRecordsEnded(s);
  } else {
    bad_layer_kind("gisObjectType");
  }
  return found;
}

void gisReadObject(int32_t gisID, gisO_& object, std::span<double> x, std::span<double> y,
                   int32_t capacity, int32_t& n, double& refX, double& refY, double& angle,
                   double& length, bool readAllVertices) {
  GisLayer& layer = checked_layer(gisID, "gisReadObject");
  if (x.size() < 2 || y.size() < 2)
    files::should_not_be_here(with_support("Should not be here [gisReadObject] - please contact"),
                              true);
  const auto limit = static_cast<int32_t>(
      std::min<std::size_t>({static_cast<std::size_t>(std::max(capacity, 0)), x.size(), y.size()}));
  bool noCenter = true;
  angle = 0.0;
  length = 0.0;
  layer.layerObjectCount += 1;
  bool ok = false;
  if (layer.layerKind == kMifLayer) {
    GisLayerHeader& h = layer.header;
    ok = mifReadObject(h.mifUnit, text_span(h.mifLineRest), object, x, y, limit, n, noCenter, refX,
                       refY, readAllVertices);
    if (ok && layer.layerObjectCount == 1) gisWriteHeader_qgs(gisID, h.mifShapeCode, true);
    layer.layerEOF = platform::at_end(h.mifUnit);
    check_mif_end(layer);
  } else if (layer.layerKind == kShpLayer) {
    ShpState& s = layer.shp[0];
    ok = shpReadObject(s, object, x, y, limit, n, readAllVertices);
    if (ok && layer.layerObjectCount == 1) gisWriteHeader_qgs(gisID, s.shpHeaderType, true);
    layer.layerEOF = shpRecordsEnded(s);
  } else {
    bad_layer_kind("gisReadObject");
  }
  const std::string type(trimmed(text_view(object.typeName)));
  if (!ok)
    gisFatal("ERROR 0253 - Failed to read coordinates for a " + type + " object in GIS layer.");
  if (ignored(object)) {
    if (ignoredObjectIsError) gisFatal("ERROR 0323 - Ignored object " + type + " in GIS layer.");
    if (gisLogUnit >= 1) {
      gisSetMessage("WARNING 0323 - Ignored object " + type + " in GIS layer.");
      gisWriteMessage(1);
    }
  }
  if (!readAllVertices) return;
  derive_reference(object, x, y, n, noCenter, refX, refY, angle, length);
}

bool gisReadRecord(int32_t gisID, const gisO_& object, MutableText line) {
  GisLayer& layer = checked_layer(gisID, "gisReadRecord");
  put(line, "");
  if (layer.layerKind == kMifLayer) {
    const int32_t unit = layer.header.midUnit;
    MifPass& pass = layer.mifPass;
    // The .mid record being read; made at the first read and kept until the library is unloaded.
    static std::string& record = lasting<std::string>();
    const int rc = mifReadMidRecord(unit, record, line.size());
    if (rc != platform::kOk) {
      const std::string failed = "ERROR 0254 - Failed to read object attribute data record for a " +
                                 std::string(trimmed(text_view(object.typeName))) +
                                 " object in GIS layer.";
      if (rc != kMidOpenQuote) gisFatal(failed);
      gisFatal(failed, "               Record " + std::to_string(pass.records + 1) + " of " +
                           platform::unit_name(unit) + " ends inside a quoted value.");
    }
    pass.records += 1;
    put(line, record);
    // The .mif ends the layer; only a layer without one ends with its records. A .mid that
    // ends first thus leaves the next object to fail on its missing record instead of
    // ending the layer before it.
    if (layer.header.mifUnit < 1) layer.layerEOF = platform::at_end(unit);
    return true;
  }
  if (layer.layerKind != kShpLayer) bad_layer_kind("gisReadRecord");
  DbfState& d = layer.dbf[0];
  bool marker = false;
  const bool delivered = dbfReadRecord(d, marker, line);
  layer.layerEOF = marker || platform::at_end(d.dbfUnit);
  return delivered;
}

bool gisGotoBeginningOfAttributes(int32_t gisID, int32_t& columns) {
  const GisLayer& layer = checked_layer(gisID, "gisGotoBeginningOfAttributes");
  if (layer.layerKind != kMifLayer) bad_layer_kind("gisGotoBeginningOfAttributes");
  return mifFindColumns(layer.header.mifUnit, columns);
}

void gisReadAttributeDefinition(int32_t gisID) {
  const GisLayer& layer = checked_layer(gisID, "gisReadAttributeDefinition");
  if (layer.layerKind != kMifLayer) bad_layer_kind("gisReadAttributeDefinition");
  mifReadColumnDefinition(layer.header.mifUnit, mifColumnDefinition);
}

}  // namespace vq2::gis
