// Layers written the way desktop GIS tools write them (CRLF lines, style and CENTER lines,
// a projection line, padded dBASE fields), read end to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gis/gis.h"
#include "gis_files.h"

namespace vq2::gis {
namespace {

using namespace test_files;

// Fixture files are read from the gis folder under the data directory named by VQ2_TEST_DATA.
const std::string kData = std::string(VQ2_TEST_DATA) + "/gis/";

// With ten significant digits, whole coordinates print without a fraction and 312500.25 keeps its
// .25.
std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

// Every object with its vertices, reference point and attribute line.
std::string read_all(int32_t id) {
  static gisO_ o;
  std::vector<double> x(1000), y(1000);
  std::string t;
  // Reading stops when the layer reports end of file or no further object type is found; each
  // object adds one output line.
  while (!layers[id - 1].layerEOF && gisObjectType(id, o)) {
    t += std::string(trimmed(text_view(o.typeName))) + ":";
    // Each of the o.ns passes reads up to 1000 vertices and one reference point, which is printed
    // after @.
    for (int32_t s = 0; s < o.ns; ++s) {
      int32_t n = 0;
      double rx = 0, ry = 0, a = 0, l = 0;
      gisReadObject(id, o, x, y, 1000, n, rx, ry, a, l, true);
      t += " [";
      for (int32_t i = 0; i < n; ++i) t += (i ? " " : "") + number(x[i]) + "," + number(y[i]);
      t += " @" + number(rx) + "," + number(ry) + "]";
    }
    // The attribute line is read into 120 blanks and then trimmed at both ends.
    std::string line(120, ' ');
    gisReadRecord(id, o, MutableText(line.data(), line.size()));
    t += " {" + std::string(trimmed(line)) + "}\n";
  }
  return t;
}

class Fixtures : public GisTest {};

// The projection text is set before the layer is opened.
TEST_F(Fixtures, MapInfoInterchangeLayer) {
  refMifCoordSys() = mifCleanCoordSys(
      "CoordSys Earth Projection 8, 33, \"m\", 147, 0, 0.9996, 500000, 10000000 Bounds "
      "(-7745844.29605, 2035.05684549) (8745844.29605, 19997964.9432)");
  const int32_t id = gisOpenLayer(kData + "network.mif", "", "I ", false);
  gisReadHeader(id);
  EXPECT_EQ(gisNumberAttributes(id), 3);
  EXPECT_EQ(gisNumberRecords(id), 5);
  EXPECT_EQ(read_all(id),
            "POINT: [312500.25,6250000.5 @312500.25,6250000.5] {\"P1\",10.5,\"PIT\"}\n"
            "PLINE: [312500,6250000 312510,6250000 312510,6250010 @312510,6250000] "
            "{\"C1\",9.25,\"PIPE\"}\n"
            "REGION: [312500,6250000 312520,6250000 312520,6250020 312500,6250020 312500,6250000 "
            "312520,6250000 @312510,6250010] {\"R1\",0,\"AREA\"}\n"
            "PLINE MULTIPLE: [312500,6250000 312501,6250000 @312500.5,6250000] [312502,6250000 "
            "312503,6250000 @312502.5,6250000] {\"C2\",8,\"PIPE\"}\n"
            "NONE: [ @0,0] {\"N1\",0,\"\"}\n");
  EXPECT_EQ(layers[id - 1].layerObjectCount, 6);
}

TEST_F(Fixtures, ShapefileLayer) {
  refPrjLine() =
      "PROJCS[\"GDA_1994_MGA_ZONE_55\",GEOGCS[\"GCS_GDA_1994\",DATUM[\"D_GDA_1994\","
      "SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"GREENWICH\",0.0],UNIT["
      "\"DEGREE\",0.0174532925199433]],PROJECTION[\"TRANSVERSE_MERCATOR\"],PARAMETER["
      "\"FALSE_EASTING\",500000.0],PARAMETER[\"FALSE_NORTHING\",10000000.0],PARAMETER["
      "\"CENTRAL_MERIDIAN\",147.0],PARAMETER[\"SCALE_FACTOR\",0.9996],PARAMETER["
      "\"LATITUDE_OF_ORIGIN\",0.0],UNIT[\"METER\",1.0]]";
  const int32_t id = gisOpenLayer(kData + "pits.shp", "", "I ", false);
  gisReadHeader(id);
  const ShpState& s = layers[id - 1].shp[0];
  EXPECT_EQ(s.shpHeaderType, 1);
  // The file length is counted in 16-bit words: the 100-byte header is 50 words, and each of the 3
  // point records is 8 + 20 bytes, or 14 words, so 50 + 3 * 14 = 92.
  EXPECT_EQ(s.shpFileLength, 92);
  EXPECT_EQ(s.shpXMax, 312530.5);
  EXPECT_EQ(gisNumberRecords(id), 3);
  // Numeric attributes keep the padding they have in their dBASE fields; only the ends of the
  // whole line are trimmed.
  EXPECT_EQ(read_all(id),
            "Point: [312500.25,6250000.5 @312500.25,6250000.5] {\"P1\",        10.50000,     1.2}\n"
            "Point: [312510,6250020 @312510,6250020] {\"P2\",         9.25000,0}\n"
            "Point: [312530.5,6250005 @312530.5,6250005] {\"P3\",0,     0.0}\n");
}

}  // namespace
}  // namespace vq2::gis
