/*
 * Drives the input reader over MIF and shapefile layers. gisObjectType reads the next object's
 * header into a gisO_, setting its type, section count ns and ring count nr. gisReadObject is then
 * called once per section to return vertices and, when all vertices are asked for, a reference
 * point, angle and length. The helper trace turns that sequence into one text line per object, so
 * each test compares a whole layer at once. Inputs that must end the run go through run_child and
 * expect_message.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gis/gis.h"
#include "gis/readers.h"
#include "gis_files.h"
#include "platform/unit_service.h"
#include "support/child.h"

namespace vq2::gis {
namespace {

using test::run_child;
using namespace test_files;

// Smallest MIF header with one column; the objects start after its Data line.
const std::string kHeader = "Version 300\nColumns 1\n  ID Integer\nData\n\n";

// %g prints numbers in shortest form, so values such as 2.82843 or 0.5 compare as written.
std::string fmt(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Reads every object of the open layer and describes it: type, counts, and per section the
// vertices, the part list and the reference outputs.
gisO_ g_object;

// x, y, n and the reference outputs start at -1 or -7 so that values the reader leaves untouched
// show in the trace, as n=-7 does for TEXT and NONE. The vectors have at least two entries so that
// x[0] can always be printed. With all=false only the first vertex is printed.
std::string trace(int32_t id, int32_t capacity = 100, bool all = true) {
  gisO_& o = g_object;
  std::vector<double> x(static_cast<std::size_t>(std::max(capacity, 2)), -1.0);
  std::vector<double> y(x.size(), -1.0);
  std::string t;
  // layerEOF is checked first so that no read is tried once the layer has ended.
  while (!layers[id - 1].layerEOF && gisObjectType(id, o)) {
    t += std::string(trimmed(text_view(o.typeName))) + " ns=" + std::to_string(o.ns) +
         " nr=" + std::to_string(o.nr) + ":";
    for (int32_t s = 0; s < o.ns; ++s) {
      int32_t n = -7;
      double rx = -1, ry = -1, a = -1, l = -1;
      // Each call returns the next section of the current object, in order.
      gisReadObject(id, o, x, y, capacity, n, rx, ry, a, l, all);
      t += " [" + std::to_string(n);
      for (int32_t i = 0; all && i < n; ++i) t += " " + fmt(x[i]) + "," + fmt(y[i]);
      // ir holds one entry per ring, nr entries in all.
      if (o.isRegion && all)
        for (int32_t k = 0; k < o.nr; ++k) t += " ir" + std::to_string(o.ir[k]);
      if (!all) t += " first " + fmt(x[0]) + "," + fmt(y[0]);
      t += " ref " + fmt(rx) + "," + fmt(ry) + " a " + fmt(a) + " l " + fmt(l) + "]";
    }
    t += "\n";
  }
  return t;
}

class Objects : public GisTest {
 protected:
  // The .mid is empty because these tests read objects only, not records.
  int32_t open_mif(const std::string& objects, const std::string& base = "o") {
    write(base + ".mif", kHeader + objects);
    write(base + ".mid", "");
    const int32_t id = gisOpenLayer(path(base + ".mif"), "", "I ", false);
    gisReadHeader(id);
    return id;
  }
  // The end of the run after reading the objects.
  test::ChildResult fatal_mif(const std::string& objects, int32_t capacity = 100) {
    // objects is copied into the lambda; base "f" keeps the failing files apart from open_mif's
    // default ones.
    return run_child([&, objects] { trace(open_mif(objects, "f"), capacity); });
  }
  // A .shx left from an earlier call is removed so that the non-indexed case reads the .shp
  // records in sequence; the table has one numeric field and no records.
  int32_t open_shp(const std::vector<Shape>& shapes, bool indexed, int32_t headerType = 5) {
    const auto [shp, shx] = shapefile(shapes, headerType);
    write("s.shp", shp);
    std::filesystem::remove(path("s.shx"));
    if (indexed) write("s.shx", shx);
    write("s.dbf", dbf({{"ID", 'N', 4}}, {}, 0));
    const int32_t id = gisOpenLayer(path("s.shp"), "", "I ", false);
    gisReadHeader(id);
    return id;
  }
};

TEST_F(Objects, MifKeywordSearch) {
  // Keywords are matched from the start of a line by prefix, ignoring case and leading blanks.
  // "Points" becomes POINT with rest "s 7 8", "Rectangle" becomes RECT, and "Pline  Multiple" with
  // two spaces is a plain PLINE. Pen lines are skipped.
  const int32_t id = open_mif(
      "Pen (1,2,0)\n \t pLINE 5\nPline Multiple 3\nPline  Multiple 3\nPoints 7 8\n"
      "Rectangle 0 0 4 2\nMultipoint 2\nroundrect\nCenter 1 2\nnone\n");
  struct Expected {
    const char* type;
    const char* rest;
  };
  const Expected expected[] = {
      {"PLINE", " 5"},           {"PLINE MULTIPLE", " 3"},
      {"PLINE", "  Multiple 3"}, {"POINT", "s 7 8"},
      {"RECT", "angle 0 0 4 2"}, {"MULTIPOINT", " 2"},
      {"ROUNDRECT", ""},         {"NONE", ""},
  };
  for (const Expected& e : expected) {
    ASSERT_TRUE(gisObjectType(id, g_object)) << e.type;
    EXPECT_EQ(trimmed(text_view(g_object.typeName)), e.type);
    EXPECT_EQ(trimmed(text_view(layers[0].header.mifLineRest)), e.rest);
  }
  EXPECT_FALSE(g_object.hasCenter);  // cleared again by the keyword line after the CENTER line
  // After NONE no object remains.
  EXPECT_FALSE(gisObjectType(id, g_object));
  EXPECT_TRUE(layers[0].layerEOF);
}

TEST_F(Objects, MifObjects) {
  // For a line, l is the length along the path, ref is the point at half that length, and a is the
  // direction in degrees of the segment holding it: 1,2 to 3,4 gives l 2.82843, ref 2,3 and a 45.
  // A coordinate pair may be split across lines, and extra values such as the 9 after 5 5 are not
  // read.
  const int32_t id = open_mif(
      "Pen (1,2,0)\n"
      " \t Pline 2\n1 2\n3 4\n"
      "pline multiple 2\n  1\n0 0\n 2\n0\n 0\n5 5 9\n"
      "Point 7 8\n"
      "Rect 0 0 4 2\n"
      "Multipoint 2\n1 1\n2 2\n"
      "Line 0 0 3 4 9 9\n"
      "Text\n\"label\"\n 1 1 2 2\n"
      "Ellipse 0 0 1 1\n"
      "Arc 0 0 1 1\n 0 90\n"
      "NONE\n");
  EXPECT_EQ(trace(id),
            "PLINE ns=1 nr=1: [2 1,2 3,4 ref 2,3 a 45 l 2.82843]\n"
            "PLINE MULTIPLE ns=2 nr=1: [1 0,0 ref 0,0 a 0 l 0] [2 0,0 5,5 ref 2.5,2.5 a 45 l "
            "7.07107]\n"
            "POINT ns=1 nr=1: [1 7,8 ref 7,8 a 0 l 0]\n"
            "RECT ns=1 nr=1: [2 0,0 4,2 ref 2,1 a 26.5651 l 4.47214]\n"
            "MULTIPOINT ns=2 nr=1: [1 1,1 ref 1,1 a 0 l 0] [1 2,2 ref 2,2 a 0 l 0]\n"
            "LINE ns=1 nr=1: [2 0,0 3,4 ref 1.5,2 a 53.1301 l 5]\n"
            "TEXT ns=1 nr=1: [-7 ref -1,-1 a 0 l 0]\n"
            "ELLIPSE ns=1 nr=1: [0 ref -1,-1 a 0 l 0]\n"
            "ARC ns=1 nr=1: [0 ref -1,-1 a 0 l 0]\n"
            "NONE ns=1 nr=1: [-7 ref -1,-1 a 0 l 0]\n");
  EXPECT_TRUE(layers[id - 1].layerEOF);
}

TEST_F(Objects, MifLineRestAndCenter) {
  gisO_& o = g_object;
  const int32_t id = open_mif("Pline  Multiple 3\nCenter 5 6\n");
  // mifLineRest keeps what follows the matched keyword, and mifLine keeps the whole line.
  ASSERT_TRUE(gisObjectType(id, o));
  EXPECT_TRUE(o.isPline);
  EXPECT_EQ(trimmed(text_view(layers[0].header.mifLineRest)), "  Multiple 3");
  EXPECT_EQ(trimmed(text_view(layers[0].header.mifLine)), "Pline  Multiple 3");
  // The Center line gives no object: the call returns false with typeName CENTER and hasCenter
  // set, and the layer has ended.
  EXPECT_FALSE(gisObjectType(id, o));
  EXPECT_TRUE(o.hasCenter);
  EXPECT_EQ(trimmed(text_view(o.typeName)), "CENTER");
  EXPECT_TRUE(layers[0].layerEOF);
}

TEST_F(Objects, MifCoordinateForms) {
  // 7D1 reads as 70 and 1e-400 as 0, a comma may separate values, a value may follow a blank line,
  // and trailing text such as extra or x is not read. The segment lengths sum to 1202.48, and half
  // of that falls on the last segment, 0,100 to -0.25,1000, hence a just over 90.
  const int32_t id = open_mif(
      "Pline 7\n1.5 -2\n+3 4e1\n5,6\n7D1 8\n  9.  .5  extra\n1e-400 1E+2\n-0.25\n\n 1e3 x\n");
  EXPECT_EQ(
      trace(id),
      "PLINE ns=1 nr=1: [7 1.5,-2 3,40 5,6 70,8 9,0.5 0,100 -0.25,1000 ref -0.0829886,398.759 a "
      "90.0159 l 1202.48]\n");
}

// Values on the keyword line itself, in every form the free-form read takes; what follows
// the values needed is not read.
TEST_F(Objects, MifKeywordLineValues) {
  const int32_t id = open_mif(
      "Point 1.5 -2\nPoint +3,4e1\nPoint 7D1 8 extra\nPoint   .5 5.   \n"
      "Line 1 2 3 4\nLine 0.5, .5 ,1e-400 2e0 x\nPoint\n5 6\n");
  EXPECT_EQ(trace(id),
            "POINT ns=1 nr=1: [1 1.5,-2 ref 1.5,-2 a 0 l 0]\n"
            "POINT ns=1 nr=1: [1 3,40 ref 3,40 a 0 l 0]\n"
            "POINT ns=1 nr=1: [1 70,8 ref 70,8 a 0 l 0]\n"
            "POINT ns=1 nr=1: [1 0.5,5 ref 0.5,5 a 0 l 0]\n"
            "LINE ns=1 nr=1: [2 1,2 3,4 ref 2,3 a 45 l 2.82843]\n"
            "LINE ns=1 nr=1: [2 0.5,0.5 0,2 ref 0.25,1.25 a 108.435 l 1.58114]\n"
            "POINT ns=1 nr=1: [1 5,6 ref 5,6 a 0 l 0]\n");
  // A keyword line with too few values and nothing after it ends as end of file. A non-number
  // where a value is needed, or a value too large for a double such as 1e999, is a corrupt-file
  // error, unlike 1e-400, which reads as 0.
  expect_message(fatal_mif("Point 1\n"), "ERROR 0309 - Unexpected end of .mif file encountered.");
  expect_message(fatal_mif("Point 1 x\n"),
                 "ERROR 0308 - Reading .mif file.  Check file format is not corrupted.");
  expect_message(fatal_mif("Line 1 2 3 1e999\n"),
                 "ERROR 0308 - Reading .mif file.  Check file format is not corrupted.");
}

TEST_F(Objects, MifRegions) {
  // Each ring is returned followed by a copy of its second vertex, and ir gives the position of
  // that copy, counted from 0. A 4-point ring gives 5 entries and ir4; rings of 5 and 4 points
  // give 11 entries with ir5 and ir10. The one-ring region's reference is the triangle's centroid,
  // 4/3,1, while a Center line sets 7,8 instead.
  const int32_t id = open_mif(
      "Region 1\n 4\n0 0\n4 0\n0 3\n0 0\n    Pen (1,2,0)\n"
      "Region 2\n 5\n0 0\n10 0\n10 10\n0 10\n0 0\n 4\n1 1\n2 1\n1 2\n1 1\n  Center 7 8\n"
      "Point 1 1\n");
  EXPECT_EQ(trace(id),
            "REGION ns=1 nr=1: [5 0,0 4,0 0,3 0,0 4,0 ir4 ref 1.33333,1 a 0 l 0]\n"
            "REGION ns=1 nr=2: [11 0,0 10,0 10,10 0,10 0,0 10,0 1,1 2,1 1,2 1,1 2,1 ir5 ir10 ref "
            "7,8 a 0 l 0]\n"
            "POINT ns=1 nr=1: [1 1,1 ref 1,1 a 0 l 0]\n");
}

TEST_F(Objects, MifReadWithoutAllVertices) {
  // With all=false, n still counts the ring copies, 4+1+3+1=9 for the region, but no reference
  // point is computed.
  const int32_t id = open_mif(
      "Pline 3\n1 2\n3 4\n5 6\nRegion 2\n 4\n7 8\n1 1\n1 2\n7 8\n 3\n0 0\n1 1\n2 2\nPoint 9 9\n");
  EXPECT_EQ(trace(id, 100, false),
            "PLINE ns=1 nr=1: [3 first 1,2 ref -1,-1 a 0 l 0]\n"
            "REGION ns=1 nr=2: [9 first 7,8 ref -1,-1 a 0 l 0]\n"
            "POINT ns=1 nr=1: [1 first 9,9 ref -1,-1 a 0 l 0]\n");
}

TEST_F(Objects, MifRegionLimits) {
  // 10000 one-point rings are accepted; asking for one more ring ends the run and quotes the
  // keyword line.
  std::string big = "Region 10000\n";
  for (int i = 0; i < 10000; ++i) big += " 1\n0 0\n";
  const int32_t id = open_mif(big);
  ASSERT_TRUE(gisObjectType(id, g_object));
  EXPECT_EQ(g_object.nr, 10000);
  expect_message(fatal_mif("Region 10001\n"),
                 "ERROR 0304 - Exceeded maximum number of polygons in region below of 10000\n"
                 "Region 10001");
}

TEST_F(Objects, MifObjectFailures) {
  struct Case {
    const char* objects;
    const char* message;
  };
  // With capacity 100, a line needs one entry per point and a region one per ring point plus one
  // per ring. So Pline 101 requests 101 and a 120-point ring requests 121. A region with fewer
  // than 5 entries, such as a 3-point ring or no rings, is refused.
  const Case cases[] = {
      {"Collection 2\n",
       "ERROR 0303 - MIF \"Collection\" objects not supported.  Delete or "
       "disaggregate object."},
      {"Pline\n1 2\n", "ERROR 0309 - Unexpected end of .mif file encountered."},
      {"Line 1 2 3\n", "ERROR 0309 - Unexpected end of .mif file encountered."},
      {"Pline 3\n1 2\n3 4\n", "ERROR 0309 - Unexpected end of .mif file encountered."},
      {"Pline 2\n1 2\n3 x\n",
       "ERROR 0308 - Reading .mif file.  Check file format is not corrupted."},
      {"Pline -2\n", "ERROR 0308 - Reading .mif file.  Check file format is not corrupted."},
      {"Region 1\n 3\n0 0\n1 0\n0 0\n",
       "ERROR 0318 - Less than 5 points for Region object in mif file."},
      {"Region 0\n", "ERROR 0318 - Less than 5 points for Region object in mif file."},
      {"Region 2\n 0\n 4\n0 0\n1 0\n0 1\n0 0\n",
       "ERROR 0308 - Reading .mif file.  Check file format is not corrupted."},
      {"Multipoint x\n", "ERROR 0321 - Reading .mif file object type."},
      {"Pline 101\n",
       "ERROR 0310 - Exceeded number of allowable nodes in a single polyline or "
       "region.\n             Requested     101        Limit     100"},
      {"Region 2\n 120\n",
       "ERROR 0310 - Exceeded number of allowable nodes in a single polyline "
       "or region.\n             Requested     121        Limit     100"},
  };
  for (const Case& c : cases) expect_message(fatal_mif(c.objects), c.message);
  // A two-ring region needing 101 entries fails after the first ring that crosses the limit.
  std::string region = "Region 2\n 49\n";
  for (int i = 0; i < 49; ++i) region += "0 0\n";
  region += " 50\n";
  expect_message(fatal_mif(region),
                 "ERROR 0310 - Exceeded number of allowable nodes in a single polyline or "
                 "region.\n             Requested     101        Limit     100");
}

TEST_F(Objects, IgnoredObjectReports) {
  // Of TEXT, RECT and POINT: level 0 reports nothing, level 1 reports RECT only, and level 2
  // reports TEXT as well. Without a log unit nothing is printed, even at level 1.
  const std::string objects = "Text\n\"t\"\n 0 0 1 1\nRect 0 0 1 1\nPoint 1 1\n";
  struct Case {
    int32_t level;
    bool isError;
    int32_t log;
    const char* out;
  };
  const Case cases[] = {
      {0, false, 31, ""},
      {1, false, 0, ""},
      {1, false, 31, "\nWARNING 0323 - Ignored object RECT in GIS layer.\n"},
      {2, false, 31,
       "\nWARNING 0323 - Ignored object TEXT in GIS layer.\n\nWARNING 0323 - Ignored object RECT "
       "in GIS layer.\n"},
  };
  for (const Case& c : cases) {
    const auto child = run_child([&] {
      if (c.log > 0) {
        platform::OpenOptions o;
        o.status = platform::FileStatus::Replace;
        platform::open_unit(c.log, path("gis.log"), o);
      }
      gisInitialise(c.log, "", "", "");
      const int32_t id = open_mif(objects);
      ignoredObjectLevel = c.level;
      ignoredObjectIsError = c.isError;
      // The marker is flushed before the reads, so only output from trace follows it in child.out.
      std::printf("<\n");
      std::fflush(stdout);
      trace(id);
    });
    EXPECT_EQ(child.out.substr(child.out.find("<\n") + 2), c.out) << c.level;
  }
  const auto child = run_child([&] {
    const int32_t id = open_mif(objects);
    ignoredObjectLevel = 1;
    // With ignoredObjectIsError set, the first reported object, RECT at level 1, ends the run.
    ignoredObjectIsError = true;
    trace(id);
  });
  expect_message(child, "ERROR 0323 - Ignored object RECT in GIS layer.");
}

TEST_F(Objects, ObjectCountAndEndFlag) {
  // layerObjectCount comes to 4 for a three-section line and a point. gisGotoBeginningOfData then
  // clears the end flag, and the first object is read again.
  const int32_t id = open_mif("Pline Multiple 3\n 1\n0 0\n 1\n0 0\n 1\n0 0\nPoint 1 1\n");
  trace(id);
  EXPECT_EQ(layers[id - 1].layerObjectCount, 4);
  gisGotoBeginningOfData(id);
  EXPECT_FALSE(layers[id - 1].layerEOF);
  ASSERT_TRUE(gisObjectType(id, g_object));
  EXPECT_TRUE(g_object.isPlineMultiple);
}

TEST_F(Objects, ShapefileRecordsIndexedAndSequential) {
  // Shape type codes 1, 0, 3, 5 and 8 are point, null, polyline, polygon and multipoint, and the
  // part lists give start offsets into the points.
  const std::vector<Shape> shapes = {
      Shape{1, {}, {{10, 20}}},
      Shape{0, {}, {}},
      Shape{3, {0, 2, 3}, {{0, 0}, {10, 0}, {5, 5}, {0, 0}, {0, 10}, {10, 10}}},
      Shape{3, {0}, {{1, 1}, {2, 1}}},
      Shape{3, {}, {}},
      Shape{5, {0, 4}, {{0, 0}, {3, 0}, {0, 3}, {0, 0}, {1, 1}, {2, 1}, {1, 2}, {1, 1}}},
      Shape{8, {}, {{1, 2}, {3, 4}}},
  };
  // Each polyline part is its own section, a one-point part included, and a polyline without parts
  // has ns=0. A polygon's rings come back in one section, with the same second-vertex copies and
  // ir values as MIF regions.
  const std::string expected =
      "Point ns=1 nr=0: [1 10,20 ref 10,20 a 0 l 0]\n"
      "Null Shape ns=1 nr=0: [-7 ref -1,-1 a 0 l 0]\n"
      "Polyline ns=3 nr=0: [2 0,0 10,0 ref 5,0 a 0 l 10] [1 5,5 ref 5,5 a 0 l 0] [3 0,0 0,10 "
      "10,10 ref 0,10 a 90 l 20]\n"
      "Polyline ns=1 nr=0: [2 1,1 2,1 ref 1.5,1 a 0 l 1]\n"
      "Polyline ns=0 nr=0:\n"
      "Polygon ns=1 nr=2: [10 0,0 3,0 0,3 0,0 3,0 1,1 2,1 1,2 1,1 2,1 ir4 ir9 ref 1.25,0.875 "
      "a 0 l 0]\n"
      "MultiPoint ns=2 nr=0: [1 1,2 ref 1,2 a 0 l 0] [1 3,4 ref 3,4 a 0 l 0]\n";
  // Indexed and sequential reads must give the same trace; the layer is closed each time so that
  // the next open starts fresh.
  for (bool indexed : {true, false}) {
    const int32_t id = open_shp(shapes, indexed);
    EXPECT_EQ(trace(id), expected) << indexed;
    int32_t closing = id;
    gisCloseLayer(closing);
  }
}

TEST_F(Objects, ShapefileTypeReadDetails) {
  gisO_& o = g_object;
  // One polyline of three parts starting at points 0, 10 and 25 of 40.
  const int32_t id =
      open_shp({Shape{3, {0, 10, 25}, std::vector<std::pair<double, double>>(40)}}, true);
  ASSERT_TRUE(gisObjectType(id, o));
  EXPECT_EQ(layers[0].shp[0].shpReadPos, 26 + 3 + 9 + 4);
  EXPECT_EQ(o.ns, 3);
  EXPECT_EQ(o.nr, 0);
  // ir holds the part starts followed by the total point count, so part k runs from ir[k] to
  // ir[k+1]: 10, 15 and 15 points.
  EXPECT_EQ(o.ir[0], 0);
  EXPECT_EQ(o.ir[1], 10);
  EXPECT_EQ(o.ir[2], 25);
  EXPECT_EQ(o.ir[3], 40);
  std::vector<double> x(100), y(100);
  int32_t n = 0;
  double rx = 0, ry = 0, a = 0, l = 0;
  for (int32_t expected : {10, 15, 15}) {
    gisReadObject(id, o, x, y, 100, n, rx, ry, a, l, true);
    EXPECT_EQ(n, expected);
  }
  // After the sections are read, nr is 3.
  EXPECT_EQ(o.nr, 3);
  EXPECT_TRUE(layers[0].layerEOF);
  EXPECT_FALSE(gisObjectType(id, o));  // the records ended cleanly
}

TEST_F(Objects, ShapefilePolygonStartFormAndEmptyLayer) {
  gisO_& o = g_object;
  const int32_t id = open_shp(
      {Shape{5, {0, 4}, {{0, 0}, {3, 0}, {0, 3}, {0, 0}, {1, 1}, {2, 1}, {1, 2}, {1, 1}}}}, false);
  // With all=false the polygon's 8 points come back without ring copies, and ir keeps the ring
  // starts 0 and 4 followed by the total 8.
  EXPECT_EQ(trace(id, 100, false), "Polygon ns=1 nr=2: [8 first 1,1 ref -1,-1 a 0 l 0]\n");
  EXPECT_EQ(o.ir[0], 0);
  EXPECT_EQ(o.ir[1], 4);
  EXPECT_EQ(o.ir[2], 8);
  int32_t closing = id;
  gisCloseLayer(closing);
  // A shapefile with no records has ended at the first gisObjectType call.
  const int32_t empty = open_shp({}, true);
  EXPECT_FALSE(gisObjectType(empty, o));
  EXPECT_TRUE(layers[empty - 1].layerEOF);
}

TEST_F(Objects, ShapefilePartLimits) {
  gisO_& o = g_object;
  {
    // 9999 parts all starting at point 0 are accepted, and ir[9999] holds the point count 1. 10000
    // parts end the run, with separate errors for polylines and polygons.
    Shape s{3, std::vector<int32_t>(9999, 0), {{0, 0}}};
    const int32_t id = open_shp({s}, true);
    ASSERT_TRUE(gisObjectType(id, o));
    EXPECT_EQ(o.ns, 9999);
    EXPECT_EQ(o.ir[9999], 1);
    int32_t closing = id;
    gisCloseLayer(closing);
  }
  const auto child = run_child([&] {
    const int32_t id = open_shp({Shape{3, std::vector<int32_t>(10000, 0), {{0, 0}}}}, true);
    gisObjectType(id, o);
  });
  expect_message(
      child, "ERROR 0421 - Exceeded maximum number of parts in a .shp polyline.  Limit is 10000");
  const auto polygon = run_child([&] {
    const int32_t id = open_shp({Shape{5, std::vector<int32_t>(10000, 0), {{0, 0}}}}, true);
    gisObjectType(id, o);
  });
  expect_message(polygon,
                 "ERROR 0422 - Exceeded maximum number of regions within a .shp region.  Limit is "
                 "10000");
}

TEST_F(Objects, ShapefileTypeAndCoordinateFailures) {
  struct Case {
    std::string shp;  // records after the header
    bool indexed;
    const char* message;
  };
  // Builds one record: record number 1 and the content length in 16-bit words, both big-endian,
  // followed by the content.
  const auto record = [](const Shape& s) {
    std::string r;
    const std::string c = content(s);
    put_be32(r, 1);
    put_be32(r, static_cast<int32_t>(c.size() / 2));
    return r + c;
  };
  const std::string polygon = record(Shape{5, {0, 2}, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}});
  const std::string reversed = record(Shape{3, {2, 1}, {{0, 0}, {1, 0}}});
  // A cut record gives different errors depending on whether a .shx gives its position. Type 15 is
  // named as unsupported and other unknown codes as invalid, and part starts that go backwards
  // fail as a coordinate read.
  const Case cases[] = {
      {record(Shape{15, {}, {}}), false,
       "ERROR 0423 - Unsupported .shp object type PolygonZ [15]."},
      {record(Shape{99, {}, {}}), false,
       "ERROR 0423 - Invalid .shp object type encountered [shpType = 99]."},
      {record(Shape{-1, {}, {}}), true,
       "ERROR 0423 - Invalid .shp object type encountered [shpType = -1]."},
      {record(Shape{1, {}, {{1, 2}}}).substr(0, 20), false,
       "ERROR 0430 - End of .shp file encountered whilst reading object coordinates."},
      {record(Shape{1, {}, {{1, 2}}}).substr(0, 20), true,
       "ERROR 0429 - Reading .shp file object coordinates."},
      {record(Shape{3, {0}, {{1, 2}}}).substr(0, 30), false,
       "ERROR 0425 - End of .shp file encountered whilst reading object type."},
      {record(Shape{3, {0}, {{1, 2}}}).substr(0, 30), true,
       "ERROR 0424 - Reading .shp file object type."},
      {polygon.substr(0, polygon.size() - 8), true,
       "ERROR 0429 - Reading .shp file object coordinates."},
      {reversed, false, "ERROR 0429 - Reading .shp file object coordinates."},
  };
  for (const Case& c : cases) {
    std::string index;
    if (c.indexed) {  // one entry for the record at byte 100
      // A file length of 54 words is 108 bytes: the 100-byte header plus one 8-byte entry. The
      // entry gives offset 50 words, which is byte 100, and a length of 10 words.
      index = main_header(54, 1);
      put_be32(index, 50);
      put_be32(index, 10);
    }
    // The header states the length as written: the cut inside the record is what is met.
    write("s.shp", main_header(static_cast<int32_t>((100 + c.shp.size()) / 2), 1) + c.shp);
    std::filesystem::remove(path("s.shx"));
    if (c.indexed) write("s.shx", index);
    write("s.dbf", dbf({{"ID", 'N', 4}}, {}, 0));
    const auto child = run_child([&] {
      const int32_t id = gisOpenLayer(path("s.shp"), "", "I ", false);
      gisReadHeader(id);
      trace(id);
    });
    expect_message(child, c.message);
  }
  // A shapefile ring needing more entries than the capacity.
  const auto child = run_child([&] {
    // A 100-point ring needs 101 entries, one more than the capacity of 100.
    trace(open_shp({Shape{5, {0}, std::vector<std::pair<double, double>>(100)}}, true), 100);
  });
  expect_message(child,
                 "ERROR 0310 - Exceeded number of allowable nodes in a single .shp polyline or "
                 "region.\n             Requested     101        Limit     100");
}

// A .shx or .shp cut between two records after its header was read (another program rewriting
// the layer) ends the run when the reader meets the cut, naming the lengths, instead of ending
// the layer with fewer objects. The files are larger than the read buffer, so that the cut is
// met in the file, not in bytes read before it.
TEST_F(Objects, ShapefileCutWhileItIsRead) {
  // With 12000 points the full .shx is 100+8*12000 = 96100 bytes and the .shp is 100+28*12000 =
  // 336100 bytes, the lengths the headers state.
  constexpr int kPoints = 12000;
  std::vector<Shape> shapes;
  std::vector<std::string> records;
  for (int i = 0; i < kPoints; ++i) {
    shapes.push_back(Shape{1, {}, {{double(i), 1.0}}});
    records.push_back("    1");
  }
  const auto [shp, shx] = shapefile(shapes, 1);
  const std::string table = dbf({{"ID", 'N', 4}}, records, kPoints);
  ASSERT_EQ(shx.size(), 100u + 8 * kPoints);
  ASSERT_EQ(shp.size(), 100u + 28 * kPoints);
  struct Case {
    bool indexed;
    const char* cut;     // the file cut
    std::size_t bytes;   // its length after the cut: 9999 entries or records
    const char* stated;  // the length its header states
  };
  const Case cases[] = {
      {true, "c.shx", 100 + 8 * 9999, "96100"},
      {true, "c.shp", 100 + 28 * 9999, "336100"},
      {false, "c.shp", 100 + 28 * 9999, "336100"},
  };
  for (const Case& k : cases) {
    std::filesystem::remove(path("c.shx"));
    if (k.indexed) write("c.shx", shx);
    write("c.shp", shp);
    write("c.dbf", table);
    const auto c = run_child([&] {
      const int32_t id = gisOpenLayer(path("c.shp"), "", "I ", false);
      gisReadHeader(id);
      // The cut is made after gisReadHeader, so the headers already read still give the full
      // lengths.
      std::filesystem::resize_file(path(k.cut), k.bytes);
      // A capacity of 2 is enough for one point per record.
      std::vector<double> x(2), y(2);
      int read = 0;
      while (!layers[id - 1].layerEOF && gisObjectType(id, g_object)) {
        int32_t n = 0;
        double rx = 0, ry = 0, a = 0, l = 0;
        gisReadObject(id, g_object, x, y, 2, n, rx, ry, a, l, true);
        std::string line(20, ' ');
        // Each record's table row is read too, as a full read of the layer would do.
        gisReadRecord(id, g_object, MutableText(line.data(), line.size()));
        ++read;
      }
      std::printf("done %d\n", read);
    });
    expect_message(c,
                   "ERROR 0428 - End of .shp file encountered whilst reading header.\n"
                   "               " +
                       path(k.cut) + " holds " + std::to_string(k.bytes) +
                       " bytes, its header states " + k.stated + ".");
    // Seeing "done" would mean the loop ended without the error.
    EXPECT_EQ(c.out.find("done"), std::string::npos) << k.cut << "\n" << c.out.substr(0, 2000);
  }
}

}  // namespace
}  // namespace vq2::gis
