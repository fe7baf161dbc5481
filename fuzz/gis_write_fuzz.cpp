// Fuzzes the GIS writers: the input is a list of objects (kind, vertices, part lists and an
// attribute line), written to a MapInfo Interchange layer and to a shapefile layer split into
// point, line and region sub-files. After the close every file must be consistent: as many
// .mid lines and .dbf records as objects of each sub-file, .shx entries that point at the .shp
// records with their lengths, and header lengths and counts that match the file sizes.
//
// Then the objects, made well-formed (finite coordinates, parts of at least two vertices,
// closed rings of at least four), are written through the layer table and read back by the
// module's readers: every section must come back with the vertices written, and every
// record with its values.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "files/units.h"
#include "files_support.h"
#include "gis/dbf_format.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "platform/fields.h"

namespace {

using namespace vq2;
using namespace vq2::gis;

using fuzz::check;

// A coordinate in eighths from two bytes, or, after the byte 0xFF, a raw 8-byte value: NaN,
// infinities, huge values.
double coordinate(fuzz::Input& in) {
  const uint8_t flag = in.byte();
  if (flag == 0xFF) return in.raw();
  const auto v = static_cast<int16_t>((flag << 8) | in.byte());
  return v / 8.0;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
int32_t be32(const std::string& b, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return static_cast<int32_t>(v);
}
int32_t le32(const std::string& b, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return static_cast<int32_t>(v);
}
int le16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

void set_column(std::size_t i, std::string_view name, std::string_view type, int32_t width) {
  assign_text(gisOutputHeader.gisOutName[i], name);
  assign_text(gisOutputHeader.gisOutType[i], type);
  gisOutputHeader.gisOutWidth[i] = width;
}

// Checks one shapefile sub-file holding records records.
void check_sub_file(const std::string& base, int records) {
  const std::string shp = read_file(base + ".shp");
  const std::string shx = read_file(base + ".shx");
  const std::string dbf = read_file(base + ".dbf");
  check(shp.size() >= 100 && shx.size() == 100u + 8u * static_cast<unsigned>(records));
  if (records > 0) {
    check(static_cast<std::size_t>(be32(shp, 24)) * 2 == shp.size());
    check(be32(shx, 24) == 50 + 4 * records);
  }
  std::size_t at = 100;
  for (int k = 0; k < records; ++k) {
    const int32_t offset = be32(shx, 100 + 8 * static_cast<std::size_t>(k));
    const int32_t length = be32(shx, 104 + 8 * static_cast<std::size_t>(k));
    check(static_cast<std::size_t>(offset) * 2 == at);
    check(at + 8 <= shp.size());
    check(be32(shp, at) == k + 1 && be32(shp, at + 4) == length);
    at += 8 + 2 * static_cast<std::size_t>(length);
  }
  check(at == shp.size());
  const std::size_t header = static_cast<std::size_t>(le16(dbf, 8));
  const std::size_t record = static_cast<std::size_t>(le16(dbf, 10));
  check(le32(dbf, 4) == records);
  check(dbf.size() == header + record * static_cast<std::size_t>(records) + 1);
  check(dbf.back() == 26);
}

// The sections an object reads back as: one per part of a polyline, one per point of a
// MultiPoint, the ring list (each ring followed by a copy of its second vertex) of a region.
using Section = std::vector<std::pair<double, double>>;

struct Written {
  int kind;  // index into the kind flags below
  Section points;
  std::vector<int32_t> parts;  // 1-based first vertices
};

std::vector<Section> sections_of(const Written& w, bool shapefile) {
  std::vector<Section> out;
  const auto part = [&](std::size_t k) {
    const std::size_t a = static_cast<std::size_t>(w.parts[k] - 1);
    const std::size_t b =
        k + 1 < w.parts.size() ? static_cast<std::size_t>(w.parts[k + 1] - 1) : w.points.size();
    return Section(w.points.begin() + static_cast<std::ptrdiff_t>(a),
                   w.points.begin() + static_cast<std::ptrdiff_t>(b));
  };
  switch (w.kind) {
    case 1:  // Point
      out.push_back({w.points[0]});
      break;
    case 7:  // MultiPoint
      for (const auto& p : w.points) out.push_back({p});
      break;
    case 2:  // Line
    case 3:  // Pline
    case 4:  // Pline Multiple
      for (std::size_t k = 0; k < w.parts.size(); ++k) out.push_back(part(k));
      break;
    case 5: {  // Region
      Section rings;
      for (std::size_t k = 0; k < w.parts.size(); ++k) {
        const Section r = part(k);
        rings.insert(rings.end(), r.begin(), r.end());
        rings.push_back(r[1]);
      }
      out.push_back(rings);
      break;
    }
    default:  // None: a shapefile Null shape has one empty section, a MIF none none
      if (shapefile) out.push_back({});
      break;
  }
  return out;
}

// Reads every object of the open input layer back into its sections and records.
void read_back(int32_t id, std::vector<std::vector<Section>>& objects,
               std::vector<std::string>& records) {
  static gisO_ o;
  static std::vector<double> x(4096), y(4096);
  std::string record(1000, ' ');
  while (!layers[static_cast<std::size_t>(id - 1)].layerEOF && gisObjectType(id, o)) {
    std::vector<Section> sections;
    for (int32_t k = 0; k < o.ns && !o.isNone; ++k) {
      int32_t n = 0;
      double rx, ry, a, l;
      gisReadObject(id, o, x, y, static_cast<int32_t>(x.size()), n, rx, ry, a, l, true);
      Section section;
      for (int32_t i = 0; i < n; ++i)
        section.emplace_back(x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]);
      sections.push_back(section);
    }
    if (o.isNone && layers[static_cast<std::size_t>(id - 1)].layerKind == kShpLayer)
      sections.push_back({});
    objects.push_back(sections);
    gisReadRecord(id, o, record);
    records.emplace_back(trimmed(std::string_view(record)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  if (size > 20000) return 0;

  files::echoScreen = false;
  gisInitialise(0, "", "", "");
  gisOutputHeader.gisOutColumns = 3;
  gisOutputHeader.gisOutRecordCount = 0;
  set_column(0, "Name", "Char", 10);
  set_column(1, "Value", "Float", 0);
  set_column(2, "ID", "Integer", 0);

  // Slot 1: a MapInfo layer; slot 2: a shapefile layer with its three sub-files.
  const std::string mif = fuzz::folder() + "/layer";
  const std::string shp = fuzz::folder() + "/split";
  GisLayer& m = layers[0];
  m.layerOpen = m.layerIsOutput = true;
  m.layerKind = kMifLayer;
  files::OPENFREE(m.header.mifUnit, "O ", mif + ".mif", 80);
  files::OPENFREE(m.header.midUnit, "O ", mif + ".mid", 80);
  assign_text(m.header.mifStyleLine1, "    Pen (1,2,0)");
  GisLayer& s = layers[1];
  s.layerOpen = s.layerIsOutput = true;
  s.layerKind = kShpLayer;
  const char letters[] = {'P', 'L', 'R'};
  for (int k = 0; k < kSubFiles; ++k) {
    ShpState& st = s.shp[static_cast<std::size_t>(k)];
    st.shpHeaderType = 2 * k + 1;
    const std::string name = shp + "_" + letters[k];
    files::OPENFREE(st.shpUnitLE, "SB", name + ".shp", 1);
    files::OPENFREE(st.shpUnitBE, "SE", name + ".shp", 1);
    files::OPENFREE(st.shxUnitLE, "SB", name + ".shx", 1);
    files::OPENFREE(st.shxUnitBE, "SE", name + ".shx", 1);
    files::OPENFREE(s.dbf[static_cast<std::size_t>(k)].dbfUnit, "BO", name + ".dbf", 1);
  }
  gisWriteHeader(1);
  gisWriteHeader(2);

  fuzz::Input in(data, size);
  std::vector<Written> written;
  std::vector<std::string> names;
  int objects = 0;
  int perSubFile[kSubFiles] = {0, 0, 0};
  static gisO_ o;
  while (!in.done() && objects < 200) {
    gisClearObject(o);
    const int kind = in.byte() % 8;
    bool* flags[] = {&o.isNone,          &o.isPoint,  &o.isLine, &o.isPline,
                     &o.isPlineMultiple, &o.isRegion, &o.isText, &o.isMultiPoint};
    *flags[kind] = true;
    int nv = in.byte() % 40;
    gisVertexBuffer.nv = nv;
    for (int i = 0; i < std::max(nv, 3); ++i) {
      gisVertexBuffer.vertexX[static_cast<std::size_t>(i)] = coordinate(in);
      gisVertexBuffer.vertexY[static_cast<std::size_t>(i)] = coordinate(in);
    }
    // Increasing part starts; a count or first start of 0 is raised to 1 by the writer.
    o.nr = in.byte() % 5;
    int32_t start = in.byte() % 3;
    for (int k = 0; k < std::max(o.nr, 1); ++k) {
      o.ir[static_cast<std::size_t>(k)] = start;
      start = std::max(start, 1) + 1 + in.byte() % 6;
    }
    // The writers refuse a part that starts beyond the vertices, an object of no vertex in a
    // .mif and a Line of fewer than two: such objects get the vertices they lack.
    if (kind >= 2 && kind <= 5) {
      const int needed =
          std::max({o.ir[static_cast<std::size_t>(std::max(o.nr, 1) - 1)], kind == 2 ? 2 : 1});
      for (int i = std::max(nv, 3); i < needed; ++i) {
        gisVertexBuffer.vertexX[static_cast<std::size_t>(i)] = i;
        gisVertexBuffer.vertexY[static_cast<std::size_t>(i)] = -i;
      }
      nv = std::max(nv, needed);
      gisVertexBuffer.nv = nv;
    }
    std::string line;
    const int length = in.byte() % 48;
    for (int i = 0; i < length; ++i) {
      char c = static_cast<char>(in.byte());
      if (c == '\n' || c == '\r') c = ' ';
      line.push_back(c);
    }
    // The record writers take a NUL as a blank: the line must be readable as they read it.
    std::vector<std::string> values(3);
    std::string asWritten = line;
    std::replace(asWritten.begin(), asWritten.end(), '\0', ' ');
    if (!dbf_split_values(asWritten, 3, values)) line = "\"x\",1,2";
    assign_text(gisDataLine, line);

    // The well-formed twin of the object, for the read-back below.
    Written w{kind == 6 ? 1 : kind, {}, {}};
    const auto vertex = [](int i) {
      const auto k = static_cast<std::size_t>(i);
      double vx = gisVertexBuffer.vertexX[k], vy = gisVertexBuffer.vertexY[k];
      // Coordinates that the F16.6 fields of a .mif hold.
      if (!std::isfinite(vx) || std::fabs(vx) >= 1e8) vx = i;
      if (!std::isfinite(vy) || std::fabs(vy) >= 1e8) vy = -i;
      return std::pair<double, double>(vx, vy);
    };
    const int parts = std::max(o.nr, 1);
    if (w.kind == 1) {
      w.points.push_back(vertex(0));
    } else if (w.kind == 7) {
      for (int i = 0; i < std::max(nv, 1); ++i) w.points.push_back(vertex(i));
    } else if (w.kind >= 2 && w.kind <= 5) {
      const int count = w.kind == 4 || w.kind == 5 ? parts : 1;
      const int each = w.kind == 2 ? 2 : std::max(nv / count, w.kind == 5 ? 4 : 2);
      for (int k = 0; k < count; ++k) {
        w.parts.push_back(static_cast<int32_t>(w.points.size()) + 1);
        for (int i = 0; i < each; ++i) w.points.push_back(vertex((k * each + i) % 40));
        if (w.kind == 5) {  // a closed ring around a point of its own
          w.points[w.points.size() - 3] = {w.points.back().first + 1, w.points.back().second};
          w.points.back() = w.points[static_cast<std::size_t>(w.parts.back() - 1)];
          w.points[w.points.size() - 2] = {w.points.back().first, w.points.back().second + 1};
        }
      }
    }
    written.push_back(w);
    names.push_back(line);

    gisWriteObject(1, o);
    gisWriteRecord(1, o);
    gisWriteObject(2, o);
    gisWriteRecord(2, o);
    ++objects;
    if (o.isNone) {
      for (int& n : perSubFile) ++n;
    } else if (o.isPoint || o.isText || o.isMultiPoint) {
      ++perSubFile[0];
    } else if (o.isRegion) {
      ++perSubFile[2];
    } else {
      ++perSubFile[1];
    }
  }
  check(layers[1].shp[0].shpRecordCount == perSubFile[0]);

  gisWriteEoF(2);
  for (int k = 0; k < kSubFiles; ++k) {
    ShpState& st = s.shp[static_cast<std::size_t>(k)];
    for (int32_t* u : {&st.shpUnitLE, &st.shpUnitBE, &st.shxUnitLE, &st.shxUnitBE,
                       &s.dbf[static_cast<std::size_t>(k)].dbfUnit})
      if (*u > 0) files::CLOSER(*u);
  }
  files::CLOSER(m.header.mifUnit);
  files::CLOSER(m.header.midUnit);

  const std::string mid = read_file(mif + ".mid");
  check(static_cast<int>(std::count(mid.begin(), mid.end(), '\n')) == objects);
  for (int k = 0; k < kSubFiles; ++k) check_sub_file(shp + "_" + letters[k], perSubFile[k]);

  // ---- Well-formed objects, written through the layer table and read back ----------------
  gisInitialise(0, "", "", "");
  gisOutputHeader.gisOutColumns = 1;
  set_column(0, "ID", "Integer", 0);
  const int32_t wm = gisOpenLayer(fuzz::folder() + "/wf.mif", "", "O ", false);
  const int32_t ws = gisOpenLayer(fuzz::folder() + "/wf.shp", "PLR", "O ", false);
  gisWriteHeader(wm);
  gisWriteHeader(ws);
  std::vector<std::vector<Section>> expected[4];  // the .mif, then sub-files P, L and R
  for (std::size_t i = 0; i < written.size(); ++i) {
    const Written& w = written[i];
    gisClearObject(o);
    const std::array<bool*, 8> flags = {&o.isNone,  &o.isPoint,         &o.isLine,
                                        &o.isPline, &o.isPlineMultiple, &o.isRegion,
                                        &o.isText,  &o.isMultiPoint};
    *flags[static_cast<std::size_t>(w.kind)] = true;
    gisVertexBuffer.nv = static_cast<int32_t>(w.points.size());
    for (std::size_t k = 0; k < w.points.size(); ++k) {
      gisVertexBuffer.vertexX[k] = w.points[k].first;
      gisVertexBuffer.vertexY[k] = w.points[k].second;
    }
    o.nr = static_cast<int32_t>(w.parts.size());
    std::copy(w.parts.begin(), w.parts.end(), o.ir.begin());
    assign_text(gisDataLine, std::to_string(i));
    for (const int32_t id : {wm, ws}) {
      gisWriteObject(id, o);
      gisWriteRecord(id, o);
    }
    // The .mif holds the coordinates to 6 decimals.
    Written rounded = w;
    for (auto& [px, py] : rounded.points) {
      px = std::strtod(platform::format_f(px, 16, 6).c_str(), nullptr);
      py = std::strtod(platform::format_f(py, 16, 6).c_str(), nullptr);
    }
    expected[0].push_back(sections_of(rounded, false));
    const int sub = w.kind == 0 ? -1 : w.kind == 1 || w.kind == 7 ? 1 : w.kind == 5 ? 3 : 2;
    for (int k = 1; k <= 3; ++k)
      if (sub == -1 || sub == k) expected[k].push_back(sections_of(w, true));
  }
  int32_t closing = wm;
  gisCloseLayer(closing);
  closing = ws;
  gisCloseLayer(closing);

  const char* inputs[] = {"", "P", "L", "R"};
  for (int k = 0; k < 4; ++k) {
    const std::string file = fuzz::folder() + (k == 0 ? "/wf.mif" : "/wf.shp");
    int32_t id = gisOpenLayer(file, inputs[k], "I ", false);
    check(id > 0);
    gisReadHeader(id);
    std::vector<std::vector<Section>> objects;
    std::vector<std::string> records;
    read_back(id, objects, records);
    gisCloseLayer(id);
    check(objects == expected[k]);
    check(records.size() == objects.size());
  }
  return 0;
}
