// Fuzzes the GIS writers: the input is a list of objects (kind, vertices, part lists and an
// attribute line), written to a MapInfo Interchange layer and to a shapefile layer split into
// point, line and region sub-files. After the close every file must be consistent: as many
// .mid lines and .dbf records as objects of each sub-file, .shx entries that point at the .shp
// records with their lengths, and header lengths and counts that match the file sizes.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/units.h"
#include "gis/dbf_format.h"
#include "gis/gis.h"
#include "gis/write.h"

namespace {

using namespace vq2;
using namespace vq2::gis;

void check(bool condition) {
  if (!condition) std::abort();
}

struct Bytes {
  const uint8_t* p;
  std::size_t n;
  uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  double coordinate() {
    const uint8_t flag = next();
    if (flag == 0xFF) {  // a raw 8-byte value: NaN, infinities, huge values
      uint64_t u = 0;
      for (int i = 0; i < 8; ++i) u = (u << 8) | next();
      double v;
      std::memcpy(&v, &u, sizeof v);
      return v;
    }
    const auto v = static_cast<int16_t>((flag << 8) | next());
    return v / 8.0;
  }
};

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  static const struct Folder {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("vq2_gis_write_fuzz_" + std::to_string(getpid())))
                           .string();
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } folder;
  if (size > 20000) return 0;

  files::echoScreen = false;
  gisInitialise(0, "", "", "");
  gisOutputHeader.gisOutColumns = 3;
  gisOutputHeader.gisOutRecordCount = 0;
  set_column(0, "Name", "Char", 10);
  set_column(1, "Value", "Float", 0);
  set_column(2, "ID", "Integer", 0);

  // Slot 1: a MapInfo layer; slot 2: a shapefile layer with its three sub-files.
  const std::string mif = folder.path + "/layer";
  const std::string shp = folder.path + "/split";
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

  Bytes in{data, size};
  int objects = 0;
  int perSubFile[kSubFiles] = {0, 0, 0};
  static gisO_ o;
  while (in.n > 0 && objects < 200) {
    gisClearObject(o);
    const int kind = in.next() % 8;
    bool* flags[] = {&o.isNone,          &o.isPoint,  &o.isLine, &o.isPline,
                     &o.isPlineMultiple, &o.isRegion, &o.isText, &o.isMultiPoint};
    *flags[kind] = true;
    const int nv = in.next() % 40;
    gisVertexBuffer.nv = nv;
    for (int i = 0; i < std::max(nv, 3); ++i) {
      gisVertexBuffer.vertexX[static_cast<std::size_t>(i)] = in.coordinate();
      gisVertexBuffer.vertexY[static_cast<std::size_t>(i)] = in.coordinate();
    }
    // Increasing part starts; a count or first start of 0 is raised to 1 by the writer.
    o.nr = in.next() % 5;
    int32_t start = in.next() % 3;
    for (int k = 0; k < std::max(o.nr, 1); ++k) {
      o.ir[static_cast<std::size_t>(k)] = start;
      start = std::max(start, 1) + 1 + in.next() % 6;
    }
    std::string line;
    const int length = in.next() % 48;
    for (int i = 0; i < length; ++i) {
      char c = static_cast<char>(in.next());
      if (c == '\n' || c == '\r') c = ' ';
      line.push_back(c);
    }
    std::vector<std::string> values(3);
    if (!dbf_split_values(line, 3, values)) line = "\"x\",1,2";
    assign_text(gisDataLine, line);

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
  return 0;
}
