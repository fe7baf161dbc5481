// The written layers as another GIS reads them: ogrinfo (GDAL) on the .mif/.mid pair and on
// the shapefile sets, with their feature counts, geometry types, extents and attribute values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "files/units.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "messages/config.h"
#include "messages/messages.h"
#include "platform/fields.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/ogrinfo.h"
#include "support/temp_dir.h"
#include "velquin2.h"
#include "write_support.h"

namespace vq2::gis {
namespace {

using namespace test_support;
using test::have_ogrinfo;
using test::ogrinfo;
using test::run_child;
using test::TempDir;

// size bytes of the file from byte at on, for a file too large to read whole.
std::string bytes_at(const std::string& file, int64_t at, std::size_t size) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(at);
  std::string b(size, '\0');
  in.read(b.data(), static_cast<std::streamsize>(size));
  b.resize(static_cast<std::size_t>(in.gcount()));
  return b;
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
  outputMifCoordSys() = "CoordSys Earth Projection 1, 104";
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
  outputMifCoordSys() = "";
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

// Messages given at positions that are not finite sit in the column of messages without a
// position, at finite points that the reader places.
TEST(Interop, MessagesWithoutAFinitePositionSitInTheColumn) {
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    bool mif;
    const char* file;
    const char* points[2];
    const char* extent;
  };
  const Case cases[] = {
      // A MapInfo Text object is read as the lower-left corner of its text box.
      {true,
       "messages.mif",
       {"POINT (12 89)", "POINT (12 79)"},
       "(12.000000, 79.000000) - (62.000000, 91.000000)"},
      {false,
       "messages_P.shp",
       {"POINT (10 90)", "POINT (10 80)"},
       "(10.000000, 80.000000) - (10.000000, 90.000000)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fresh_module();
    std::memset(&DMESSAGES, 0, sizeof DMESSAGES);
    messages::DMESSAGECLEAR();
    DMESSAGES.msgTextHeight = 2.0;
    DMESSAGES.msgBoxWidth = 50.0;
    DMESSAGES.msgLayerID = DMESSAGES.msgCheckLayerID = 1;
    DMESSAGES.msgX0 = 10.0;
    DMESSAGES.msgY0 = 100.0;
    DMESSAGES.msgDY = 10.0;
    output_columns({{"Message", "Char", 254}, {"Wiki", "Char", 100}});
    if (c.mif)
      mif_output(1, dir.file("messages"));
    else
      shp_output(1, dir.file("messages"), "P");
    gisWriteHeader(1);
    const int32_t n = -99;
    for (const auto& [x, y0] : {std::pair{nan, 100.0}, std::pair{10.0, inf}}) {
      messages::set_line(1, "ERROR 0001 - e");
      double y = y0;
      ::DMESSAGEXY(&n, &x, &y);
    }
    close_output(1);
    const std::string all = ogrinfo("-al", dir.file(c.file));
    EXPECT_NE(all.find("Feature Count: 2"), std::string::npos) << all;
    EXPECT_NE(all.find(std::string("Extent: ") + c.extent), std::string::npos) << all;
    for (const char* point : c.points) EXPECT_NE(all.find(point), std::string::npos) << all;
  }
}

TEST(Interop, ShapefileSets) {
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("net");
  shp_output(1, base, "PLR");
  outputPrjText() =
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

// A part list that does not fit the vertex count ends the run before the object is written,
// so the files left behind stay readable. An empty object of one part is an empty shape.
TEST(Interop, RefusedPartListLeavesAReadableShapefile) {
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  const std::string base = dir.file("cut");
  const auto r = run_child([&] {
    files::promptOnExit = false;
    fresh_module();
    shp_output(1, base, "LR");
    output_columns({{"ID", "Integer", 0}});
    gisWriteHeader(1);
    write(object(Kind::Pline, {{0, 0}, {2, 1}}), "1");
    write(object(Kind::Pline, {}), "2");
    write(object(Kind::Region, {}), "3");
    write(object(Kind::PlineMultiple, {{5, 5}, {6, 6}, {7, 5}}, {1, 50}), "4");
    close_output(1);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_NE(r.status, 0);
  const std::string lines = ogrinfo("-al", base + "_L.shp");
  EXPECT_EQ(lines.find("Corrupted"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("ERROR"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Feature Count: 2"), std::string::npos) << lines;
  EXPECT_NE(lines.find("LINESTRING (0 0,2 1)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("LINESTRING EMPTY"), std::string::npos) << lines;
  const std::string regions = ogrinfo("-al", base + "_R.shp");
  EXPECT_EQ(regions.find("ERROR"), std::string::npos) << regions;
  EXPECT_NE(regions.find("POLYGON EMPTY"), std::string::npos) << regions;
}

// A run that ends at an unreadable attribute line leaves a .dbf whose header counts the
// records it holds.
TEST(Interop, DbaseLeftByAFailedRecord) {
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  const std::string base = dir.file("pts");
  const auto r = run_child([&] {
    files::promptOnExit = false;
    fresh_module();
    shp_output(1, base, "P");
    output_columns({{"Name", "Char", 8}, {"ID", "Integer", 0}});
    gisWriteHeader(1);
    write(object(Kind::Point, {{1, 2}}), R"("one",1)");
    write(object(Kind::Point, {{3, 4}}), R"("two,2)");
  });
  EXPECT_NE(r.status, 0);
  // The .dbf alone, read as a table (beside its .shp it would be read as the layer's).
  const std::string table = dir.file("table.dbf");
  std::filesystem::copy_file(base + "_P.dbf", table);
  const std::string all = ogrinfo("-al", table);
  EXPECT_EQ(all.find("ERROR"), std::string::npos) << all;
  EXPECT_NE(all.find("Feature Count: 1"), std::string::npos) << all;
  EXPECT_NE(all.find("Name (String) = one"), std::string::npos) << all;
}

// A number whose integer part is too wide for its numeric field is stored as asterisks, which
// GDAL reads as null; one wider only in its fraction is rounded.
TEST(Interop, NumbersTooWideForTheirFieldReadAsNull) {
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("wide");
  shp_output(1, base, "P");
  attribute_columns();
  gisWriteHeader(1);
  write(object(Kind::Point, {{1, 2}}), R"("fits",1234567.12345,12345678)");
  write(object(Kind::Point, {{3, 4}}), R"("wide",12345678901.123456,123456789)");
  close_output(1);
  const std::string all = ogrinfo("-al", base + "_P.shp");
  EXPECT_EQ(all.find("ERROR"), std::string::npos) << all;
  for (const char* expected :
       {"Name (String) = fits", "Value (Real) = 1234567.12345", "ID (Integer) = 12345678",
        "Name (String) = wide", "Value (Real) = 12345678901.12350", "ID (Integer) = (null)"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

// Numbers wider than their Float (16.5) and Integer (8) fields, in the fraction, in exponent
// form or negative, read back rounded (GDAL prints the field's 5 decimals) and completely;
// those whose integer part does not fit read as null.
TEST(Interop, NumbersTooWideForTheirFieldReadRounded) {
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("rounded");
  shp_output(1, base, "P");
  attribute_columns();
  gisWriteHeader(1);
  write(object(Kind::Point, {{1, 2}}), R"("fraction",33.899999999999999,12345678.9)");
  write(object(Kind::Point, {{3, 4}}), R"("exponent",7.519495394960E+02,1.2345678D6)");
  write(object(Kind::Point, {{5, 6}}), R"("negative",-7.519495394960E+02,-1234567.5)");
  write(object(Kind::Point, {{7, 8}}), R"("huge",12345678901234567,-12345678)");
  close_output(1);
  const std::string all = ogrinfo("-al", base + "_P.shp");
  EXPECT_EQ(all.find("ERROR"), std::string::npos) << all;
  EXPECT_EQ(all.find("Warning"), std::string::npos) << all;
  for (const char* expected : {
           "  Name (String) = fraction\n  Value (Real) = 33.90000\n  ID (Integer) = 12345679\n",
           "  Name (String) = exponent\n  Value (Real) = 751.94954\n  ID (Integer) = 1234568\n",
           "  Name (String) = negative\n  Value (Real) = -751.94954\n  ID (Integer) = -1234568\n",
           "  Name (String) = huge\n  Value (Real) = (null)\n  ID (Integer) = (null)\n",
       })
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

// Vertices that are not finite are written as given and leave the extent to the others.
TEST(Interop, ExtentOfFiniteVertices) {
  if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo is not installed";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("odd");
  shp_output(1, base, "L");
  attribute_columns();
  gisWriteHeader(1);
  write(object(Kind::Pline, {{0, 0}, {inf, 5}, {2, nan}, {3, 3}}), R"("a",1,1)");
  write(object(Kind::Pline, {{1, 1}, {2, -1}}), R"("b",2,2)");
  close_output(1);
  const std::string summary = ogrinfo("-al -so", base + "_L.shp");
  EXPECT_NE(summary.find("Extent: (0.000000, -1.000000) - (3.000000, 3.000000)"), std::string::npos)
      << summary;
}

// A second header call on a shapefile layer that holds records is refused before anything is
// written; the exit routine then finishes the layer as it stood, and it reads whole.
TEST(Interop, RefusedSecondShapefileHeaderLeavesTheFilesWhole) {
  TempDir dir;
  const std::string base = dir.file("twice");
  messages::supportAddress() = "help@example.org";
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

// NUL bytes in an attribute line (a host's text buffer, a value read from a NUL-padded table)
// are written as blanks, to a .mid and to a .dbf alike, so that readers take every record.
TEST(Interop, NulBytesInAttributeLinesAreWrittenAsBlanks) {
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("nul");
  mif_output(1, base);
  shp_output(2, base, "P");
  output_columns({{"Name", "Char", 10}, {"ID", "Integer", 0}});
  gisWriteHeader(1);
  gisWriteHeader(2);
  std::string inner = "\"pu#mp\",1";
  inner[3] = '\0';
  std::string host = "\"pipe\",2";  // the rest of the buffer NULs
  host.resize(kDataLine, '\0');
  std::string large = "\"pond\",3";
  large.resize(kDataLineLarge, '\0');
  for (int32_t id : {1, 2}) {
    gisO_& o = object(Kind::Point, {{1, 1}});
    for (const std::string* line : {&inner, &host}) {
      gisWriteObject(id, o);
      assign_text(gisDataLine, *line);
      gisWriteRecord(id, o);
    }
    gisWriteObject(id, o);
    assign_text(gisDataLineLarge, large);
    gisWriteRecordLarge(id, o);
  }
  close_output(1);
  close_output(2);
  EXPECT_EQ(TempDir::read(base + ".mid"), "\"pu mp\",1\n\"pipe\",2\n\"pond\",3\n");
  const std::string dbf = TempDir::read(base + "_P.dbf");
  EXPECT_EQ(dbf.substr(97), " pu mp            1 pipe             2 pond             3\x1a");
  if (!have_ogrinfo()) return;
  for (const std::string& file : {base + ".mif", base + "_P.shp"}) {
    const std::string all = ogrinfo("-al", file);
    EXPECT_NE(all.find("Feature Count: 3"), std::string::npos) << all;
    for (const char* expected : {"Name (String) = pu mp\n", "ID (Integer) = 1\n",
                                 "Name (String) = pipe\n", "Name (String) = pond\n"})
      EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
  }
}

// The text of a Text object is the attribute line, written as the record is: NULs as blanks,
// trailing ones trimmed.
TEST(Interop, NulBytesInTheTextOfATextObjectAreWrittenAsBlanks) {
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("label");
  mif_output(1, base);
  output_columns({{"Name", "Char", 10}});
  gisWriteHeader(1);
  std::string host = "\"la#bel\"";  // an inner NUL, and the rest of the buffer NULs
  host[3] = '\0';
  host.resize(kDataLine, '\0');
  gisO_& o = object(Kind::Text, {{1, 2}, {3, 4}, {5, 6}});
  assign_text(gisDataLine, host);
  gisWriteObject(1, o);
  gisWriteRecord(1, o);
  close_output(1);
  std::string box = "    ";
  for (const double corner : {3, 4, 5, 6}) box += platform::format_f(corner, 16, 3);
  const std::string mif = TempDir::read(base + ".mif");
  EXPECT_EQ(mif.substr(mif.find("Data\n")), "Data\n\nText\n\"la bel\"\n" + box + "\n");
  EXPECT_EQ(TempDir::read(base + ".mid"), "\"la bel\"\n");
  if (!have_ogrinfo()) return;
  const std::string all = ogrinfo("-al", base + ".mif");
  for (const char* expected : {"Feature Count: 1", "Name (String) = la bel\n"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

// The .shp and .shx state their lengths and the record offsets as signed 32-bit counts of
// 16-bit words, so a .shp ends at 2^31 - 1 words at most. A point record that ends it at
// 4294967280 bytes is written; the next point would pass the limit and is refused before
// anything of it is written, and the exit routine finishes the files with the records before
// it. The third record is moved near the limit in a sparse .shp, so little reaches the disk.
TEST(Interop, ShapefileRecordPastTheLengthLimitIsRefused) {
  TempDir dir;
  const std::string base = dir.file("vast");
  constexpr int64_t kThirdAt = 4294967252;  // the third record ends the .shp at 4294967280
  const auto r = run_child([&] {
    files::promptOnExit = false;
    fresh_module();
    shp_output(1, base, "P");
    output_columns({{"Name", "Char", 8}, {"ID", "Integer", 0}});
    gisWriteHeader(1);
    write(object(Kind::Point, {{1, 2}}), R"("one",1)");
    write(object(Kind::Point, {{3, 4}}), R"("two",2)");
    ShpState& shp = layers[0].shp[0];
    platform::seek_unit(shp.shpUnitLE, kThirdAt);
    shp.shpNextOffset = shp.shpFileLength = static_cast<int32_t>(kThirdAt / 2);
    write(object(Kind::Point, {{5, 6}}), R"("three",3)");
    write(object(Kind::Point, {{7, 8}}), R"("four",4)");
    close_output(1);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_NE(r.status, 0);
  const std::string shpFile = base + "_P.shp";
  EXPECT_EQ(r.out, "\nERROR 0439 - Writing .shp file object coordinates.\n               " +
                       shpFile +
                       " would pass the 4 GiB limit of the shapefile format with this record.\n"
                       "\nClosing any unclosed GIS layers...\n\nClosing GIS Layer 1 [" +
                       base + ".shp]...\n\n\nPROCESS EXITING WITHOUT PROMPT\n\n");
  ASSERT_EQ(std::filesystem::file_size(shpFile), 4294967280u);
  const std::string header = bytes_at(shpFile, 0, 100);
  EXPECT_EQ(be32(header, 24), 2147483640);
  const double box[] = {1, 2, 5, 6};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(le64(header, 36 + 8 * i), box[i]);
  EXPECT_EQ(be32(bytes_at(shpFile, kThirdAt, 4), 0), 3);
  const std::string shx = TempDir::read(base + "_P.shx");
  ASSERT_EQ(shx.size(), 124u);
  EXPECT_EQ(be32(shx, 24), 62);
  const int32_t offsets[] = {50, 64, 2147483626};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(be32(shx, 100 + 8 * i), offsets[i]);
    EXPECT_EQ(be32(shx, 104 + 8 * i), 10);
  }
  EXPECT_EQ(le32(TempDir::read(base + "_P.dbf"), 4), 3);
  if (!have_ogrinfo()) return;
  const std::string all = ogrinfo("-al", shpFile);
  EXPECT_EQ(all.find("ERROR"), std::string::npos) << all;
  EXPECT_EQ(all.find("four"), std::string::npos) << all;
  for (const char* expected :
       {"Feature Count: 3", "Extent: (1.000000, 2.000000) - (5.000000, 6.000000)",
        "Name (String) = one", "ID (Integer) = 1", "POINT (1 2)", "Name (String) = two",
        "ID (Integer) = 2", "POINT (3 4)", "Name (String) = three", "ID (Integer) = 3",
        "POINT (5 6)"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

// A "none" object goes to every sub-file of the layer. When a later sub-file cannot take its
// Null record, no sub-file takes it: each keeps as many shapes as rows.
TEST(Interop, NoneObjectPastTheLengthLimitOfOneSubFileIsRefusedByAll) {
  TempDir dir;
  const std::string base = dir.file("vast");
  constexpr int64_t kFullAt = 4294967284;  // a Null record from here passes 2^31 - 1 words
  const auto r = run_child([&] {
    files::promptOnExit = false;
    fresh_module();
    shp_output(1, base, "PR");
    output_columns({{"Name", "Char", 8}});
    gisWriteHeader(1);
    write(object(Kind::Point, {{1, 2}}), R"("one")");
    write(object(Kind::Region, {{0, 0}, {0, 1}, {1, 1}, {0, 0}}), R"("two")");
    ShpState& shp = layers[0].shp[2];
    platform::seek_unit(shp.shpUnitLE, kFullAt);
    shp.shpNextOffset = shp.shpFileLength = static_cast<int32_t>(kFullAt / 2);
    write(object(Kind::None, {}), R"("none")");
    close_output(1);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "\nERROR 0439 - Writing .shp file object coordinates.\n               " +
                       base + "_R.shp" +
                       " would pass the 4 GiB limit of the shapefile format with this record.\n"
                       "\nClosing any unclosed GIS layers...\n\nClosing GIS Layer 1 [" +
                       base + ".shp]...\n\n\nPROCESS EXITING WITHOUT PROMPT\n\n");
  const std::string pointShp = TempDir::read(base + "_P.shp");
  ASSERT_EQ(pointShp.size(), 128u);
  EXPECT_EQ(be32(pointShp, 24), 64);
  const std::string pointShx = TempDir::read(base + "_P.shx");
  ASSERT_EQ(pointShx.size(), 108u);
  EXPECT_EQ(be32(pointShx, 24), 54);
  EXPECT_EQ(le32(TempDir::read(base + "_P.dbf"), 4), 1);
  EXPECT_EQ(TempDir::read(base + "_R.shx").size(), 108u);
  EXPECT_EQ(le32(TempDir::read(base + "_R.dbf"), 4), 1);
  if (!have_ogrinfo()) return;
  const std::string points = ogrinfo("-al", base + "_P.shp");
  EXPECT_EQ(points.find("ERROR"), std::string::npos) << points;
  for (const char* expected : {"Feature Count: 1", "Name (String) = one", "POINT (1 2)"})
    EXPECT_NE(points.find(expected), std::string::npos) << expected << "\n" << points;
}

}  // namespace
}  // namespace vq2::gis
