// Reading GIS layers against GDAL's OGR drivers, in the same run on the same files.
//
//   gis_read_bench [objects] [vertices]     (default 20,000 polylines of 100 vertices)
//
// OGR writes the layer twice, as an indexed shapefile ("ESRI Shapefile") and as a MapInfo
// Interchange pair ("MapInfo File", FORMAT=MIF), each polyline with three attributes (a text,
// a real and an integer). Both readers then read every object with all its vertices and its
// attribute record: the library through gisObjectType, gisReadObject and gisReadRecord, OGR
// through OGR_L_GetNextFeature, OGR_G_GetPoints and the fields as text. The vertex sums of the
// two readers must agree, or the benchmark fails. Times are the best of three runs, in a
// temporary folder; the results go to standard error.
#include <gdal.h>
#include <ogr_api.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/units.h"
#include "gis/gis.h"

namespace {

namespace fs = std::filesystem;
using namespace vq2;
using namespace vq2::gis;

using vq2::bench::best_ms;

void write_with_ogr(const char* driver, const std::string& file, int count, int vertices,
                    char** options) {
  GDALDriverH d = GDALGetDriverByName(driver);
  GDALDatasetH ds = GDALCreate(d, file.c_str(), 0, 0, 0, GDT_Unknown, options);
  if (ds == nullptr) std::abort();
  OGRLayerH layer = GDALDatasetCreateLayer(ds, "lines", nullptr, wkbLineString, nullptr);
  const struct {
    const char* name;
    OGRFieldType type;
    int width, precision;
  } fields[] = {{"Name", OFTString, 12, 0}, {"Depth", OFTReal, 16, 5}, {"ID", OFTInteger, 8, 0}};
  for (const auto& f : fields) {
    OGRFieldDefnH defn = OGR_Fld_Create(f.name, f.type);
    OGR_Fld_SetWidth(defn, f.width);
    OGR_Fld_SetPrecision(defn, f.precision);
    OGR_L_CreateField(layer, defn, TRUE);
    OGR_Fld_Destroy(defn);
  }
  std::vector<double> x(static_cast<std::size_t>(vertices)), y(x.size());
  for (int k = 0; k < count; ++k) {
    for (int i = 0; i < vertices; ++i) {
      x[static_cast<std::size_t>(i)] = 312000.0 + 0.5 * i + 0.001 * (k % 997);
      y[static_cast<std::size_t>(i)] = 6250000.0 + std::sin(0.01 * i + k) * 50.0;
    }
    OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGR_F_SetFieldString(feature, 0, "pipe");
    OGR_F_SetFieldDouble(feature, 1, 1.5 + k % 100);
    OGR_F_SetFieldInteger(feature, 2, k);
    OGRGeometryH g = OGR_G_CreateGeometry(wkbLineString);
    OGR_G_SetPoints(g, vertices, x.data(), sizeof(double), y.data(), sizeof(double), nullptr, 0);
    OGR_F_SetGeometryDirectly(feature, g);
    if (OGR_L_CreateFeature(layer, feature) != OGRERR_NONE) std::abort();
    OGR_F_Destroy(feature);
  }
  GDALClose(ds);
}

// The library: every object with all its vertices and its attribute line.
double read_with_library(const std::string& file) {
  static gisO_ o;
  static std::vector<double> x(kMaxVertices), y(kMaxVertices);
  std::string line(1000, ' ');
  gisInitialise(0, "", "", "");
  int32_t id = gisOpenLayer(file, "", "I ", false);
  gisReadHeader(id);
  double sum = 0.0;
  while (!layers[static_cast<std::size_t>(id - 1)].layerEOF && gisObjectType(id, o)) {
    for (int32_t s = 0; s < o.ns; ++s) {
      int32_t n = 0;
      double rx = 0, ry = 0, a = 0, l = 0;
      gisReadObject(id, o, x, y, kMaxVertices, n, rx, ry, a, l, true);
      for (int32_t i = 0; i < n; ++i)
        sum += x[static_cast<std::size_t>(i)] + y[static_cast<std::size_t>(i)];
    }
    gisReadRecord(id, o, MutableText(line.data(), line.size()));
  }
  gisCloseLayer(id);
  return sum;
}

// OGR: every feature with all its vertices and its fields as text.
double read_with_ogr(const std::string& file) {
  GDALDatasetH ds = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (ds == nullptr) std::abort();
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  static std::vector<double> x(kMaxVertices), y(kMaxVertices);
  double sum = 0.0;
  std::size_t text = 0;
  OGRFeatureH f;
  while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    const int n =
        OGR_G_GetPoints(g, x.data(), sizeof(double), y.data(), sizeof(double), nullptr, 0);
    for (int i = 0; i < n; ++i)
      sum += x[static_cast<std::size_t>(i)] + y[static_cast<std::size_t>(i)];
    for (int k = 0; k < OGR_F_GetFieldCount(f); ++k)
      text += std::string(OGR_F_GetFieldAsString(f, k)).size();
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  return text > 0 ? sum : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int vertices = std::clamp(argc > 2 ? std::atoi(argv[2]) : 100, 2, kMaxVertices);
  GDALAllRegister();
  files::echoScreen = false;
  std::fclose(stdout);  // the library's progress lines are not part of the measure
  const fs::path dir =
      fs::temp_directory_path() / ("vq2_gis_read_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string shp = (dir / "lines.shp").string();
  const std::string mif = (dir / "lines.mif").string();
  write_with_ogr("ESRI Shapefile", shp, count, vertices, nullptr);
  char* mifOptions[] = {const_cast<char*>("FORMAT=MIF"), nullptr};
  write_with_ogr("MapInfo File", mif, count, vertices, mifOptions);

  int failed = 0;
  for (const auto& [name, file] : {std::pair{"shapefile", shp}, std::pair{"MIF/MID", mif}}) {
    double ours = 0, theirs = 0;
    const double tLib = best_ms(3, [&] { ours = read_with_library(file); });
    const double tOgr = best_ms(3, [&] { theirs = read_with_ogr(file); });
    const bool same = std::fabs(ours - theirs) <= 1e-9 * std::fabs(theirs);
    std::fprintf(
        stderr, "%-9s %d objects x %d vertices: library %.1f ms, OGR %.1f ms, ratio %.2f%s\n", name,
        count, vertices, tLib, tOgr, tLib / tOgr, same ? "" : "  VERTEX SUMS DIFFER");
    failed += same ? 0 : 1;
  }
  fs::remove_all(dir);
  return failed;
}
