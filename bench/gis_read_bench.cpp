// Reading GIS layers against GDAL's OGR drivers, in the same run on the same files.
//
//   gis_read_bench [polylines] [vertices] [points]
//                  (default 20,000 polylines of 100 vertices and 1,000,000 points)
//
// OGR writes each layer twice, as an indexed shapefile ("ESRI Shapefile") and as a MapInfo
// Interchange pair ("MapInfo File", FORMAT=MIF): the polylines with three attributes (a text,
// a real and an integer), the points with an integer and a 20-character text. Both readers
// then read every object with all its vertices and its attribute record: the library through
// gisObjectType, gisReadObject and gisReadRecord, OGR through OGR_L_GetNextFeature,
// OGR_G_GetPoints and the fields as text. The object counts and vertex sums of the two
// readers must agree, or the benchmark fails. Times are the best of three runs, in a
// temporary folder; the results, each ratio (OGR's time / the library's) with its target
// where the points have one, go to standard output.
#include <gdal.h>
#include <ogr_api.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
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

FILE* g_report = stdout;  // the report: the standard output the program was given

constexpr double kShapefileTarget = 1.5;  // reading the points: OGR's time / the library's
constexpr double kMifTarget = 5.0;

struct Field {
  const char* name;
  OGRFieldType type;
  int width, precision;
};

// Writes count features with OGR: polylines of the given vertex count, or points (vertices 1).
void write_with_ogr(const char* driver, const std::string& file, int count, int vertices,
                    char** options) {
  GDALDriverH d = GDALGetDriverByName(driver);
  GDALDatasetH ds = GDALCreate(d, file.c_str(), 0, 0, 0, GDT_Unknown, options);
  if (ds == nullptr) std::abort();
  const bool points = vertices == 1;
  OGRLayerH layer = GDALDatasetCreateLayer(ds, points ? "points" : "lines", nullptr,
                                           points ? wkbPoint : wkbLineString, nullptr);
  const Field lineFields[] = {
      {"Name", OFTString, 12, 0}, {"Depth", OFTReal, 16, 5}, {"ID", OFTInteger, 8, 0}};
  const Field pointFields[] = {{"ID", OFTInteger, 8, 0}, {"Label", OFTString, 20, 0}};
  for (const Field& f : points ? std::span<const Field>(pointFields) : lineFields) {
    OGRFieldDefnH defn = OGR_Fld_Create(f.name, f.type);
    OGR_Fld_SetWidth(defn, f.width);
    OGR_Fld_SetPrecision(defn, f.precision);
    OGR_L_CreateField(layer, defn, TRUE);
    OGR_Fld_Destroy(defn);
  }
  std::vector<double> x(static_cast<std::size_t>(vertices)), y(x.size());
  char label[32];
  for (int k = 0; k < count; ++k) {
    OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGRGeometryH g = nullptr;
    if (points) {
      OGR_F_SetFieldInteger(feature, 0, k);
      std::snprintf(label, sizeof label, "pit-%07d-level%03d", k, k % 997);
      OGR_F_SetFieldString(feature, 1, label);
      g = OGR_G_CreateGeometry(wkbPoint);
      OGR_G_SetPoint_2D(g, 0, 300000.0 + (k % 1000) * 2.5 + 0.37 * std::sin(k),
                        6200000.0 + (k / 1000) * 2.5 + 0.41 * std::cos(k));
    } else {
      for (int i = 0; i < vertices; ++i) {
        x[static_cast<std::size_t>(i)] = 312000.0 + 0.5 * i + 0.001 * (k % 997);
        y[static_cast<std::size_t>(i)] = 6250000.0 + std::sin(0.01 * i + k) * 50.0;
      }
      OGR_F_SetFieldString(feature, 0, "pipe");
      OGR_F_SetFieldDouble(feature, 1, 1.5 + k % 100);
      OGR_F_SetFieldInteger(feature, 2, k);
      g = OGR_G_CreateGeometry(wkbLineString);
      OGR_G_SetPoints(g, vertices, x.data(), sizeof(double), y.data(), sizeof(double), nullptr,
                      0);
    }
    OGR_F_SetGeometryDirectly(feature, g);
    if (OGR_L_CreateFeature(layer, feature) != OGRERR_NONE) std::abort();
    OGR_F_Destroy(feature);
  }
  GDALClose(ds);
}

// What a reader found: the objects and the sum of their vertex coordinates.
struct Found {
  int64_t objects = 0;
  double sum = 0.0;
};

// The library: every object with all its vertices and its attribute line.
Found read_with_library(const std::string& file) {
  static gisO_ o;
  static std::vector<double> x(kMaxVertices), y(kMaxVertices);
  std::string line(1000, ' ');
  gisInitialise(0, "", "", "");
  int32_t id = gisOpenLayer(file, "", "I ", false);
  gisReadHeader(id);
  Found found;
  while (!layers[static_cast<std::size_t>(id - 1)].layerEOF && gisObjectType(id, o)) {
    ++found.objects;
    for (int32_t s = 0; s < o.ns; ++s) {
      int32_t n = 0;
      double rx = 0, ry = 0, a = 0, l = 0;
      gisReadObject(id, o, x, y, kMaxVertices, n, rx, ry, a, l, true);
      for (int32_t i = 0; i < n; ++i)
        found.sum += x[static_cast<std::size_t>(i)] + y[static_cast<std::size_t>(i)];
    }
    gisReadRecord(id, o, MutableText(line.data(), line.size()));
  }
  gisCloseLayer(id);
  return found;
}

// OGR: every feature with all its vertices and its fields as text.
Found read_with_ogr(const std::string& file) {
  GDALDatasetH ds = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (ds == nullptr) std::abort();
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  static std::vector<double> x(kMaxVertices), y(kMaxVertices);
  Found found;
  std::size_t text = 0;
  OGRFeatureH f;
  while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
    ++found.objects;
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    const int n =
        OGR_G_GetPoints(g, x.data(), sizeof(double), y.data(), sizeof(double), nullptr, 0);
    for (int i = 0; i < n; ++i)
      found.sum += x[static_cast<std::size_t>(i)] + y[static_cast<std::size_t>(i)];
    for (int k = 0; k < OGR_F_GetFieldCount(f); ++k)
      text += std::string(OGR_F_GetFieldAsString(f, k)).size();
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  if (text == 0) found.sum = -1.0;
  return found;
}

// Both readers on one file; false when they disagree.
bool compare(const char* what, const std::string& file, double target) {
  Found ours, theirs;
  const double tLib = best_ms(3, [&] { ours = read_with_library(file); });
  const double tOgr = best_ms(3, [&] { theirs = read_with_ogr(file); });
  const bool same = ours.objects == theirs.objects &&
                    std::fabs(ours.sum - theirs.sum) <= 1e-9 * std::fabs(theirs.sum);
  const double ratio = tOgr / tLib;
  std::fprintf(g_report, "  %-10s library %9.1f ms   OGR %9.1f ms   ratio %6.2f", what, tLib, tOgr,
               ratio);
  if (target > 0)
    std::fprintf(g_report, "   target >= %.1f %s", target, ratio >= target ? "met" : "NOT MET");
  std::fprintf(g_report, "%s\n", same ? "" : "   OBJECTS OR VERTEX SUMS DIFFER");
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int vertices = std::clamp(argc > 2 ? std::atoi(argv[2]) : 100, 2, kMaxVertices);
  const int points = argc > 3 ? std::atoi(argv[3]) : 1000000;
  GDALAllRegister();
  files::echoScreen = false;
  g_report = vq2::bench::report_on_stdout();  // the library's progress lines: /dev/null
  if (g_report == nullptr) return 2;
  const fs::path dir =
      fs::temp_directory_path() / ("vq2_gis_read_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  char* mifOptions[] = {const_cast<char*>("FORMAT=MIF"), nullptr};

  int failed = 0;
  const struct {
    const char* name;
    int count, vertices;
    double shpTarget, mifTarget;  // 0: none
  } cases[] = {
      {"lines", lines, vertices, 0.0, 0.0},
      {"points", points, 1, kShapefileTarget, kMifTarget},
  };
  for (const auto& c : cases) {
    const std::string shp = (dir / (std::string(c.name) + ".shp")).string();
    const std::string mif = (dir / (std::string(c.name) + ".mif")).string();
    write_with_ogr("ESRI Shapefile", shp, c.count, c.vertices, nullptr);
    write_with_ogr("MapInfo File", mif, c.count, c.vertices, mifOptions);
    if (c.vertices == 1) {
      std::fprintf(g_report, "%d points, an integer and a 20-character text\n", c.count);
    } else {
      std::fprintf(g_report, "%d polylines of %d vertices, 3 attributes\n", c.count, c.vertices);
    }
    failed += compare("shapefile", shp, c.shpTarget) ? 0 : 1;
    failed += compare("MIF/MID", mif, c.mifTarget) ? 0 : 1;
  }
  fs::remove_all(dir);
  return failed;
}
