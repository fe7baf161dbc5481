// The written layers as another GIS reads them: ogrinfo (GDAL) on the .mif/.mid pair and on
// the shapefile sets, with their feature counts, geometry types, extents and attribute values.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/units.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "messages/config.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "write_support.h"

namespace vq2::gis {
namespace {

using namespace test_support;
using test::TempDir;

bool have_ogrinfo() { return std::system("command -v ogrinfo > /dev/null 2>&1") == 0; }

std::string ogrinfo(const std::string& options, const std::string& file) {
  std::string out;
  FILE* p = popen(("ogrinfo -ro " + options + " '" + file + "' 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

void write(gisO_& o, std::string_view line) {
  data_line(line);
  gisWriteObject(1, o);
  gisWriteRecord(1, o);
}

void attribute_columns() {
  output_columns({{"Name", "Char", 20}, {"Value", "Float", 0}, {"ID", "Integer", 0}});
}

TEST(Interop, MapInfoInterchangeLayer) {
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("mixed");
  mif_output(1, base);
  outputMifCoordSys = "CoordSys Earth Projection 1, 104";
  attribute_columns();
  gisWriteHeader(1);
  write(object(Kind::Point, {{1.5, 2.5}}), R"("pump ""A""",1.25,1)");
  write(object(Kind::Pline, {{0, 0}, {2, 1}, {4, 0}}), R"("pipe, main",2.5,2)");
  write(object(Kind::Region,
               {{0, 0}, {0, 5}, {5, 5}, {5, 0}, {0, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 1}}, {1, 6}),
        R"("pond",-3,3)");
  write(object(Kind::PlineMultiple, {{10, 10}, {11, 11}, {12, 10}, {13, 9}}, {1, 3}),
        R"("two parts",0.125,4)");
  write(object(Kind::None, {}), R"("nothing",0,5)");
  close_output(1);

  const std::string summary = ogrinfo("-al -so", base + ".mif");
  EXPECT_NE(summary.find("Feature Count: 5"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Extent: (0.000000, 0.000000) - (13.000000, 11.000000)"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("Name: String (20.0)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("WGS"), std::string::npos) << summary;

  const std::string all = ogrinfo("-al", base + ".mif");
  for (const char* expected :
       {"Name (String) = pump \"A\"", "Value (Real) = 1.25", "ID (Integer) = 1", "POINT (1.5 2.5)",
        "Name (String) = pipe, main", "LINESTRING (0 0,2 1,4 0)",
        "POLYGON ((0 0,0 5,5 5,5 0,0 0),(1 1,2 1,2 2,1 1))", "Value (Real) = -3",
        "MULTILINESTRING ((10 10,11 11),(12 10,13 9))", "Name (String) = nothing"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

TEST(Interop, MapInfoLayerWithoutCoordSysLine) {
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("plain");
  mif_output(1, base);
  outputMifCoordSys = "";
  output_columns({{"Label", "Char", 10}});
  gisWriteHeader(1);
  write(object(Kind::MultiPoint, {{1, 1}, {2, 3}}), R"("mp")");
  write(object(Kind::Line, {{5, 5}, {6, 7}}), R"("ln")");
  close_output(1);
  const std::string all = ogrinfo("-al", base + ".mif");
  EXPECT_NE(all.find("Feature Count: 2"), std::string::npos) << all;
  EXPECT_NE(all.find("MULTIPOINT ((1 1),(2 3))"), std::string::npos) << all;
  EXPECT_NE(all.find("LINESTRING (5 5,6 7)"), std::string::npos) << all;
  EXPECT_NE(all.find("Label (String) = ln"), std::string::npos) << all;
}

TEST(Interop, ShapefileSets) {
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("net");
  shp_output(1, base, "PLR");
  outputPrjText =
      R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],)"
      R"(PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])";
  attribute_columns();
  gisWriteHeader(1);
  write(object(Kind::Point, {{1.5, 2.5}}), R"("pump ""A""",1.25,1)");
  write(object(Kind::Point, {{3, -4}}), R"("valve",2,2)");
  write(object(Kind::PlineMultiple, {{0, 0}, {1, 1}, {2, 0}, {3, 3}, {4, 4}}, {1, 4}),
        R"("pipe, main",12.5,3)");
  // Outer ring clockwise, hole anticlockwise, as the format asks.
  write(object(Kind::Region,
               {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}},
               {1, 6}),
        R"("pond",-0.5,4)");
  write(object(Kind::None, {}), R"("nothing",0,5)");
  close_output(1);

  struct Case {
    const char* suffix;
    const char* geometry;
    int count;
    const char* extent;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"_P",
       "Point",
       3,
       "(1.500000, -4.000000) - (3.000000, 2.500000)",
       {"Name (String) = pump \"A\"", "Value (Real) = 1.25", "POINT (1.5 2.5)", "POINT (3 -4)",
        "Name (String) = nothing"}},
      {"_L",
       "Line String",
       2,
       "(0.000000, 0.000000) - (4.000000, 4.000000)",
       {"Name (String) = pipe, main", "Value (Real) = 12.5", "ID (Integer) = 3",
        "MULTILINESTRING ((0 0,1 1,2 0),(3 3,4 4))"}},
      {"_R",
       "Polygon",
       2,
       "(0.000000, 0.000000) - (10.000000, 10.000000)",
       {"Name (String) = pond", "Value (Real) = -0.5",
        "POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))"}},
  };
  for (const Case& c : cases) {
    const std::string file = base + c.suffix + ".shp";
    const std::string summary = ogrinfo("-al -so", file);
    EXPECT_NE(summary.find(std::string("Geometry: ") + c.geometry), std::string::npos) << summary;
    EXPECT_NE(summary.find("Feature Count: " + std::to_string(c.count)), std::string::npos)
        << summary;
    EXPECT_NE(summary.find(std::string("Extent: ") + c.extent), std::string::npos) << summary;
    EXPECT_NE(summary.find("WGS"), std::string::npos) << summary;
    EXPECT_NE(summary.find("ID: Integer (8.0)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Value: Real (16.5)"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("ERROR"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("Warning"), std::string::npos) << summary;
    const std::string all = ogrinfo("-al", file);
    for (const std::string& v : c.values)
      EXPECT_NE(all.find(v), std::string::npos) << v << "\n" << all;
  }
}

// A second header call on a shapefile layer that holds records is refused before anything is
// written; the exit routine then finishes the layer as it stood, and it reads whole.
TEST(Interop, RefusedSecondShapefileHeaderLeavesTheFilesWhole) {
  TempDir dir;
  const std::string base = dir.file("twice");
  messages::supportAddress = "help@example.org";
  const auto r = test::run_child([&] {
    files::promptOnExit = false;
    fresh_module();
    shp_output(1, base, "P");
    output_columns({{"ID", "Integer", 0}});
    gisWriteHeader(1);
    write(object(Kind::Point, {{1, 2}}), "1");
    write(object(Kind::Point, {{3, 4}}), "2");
    gisWriteHeader(1);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(
      r.out.rfind("\nShould not be here [shpnotopen] - please contact help@example.org.\n", 0), 0u)
      << r.out;
  const std::string shp = TempDir::read(base + "_P.shp");
  const std::string shx = TempDir::read(base + "_P.shx");
  ASSERT_EQ(shp.size(), 156u);
  ASSERT_EQ(shx.size(), 116u);
  EXPECT_EQ(be32(shp, 24), 78);
  EXPECT_EQ(be32(shx, 24), 58);
  for (const std::string* file : {&shp, &shx}) {
    EXPECT_EQ(le64(*file, 36), 1.0);
    EXPECT_EQ(le64(*file, 44), 2.0);
    EXPECT_EQ(le64(*file, 52), 3.0);
    EXPECT_EQ(le64(*file, 60), 4.0);
  }
  EXPECT_EQ(le32(TempDir::read(base + "_P.dbf"), 4), 2);
  if (!have_ogrinfo()) return;
  const std::string summary = ogrinfo("-al -so", base + "_P.shp");
  EXPECT_NE(summary.find("Feature Count: 2"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("ERROR"), std::string::npos) << summary;
}

}  // namespace
}  // namespace vq2::gis
