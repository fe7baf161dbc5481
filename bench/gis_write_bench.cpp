// Writing GIS layers against GDAL's OGR drivers, in the same run on the same objects.
//
//   gis_write_bench [polylines] [vertices] [points]
//                   (default 100,000 polylines of 50 vertices and 1,000,000 points)
//
// Two cases. Polylines: each with three attributes (a text, a real and an integer). Points:
// each with an integer and a 20-character text. The library writes each case as a shapefile
// layer (gisOpenLayer with a letter, gisWriteHeader, gisWriteObject and gisWriteRecord per
// object, gisCloseLayer) and as a MapInfo Interchange layer; OGR writes the same objects with
// its "ESRI Shapefile" driver and its "MapInfo File" driver (FORMAT=MIF). The library's time
// includes composing each attribute line, as its callers do: the polylines' with snprintf,
// the points' by appends. (A library that GDAL loads registers printf handlers, which sends
// every printf-family call of this process down glibc's slow path; the points' texts are
// therefore made before the timed runs, for both writers.)
//
// Checks: the two .shp files, the two .shx files and the records of the two .dbf files must
// be byte for byte the same; OGR must read from the library's .mif/.mid and from its own the
// same features: the same geometry types and vertex counts, coordinates that agree within
// the six decimals the library writes, and the same attribute values. The benchmark fails when
// a check fails. Times are the best of three runs, in a temporary folder; the results, each
// ratio (OGR's time / the library's) with its target, go to standard output.
#include <gdal.h>
#include <ogr_api.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/units.h"
#include "gis/gis.h"
#include "gis/write.h"

namespace {

namespace fs = std::filesystem;
using namespace vq2;
using namespace vq2::gis;

using vq2::bench::best_ms;

FILE* g_report = stdout;  // the report: the standard output the program was given

constexpr double kShapefileTarget = 5.0;  // OGR's time / the library's, at least
constexpr double kMifTarget = 5.0;
// The library writes coordinates as F16.6: each within half a unit of the sixth decimal of
// the value given, plus what reading the text back may round.
constexpr double kCoordinateTolerance = 0.5e-6 + 1e-9;

struct Objects {
  int count = 0;
  int vertices = 0;
  std::vector<double> x, y;  // object k at [k * vertices, (k + 1) * vertices)
  std::vector<double> depth;
  std::vector<std::string> label;  // points: the text of each
};

Objects make_polylines(int count, int vertices) {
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

Objects make_points(int count) {
  Objects o;
  o.count = count;
  o.vertices = 1;
  o.x.resize(static_cast<std::size_t>(count));
  o.y.resize(o.x.size());
  char label[32];
  for (int k = 0; k < count; ++k) {
    o.x[static_cast<std::size_t>(k)] = 300000.0 + (k % 1000) * 2.5 + 0.37 * std::sin(k);
    o.y[static_cast<std::size_t>(k)] = 6200000.0 + (k / 1000) * 2.5 + 0.41 * std::cos(k);
    std::snprintf(label, sizeof label, "pit-%07d-level%03d", k, k % 997);
    o.label.emplace_back(label);
  }
  return o;
}

struct Column {
  std::string_view name, type;
  int32_t width;
};

// A fresh module and an output layer with these columns, its header written; the layer's ID.
int32_t open_output(const std::string& file, const char* letter,
                    std::initializer_list<Column> columns) {
  gisInitialise(0, "", "", "");
  gisOutputHeader.gisOutColumns = static_cast<int32_t>(columns.size());
  gisOutputHeader.gisOutRecordCount = 0;
  std::size_t i = 0;
  for (const Column& c : columns) {
    assign_text(gisOutputHeader.gisOutName[i], c.name);
    assign_text(gisOutputHeader.gisOutType[i], c.type);
    gisOutputHeader.gisOutWidth[i++] = c.width;
  }
  const int32_t id = gisOpenLayer(file, letter, "O ", false);
  gisWriteHeader(id);
  return id;
}

void write_library_polylines(const Objects& o, const std::string& file) {
  int32_t id =
      open_output(file, "L", {{"Name", "Char", 12}, {"Depth", "Float", 0}, {"ID", "Integer", 0}});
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

void write_library_points(const Objects& o, const std::string& file) {
  int32_t id = open_output(file, "P", {{"Label", "Char", 20}, {"ID", "Integer", 0}});
  static gisO_ object;
  std::string line;
  for (int k = 0; k < o.count; ++k) {
    gisClearObject(object);
    object.isPoint = true;
    gisVertexBuffer.nv = 1;
    gisVertexBuffer.vertexX[0] = o.x[static_cast<std::size_t>(k)];
    gisVertexBuffer.vertexY[0] = o.y[static_cast<std::size_t>(k)];
    // The attribute line by appends, as a host composes it: "label",k
    line = '"';
    line += o.label[static_cast<std::size_t>(k)];
    line += "\",";
    char number[16];
    line.append(number, std::to_chars(number, number + sizeof number, k).ptr);
    assign_text(gisDataLine, line);
    gisWriteObject(id, object);
    gisWriteRecord(id, object);
  }
  gisCloseLayer(id);
}

GDALDatasetH create_ogr(const std::string& file, const char* driver, bool mif) {
  GDALDriverH d = GDALGetDriverByName(driver);
  const char* options[] = {"FORMAT=MIF", nullptr};
  return GDALCreate(d, file.c_str(), 0, 0, 0, GDT_Unknown,
                    mif ? const_cast<char**>(options) : nullptr);
}

void add_field(OGRLayerH layer, const char* name, OGRFieldType type, int width, int precision) {
  OGRFieldDefnH f = OGR_Fld_Create(name, type);
  OGR_Fld_SetWidth(f, width);
  OGR_Fld_SetPrecision(f, precision);
  OGR_L_CreateField(layer, f, TRUE);
  OGR_Fld_Destroy(f);
}

void write_ogr_polylines(const Objects& o, const std::string& file, const char* driver, bool mif) {
  GDALDatasetH ds = create_ogr(file, driver, mif);
  OGRLayerH layer = GDALDatasetCreateLayer(ds, "lines", nullptr, wkbLineString, nullptr);
  add_field(layer, "Name", OFTString, 12, 0);
  add_field(layer, "Depth", OFTReal, 16, 5);
  add_field(layer, "ID", OFTInteger, 8, 0);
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

void write_ogr_points(const Objects& o, const std::string& file, const char* driver, bool mif) {
  GDALDatasetH ds = create_ogr(file, driver, mif);
  OGRLayerH layer = GDALDatasetCreateLayer(ds, "points", nullptr, wkbPoint, nullptr);
  add_field(layer, "Label", OFTString, 20, 0);
  add_field(layer, "ID", OFTInteger, 8, 0);
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  for (int k = 0; k < o.count; ++k) {
    OGRFeatureH feature = OGR_F_Create(defn);
    OGR_F_SetFieldString(feature, 0, o.label[static_cast<std::size_t>(k)].c_str());
    OGR_F_SetFieldInteger(feature, 1, k);
    OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
    OGR_G_SetPoint_2D(g, 0, o.x[static_cast<std::size_t>(k)], o.y[static_cast<std::size_t>(k)]);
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

// The records of a .dbf, after its header (which differs in the date and in bytes that OGR
// fills).
std::string dbf_records(const std::string& path) {
  const std::string dbf = read_file(path);
  const std::size_t header = dbf.size() < 10 ? dbf.size()
                                             : static_cast<unsigned char>(dbf[8]) |
                                                   (static_cast<unsigned char>(dbf[9]) << 8);
  return dbf.substr(std::min(header, dbf.size()));
}

// Compares the .shp, the .shx and the .dbf records of two shapefiles (base names without the
// extension) and reports the result; true when all three are the same.
bool same_shapefiles(const std::string& ours, const std::string& theirs) {
  const bool shp = read_file(ours + ".shp") == read_file(theirs + ".shp");
  const bool shx = read_file(ours + ".shx") == read_file(theirs + ".shx");
  const bool dbf = dbf_records(ours + ".dbf") == dbf_records(theirs + ".dbf");
  std::fprintf(g_report, "             .shp %s, .shx %s, .dbf records %s\n",
               shp ? "identical" : "DIFFERENT", shx ? "identical" : "DIFFERENT",
               dbf ? "identical" : "DIFFERENT");
  return shp && shx && dbf;
}

bool same_field(OGRFeatureH a, OGRFeatureH b, int i) {
  const OGRFieldType ta = OGR_Fld_GetType(OGR_F_GetFieldDefnRef(a, i));
  const OGRFieldType tb = OGR_Fld_GetType(OGR_F_GetFieldDefnRef(b, i));
  if (ta == OFTString || tb == OFTString)
    return std::string(OGR_F_GetFieldAsString(a, i)) == OGR_F_GetFieldAsString(b, i);
  if (ta == OFTReal || tb == OFTReal)
    return OGR_F_GetFieldAsDouble(a, i) == OGR_F_GetFieldAsDouble(b, i);
  return OGR_F_GetFieldAsInteger64(a, i) == OGR_F_GetFieldAsInteger64(b, i);
}

bool same_geometry(OGRGeometryH a, OGRGeometryH b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (wkbFlatten(OGR_G_GetGeometryType(a)) != wkbFlatten(OGR_G_GetGeometryType(b))) return false;
  const int n = OGR_G_GetPointCount(a);
  if (n != OGR_G_GetPointCount(b)) return false;
  for (int i = 0; i < n; ++i) {
    if (std::fabs(OGR_G_GetX(a, i) - OGR_G_GetX(b, i)) > kCoordinateTolerance ||
        std::fabs(OGR_G_GetY(a, i) - OGR_G_GetY(b, i)) > kCoordinateTolerance)
      return false;
  }
  return true;
}

// OGR reads the two .mif/.mid pairs side by side; true when they hold the same features.
bool same_mif_features(const std::string& ours, const std::string& theirs, int expected) {
  GDALDatasetH da = GDALOpenEx(ours.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  GDALDatasetH db = GDALOpenEx(theirs.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  bool same = da != nullptr && db != nullptr;
  int features = 0;
  std::string what;
  if (same) {
    OGRLayerH la = GDALDatasetGetLayer(da, 0), lb = GDALDatasetGetLayer(db, 0);
    for (;;) {
      OGRFeatureH fa = OGR_L_GetNextFeature(la), fb = OGR_L_GetNextFeature(lb);
      if (fa == nullptr || fb == nullptr) {
        if (fa != fb) what = "feature count";
        same = fa == fb;
        OGR_F_Destroy(fa);
        OGR_F_Destroy(fb);
        break;
      }
      ++features;
      if (!same_geometry(OGR_F_GetGeometryRef(fa), OGR_F_GetGeometryRef(fb))) {
        what = "geometry of feature " + std::to_string(features);
        same = false;
      }
      const int fields = OGR_F_GetFieldCount(fa);
      if (fields != OGR_F_GetFieldCount(fb)) {
        what = "field count";
        same = false;
      }
      for (int i = 0; same && i < fields; ++i) {
        if (!same_field(fa, fb, i)) {
          what = "field " + std::to_string(i + 1) + " of feature " + std::to_string(features);
          same = false;
        }
      }
      OGR_F_Destroy(fa);
      OGR_F_Destroy(fb);
      if (!same) break;
    }
  } else {
    what = "open";
  }
  if (same && features != expected) {
    what = std::to_string(features) + " features";
    same = false;
  }
  if (da != nullptr) GDALClose(da);
  if (db != nullptr) GDALClose(db);
  std::fprintf(g_report, "             OGR reads the same %d features from both .mif/.mid: %s%s\n",
               features, same ? "yes" : "NO, ", what.c_str());
  return same;
}

void print_ratio(const char* what, double ours, double theirs, double target) {
  const double ratio = theirs / ours;
  std::fprintf(g_report,
               "  %-10s library %9.1f ms   OGR %9.1f ms   ratio %6.2f   target >= %.1f %s\n", what,
               ours, theirs, ratio, target, ratio >= target ? "met" : "NOT MET");
}

void remove_mif(const fs::path& mif) {
  fs::remove(mif);
  fs::remove(fs::path(mif).replace_extension(".mid"));
}

// One case: both layers written by the library and by OGR, timed, then checked.
template <class Library, class Ogr>
bool run_case(const fs::path& dir, const char* name, const char* letter, const Objects& o,
              Library&& library, Ogr&& ogr) {
  const std::string ours = (dir / (std::string(name) + ".shp")).string();
  const std::string ourShp = (dir / (std::string(name) + "_" + letter)).string();
  const std::string theirs = (dir / (std::string(name) + "_ogr")).string();
  const fs::path ourMif = dir / (std::string(name) + ".mif");
  const fs::path theirMif = dir / (std::string(name) + "_ogr.mif");
  const double shpOurs = best_ms(3, [&] { library(o, ours); });
  const double shpOgr = best_ms(3, [&] {
    for (const char* ext : {".shp", ".shx", ".dbf"}) fs::remove(theirs + ext);
    ogr(o, theirs + ".shp", "ESRI Shapefile", false);
  });
  const double mifOurs = best_ms(3, [&] { library(o, ourMif.string()); });
  const double mifOgr = best_ms(3, [&] {
    remove_mif(theirMif);
    ogr(o, theirMif.string(), "MapInfo File", true);
  });
  print_ratio("shapefile", shpOurs, shpOgr, kShapefileTarget);
  const bool shp = same_shapefiles(ourShp, theirs);
  print_ratio("MIF/MID", mifOurs, mifOgr, kMifTarget);
  const bool mif = same_mif_features(ourMif.string(), theirMif.string(), o.count);
  return shp && mif;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int vertices = argc > 2 ? std::max(2, std::min(std::atoi(argv[2]), kMaxVertices)) : 50;
  const int points = argc > 3 ? std::atoi(argv[3]) : 1000000;
  const fs::path dir =
      fs::temp_directory_path() / ("vq2_gis_write_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  files::echoScreen = false;
  g_report = vq2::bench::report_on_stdout();  // the library's progress lines: /dev/null
  if (g_report == nullptr) return 2;
  GDALAllRegister();
  outputMifCoordSys() = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10000000, 10000000)";

  bool ok = true;
  {
    const Objects o = make_polylines(lines, vertices);
    std::fprintf(g_report, "%d polylines of %d vertices, 3 attributes\n", lines, vertices);
    ok = run_case(dir, "lines", "L", o, write_library_polylines, write_ogr_polylines) && ok;
  }
  {
    const Objects o = make_points(points);
    std::fprintf(g_report, "%d points, an integer and a 20-character text\n", points);
    ok = run_case(dir, "points", "P", o, write_library_points, write_ogr_points) && ok;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
