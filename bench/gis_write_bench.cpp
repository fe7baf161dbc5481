// Writing GIS layers against GDAL's OGR drivers, in the same run on the same objects.
//
//   gis_write_bench [objects] [vertices]     (default 100,000 polylines of 50 vertices)
//
// Each polyline has three attributes (a text, a real and an integer). The library writes a
// shapefile layer (gisOpenLayer with the letter L, gisWriteHeader, gisWriteObject and
// gisWriteRecord per object, gisCloseLayer) and a MapInfo Interchange layer; OGR writes the
// same objects with its "ESRI Shapefile" driver and its "MapInfo File" driver (FORMAT=MIF).
// The library's time includes composing each attribute line, as its callers do.
//
// The two .shp files, the two .shx files and the records of the two .dbf files must be byte for
// byte the same: the benchmark fails when they are not. Times are the best of three runs, in a
// temporary folder; the results go to standard error.
#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.h"
#include "files/units.h"
#include "gis/gis.h"
#include "gis/write.h"

namespace {

namespace fs = std::filesystem;
using namespace vq2;
using namespace vq2::gis;

using vq2::bench::best_ms;

struct Objects {
  int count = 0;
  int vertices = 0;
  std::vector<double> x, y;  // object k at [k * vertices, (k + 1) * vertices)
  std::vector<double> depth;
};

Objects make_objects(int count, int vertices) {
  Objects o;
  o.count = count;
  o.vertices = vertices;
  o.x.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(vertices));
  o.y.resize(o.x.size());
  for (int k = 0; k < count; ++k) {
    const double x0 = 300000.0 + (k % 1000) * 25.0, y0 = 6200000.0 + (k / 1000) * 25.0;
    for (int i = 0; i < vertices; ++i) {
      const std::size_t at = static_cast<std::size_t>(k) * vertices + i;
      o.x[at] = x0 + i * 0.5 + 0.125 * std::sin(k + i);
      o.y[at] = y0 + 0.25 * std::cos(0.1 * i + k);
    }
    o.depth.push_back(0.001 * (k % 7919));
  }
  return o;
}

void set_column(std::size_t i, std::string_view name, std::string_view type, int32_t width) {
  assign_text(gisOutputHeader.gisOutName[i], name);
  assign_text(gisOutputHeader.gisOutType[i], type);
  gisOutputHeader.gisOutWidth[i] = width;
}

void write_library(const Objects& o, const std::string& file) {
  gisInitialise(0, "", "", "");
  gisOutputHeader.gisOutColumns = 3;
  gisOutputHeader.gisOutRecordCount = 0;
  set_column(0, "Name", "Char", 12);
  set_column(1, "Depth", "Float", 0);
  set_column(2, "ID", "Integer", 0);
  int32_t id = gisOpenLayer(file, "L", "O ", false);
  gisWriteHeader(id);
  static gisO_ object;
  char line[128];
  for (int k = 0; k < o.count; ++k) {
    gisClearObject(object);
    object.isPline = true;
    gisVertexBuffer.nv = o.vertices;
    const std::size_t at = static_cast<std::size_t>(k) * o.vertices;
    std::copy_n(o.x.begin() + at, o.vertices, gisVertexBuffer.vertexX.begin());
    std::copy_n(o.y.begin() + at, o.vertices, gisVertexBuffer.vertexY.begin());
    const int n = std::snprintf(line, sizeof line, "\"pipe\",%.5f,%d",
                                o.depth[static_cast<std::size_t>(k)], k);
    assign_text(gisDataLine, std::string_view(line, static_cast<std::size_t>(n)));
    gisWriteObject(id, object);
    gisWriteRecord(id, object);
  }
  gisCloseLayer(id);
}

void write_ogr(const Objects& o, const std::string& file, const char* driver, bool mif) {
  GDALDriverH d = GDALGetDriverByName(driver);
  const char* options[] = {"FORMAT=MIF", nullptr};
  GDALDatasetH ds = GDALCreate(d, file.c_str(), 0, 0, 0, GDT_Unknown,
                               mif ? const_cast<char**>(options) : nullptr);
  OGRLayerH layer = GDALDatasetCreateLayer(ds, "lines", nullptr, wkbLineString, nullptr);
  OGRFieldDefnH f = OGR_Fld_Create("Name", OFTString);
  OGR_Fld_SetWidth(f, 12);
  OGR_L_CreateField(layer, f, TRUE);
  OGR_Fld_Destroy(f);
  f = OGR_Fld_Create("Depth", OFTReal);
  OGR_Fld_SetWidth(f, 16);
  OGR_Fld_SetPrecision(f, 5);
  OGR_L_CreateField(layer, f, TRUE);
  OGR_Fld_Destroy(f);
  f = OGR_Fld_Create("ID", OFTInteger);
  OGR_Fld_SetWidth(f, 8);
  OGR_L_CreateField(layer, f, TRUE);
  OGR_Fld_Destroy(f);
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  for (int k = 0; k < o.count; ++k) {
    OGRFeatureH feature = OGR_F_Create(defn);
    OGR_F_SetFieldString(feature, 0, "pipe");
    OGR_F_SetFieldDouble(feature, 1, o.depth[static_cast<std::size_t>(k)]);
    OGR_F_SetFieldInteger(feature, 2, k);
    OGRGeometryH g = OGR_G_CreateGeometry(wkbLineString);
    const std::size_t at = static_cast<std::size_t>(k) * o.vertices;
    OGR_G_SetPoints(g, o.vertices, &o.x[at], sizeof(double), &o.y[at], sizeof(double), nullptr, 0);
    OGR_F_SetGeometryDirectly(feature, g);
    if (OGR_L_CreateFeature(layer, feature) != OGRERR_NONE) std::abort();
    OGR_F_Destroy(feature);
  }
  GDALClose(ds);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int vertices = argc > 2 ? std::max(2, std::min(std::atoi(argv[2]), kMaxVertices)) : 50;
  const fs::path dir =
      fs::temp_directory_path() / ("vq2_gis_write_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  files::echoScreen = false;
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;  // the layer progress lines
  GDALAllRegister();
  const Objects o = make_objects(count, vertices);

  const std::string ours = (dir / "ours.shp").string();
  const std::string theirs = (dir / "theirs.shp").string();
  const double shp_ours = best_ms(3, [&] { write_library(o, ours); });
  const double shp_ogr = best_ms(3, [&] {
    fs::remove(theirs);
    write_ogr(o, theirs, "ESRI Shapefile", false);
  });
  const double mif_ours = best_ms(3, [&] { write_library(o, (dir / "ours.mif").string()); });
  const double mif_ogr = best_ms(3, [&] {
    fs::remove(dir / "theirs.mif");
    fs::remove(dir / "theirs.mid");
    write_ogr(o, (dir / "theirs.mif").string(), "MapInfo File", true);
  });

  const bool same_shp = read_file((dir / "ours_L.shp").string()) == read_file(theirs);
  const bool same_shx =
      read_file((dir / "ours_L.shx").string()) == read_file((dir / "theirs.shx").string());
  // The records of the two tables, after their headers (which differ in the date and in
  // bytes that OGR fills).
  const auto records = [](const std::string& dbf) {
    const std::size_t header = dbf.size() < 10 ? dbf.size()
                                               : static_cast<unsigned char>(dbf[8]) |
                                                     (static_cast<unsigned char>(dbf[9]) << 8);
    return dbf.substr(std::min(header, dbf.size()));
  };
  const bool same_dbf = records(read_file((dir / "ours_L.dbf").string())) ==
                        records(read_file((dir / "theirs.dbf").string()));
  std::fprintf(stderr, "%d polylines of %d vertices, 3 attributes\n", count, vertices);
  std::fprintf(stderr, "shapefile:  library %9.1f ms   OGR %9.1f ms   ratio %.2f\n", shp_ours,
               shp_ogr, shp_ogr / shp_ours);
  std::fprintf(stderr, "            .shp %s, .shx %s, .dbf records %s\n",
               same_shp ? "identical" : "DIFFERENT", same_shx ? "identical" : "DIFFERENT",
               same_dbf ? "identical" : "DIFFERENT");
  std::fprintf(stderr, "MIF/MID:    library %9.1f ms   OGR %9.1f ms   ratio %.2f\n", mif_ours,
               mif_ogr, mif_ogr / mif_ours);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return same_shp && same_shx && same_dbf ? 0 : 1;
}
