// Shared by the GIS writer tests: output layers set up in the layer table the way the layer
// opener leaves them, objects for the vertex buffer, and readers of the written bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/units.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "support/temp_dir.h"

namespace vq2::gis::test_support {

inline int32_t le32(const std::string& b, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
  return static_cast<int32_t>(v);
}
inline int32_t be32(const std::string& b, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
  return static_cast<int32_t>(v);
}
inline double le64(const std::string& b, std::size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
  return std::bit_cast<double>(v);
}
inline int le16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b.at(at)) | (static_cast<unsigned char>(b.at(at + 1)) << 8);
}

// The module in its initial state, without workspace outputs, and quiet file units.
inline void fresh_module() {
  files::echoScreen = false;
  gisInitialise(0, "", "", "");
}

// Slot gisID as the opener leaves an output MapInfo layer: base.mif and base.mid open.
inline void mif_output(int32_t gisID, const std::string& base, int32_t shapeCode = 0) {
  GisLayer& l = layers[static_cast<std::size_t>(gisID - 1)];
  l.layerOpen = true;
  l.layerIsOutput = true;
  l.layerKind = kMifLayer;
  assign_text(l.layerFileName, base + ".mif");
  files::OPENFREE(l.header.mifUnit, "O ", base + ".mif", 80);
  files::OPENFREE(l.header.midUnit, "O ", base + ".mid", 80);
  l.header.mifShapeCode = shapeCode;
}

// Slot gisID as the opener leaves an output shapefile layer base.shp with the sub-files of
// the letters (P, L, R): base_<letter>.shp, .shx, .prj and .dbf open.
inline void shp_output(int32_t gisID, const std::string& base, std::string_view letters) {
  GisLayer& l = layers[static_cast<std::size_t>(gisID - 1)];
  l.layerOpen = true;
  l.layerIsOutput = true;
  l.layerKind = kShpLayer;
  assign_text(l.layerFileName, base + ".shp");
  for (const char c : letters) {
    const int s = c == 'P' ? 0 : c == 'L' ? 1 : 2;
    ShpState& shp = l.shp[static_cast<std::size_t>(s)];
    shp.shpHeaderType = s == 0 ? 1 : s == 1 ? 3 : 5;
    const std::string name = base + "_" + c;
    files::OPENFREE(shp.shpUnitLE, "SB", name + ".shp", 1);
    files::OPENFREE(shp.shpUnitBE, "SE", name + ".shp", 1);
    files::OPENFREE(shp.shxUnitLE, "SB", name + ".shx", 1);
    files::OPENFREE(shp.shxUnitBE, "SE", name + ".shx", 1);
    files::OPENFREE(shp.prjUnit, "O ", name + ".prj", 1);
    files::OPENFREE(l.dbf[static_cast<std::size_t>(s)].dbfUnit, "BO", name + ".dbf", 1);
  }
}

// What the layer close does for an output layer: the final rewrite, then every unit closed.
inline void close_output(int32_t gisID) {
  GisLayer& l = layers[static_cast<std::size_t>(gisID - 1)];
  if (l.layerKind == kShpLayer) {
    bool any = false;
    for (const ShpState& s : l.shp) any = any || s.shpUnitLE > 0;
    if (any) gisWriteEoF(gisID);
    for (int s = 0; s < kSubFiles; ++s) {
      ShpState& shp = l.shp[static_cast<std::size_t>(s)];
      for (int32_t* u : {&shp.shpUnitLE, &shp.shpUnitBE, &shp.shxUnitLE, &shp.shxUnitBE,
                         &shp.prjUnit, &l.dbf[static_cast<std::size_t>(s)].dbfUnit})
        if (*u > 0) files::CLOSER(*u);
    }
  } else {
    if (l.header.mifUnit > 0) files::CLOSER(l.header.mifUnit);
    if (l.header.midUnit > 0) files::CLOSER(l.header.midUnit);
  }
  l.layerOpen = false;
  l.layerKind = kFreeSlot;
  l.layerObjectCount = 0;
}

// The output columns (name, type, width).
struct Column {
  std::string_view name, type;
  int32_t width;
};
inline void output_columns(const std::vector<Column>& columns, int32_t recordCount = 0) {
  GisOutputHeader& h = gisOutputHeader;
  h.gisOutColumns = static_cast<int32_t>(columns.size());
  std::size_t i = 0;
  for (const Column& c : columns) {
    assign_text(h.gisOutName[i], c.name);
    assign_text(h.gisOutType[i], c.type);
    h.gisOutWidth[i] = c.width;
    ++i;
  }
  h.gisOutRecordCount = recordCount;
}

enum class Kind { None, Point, Line, Pline, PlineMultiple, Region, Text, MultiPoint };

// A cleared object record of the kind with the parts (first vertices), and the vertex buffer
// holding the points.
inline gisO_& object(Kind kind, std::initializer_list<std::pair<double, double>> points,
                     std::initializer_list<int32_t> parts = {}) {
  static gisO_ o;
  gisClearObject(o);
  switch (kind) {
    case Kind::None:
      o.isNone = true;
      break;
    case Kind::Point:
      o.isPoint = true;
      break;
    case Kind::Line:
      o.isLine = true;
      break;
    case Kind::Pline:
      o.isPline = true;
      break;
    case Kind::PlineMultiple:
      o.isPlineMultiple = true;
      break;
    case Kind::Region:
      o.isRegion = true;
      break;
    case Kind::Text:
      o.isText = true;
      break;
    case Kind::MultiPoint:
      o.isMultiPoint = true;
      break;
  }
  if (parts.size() > 0) {
    o.nr = static_cast<int32_t>(parts.size());
    std::size_t k = 0;
    for (const int32_t p : parts) o.ir[k++] = p;
  }
  gisVertexBuffer.nv = static_cast<int32_t>(points.size());
  std::size_t i = 0;
  for (const auto& [x, y] : points) {
    gisVertexBuffer.vertexX[i] = x;
    gisVertexBuffer.vertexY[i] = y;
    ++i;
  }
  return o;
}

inline void data_line(std::string_view line) { assign_text(gisDataLine, line); }

}  // namespace vq2::gis::test_support
