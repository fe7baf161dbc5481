// Layers written through the layer table (open, header, objects, records, close) and read
// back by the module's own readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/exits.h"
#include "files/units.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "write_support.h"

namespace vq2::gis {
namespace {

using namespace test_support;
using test::TempDir;

// %g prints the shortest form, so 1.5, -2.25 and 0 match the expected text without trailing zeros.
std::string fmt(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Every object of the open input layer: type name, then per section its vertices; then the
// attribute record.
std::string read_back(int32_t id) {
  static gisO_ o;
  // 1000 is also the vertex limit passed to gisReadObject for each section.
  std::vector<double> x(1000), y(1000);
  std::string t;
  std::string record(1000, ' ');
  // Reading stops when the layer's end flag is set or gisObjectType finds no further object.
  while (!layers[static_cast<std::size_t>(id - 1)].layerEOF && gisObjectType(id, o)) {
    t += std::string(trimmed(text_view(o.typeName))) + ":";
    for (int32_t s = 0; s < o.ns; ++s) {
      int32_t n = 0;
      double rx = 0, ry = 0, a = 0, l = 0;
      // Each call reads the next section of the object, with its vertex count in n.
      gisReadObject(id, o, x, y, 1000, n, rx, ry, a, l, true);
      t += " [";
      for (int32_t i = 0; i < n; ++i) t += (i ? " " : "") + fmt(x[i]) + "," + fmt(y[i]);
      t += "]";
    }
    gisReadRecord(id, o, record);
    t += " " + std::string(trimmed(record)) + "\n";
  }
  return t;
}

// Stages the attribute line, then writes the object and then its record.
void write(int32_t id, gisO_& o, std::string_view line) {
  data_line(line);
  gisWriteObject(id, o);
  gisWriteRecord(id, o);
}

class RoundTrip : public ::testing::Test {
 protected:
  // Each test starts from a fresh module with two output columns, Name (Char 12) and Depth
  // (Float).
  void SetUp() override {
    fresh_module();
    files::promptOnExit = false;
    outputMifCoordSys() = "CoordSys Earth Projection 1, 104";
    output_columns({{"Name", "Char", 12}, {"Depth", "Float", 0}});
  }
  TempDir dir;
};

TEST_F(RoundTrip, MapInfoLayer) {
  int32_t id = gisOpenLayer(dir.file("out.mif"), "", "O ", false);
  ASSERT_EQ(id, 1);
  gisWriteHeader(id);
  write(id, object(Kind::Point, {{1.5, -2.25}}), R"("pump",1.5)");
  // The section starts {1, 4} split the five points into [0,0 1,1 2,2] and [5,5 6,5]: sections
  // begin at the first and fourth point.
  write(id, object(Kind::PlineMultiple, {{0, 0}, {1, 1}, {2, 2}, {5, 5}, {6, 5}}, {1, 4}),
        R"("two ""parts""",-2)");
  write(id, object(Kind::Region, {{0, 0}, {4, 0}, {0, 3}, {0, 0}}), R"("ring",0)");
  write(id, object(Kind::MultiPoint, {{7, 8}, {9, 10}}), R"("pts",3)");
  gisCloseLayer(id);
  // Closing the layer sets the caller's ID back to 0.
  EXPECT_EQ(id, 0);

  id = gisOpenLayer(dir.file("out.mif"), "", "I ", false);
  gisReadHeader(id);
  EXPECT_EQ(gisNumberAttributes(id), 2);
  EXPECT_EQ(read_back(id),
            "POINT: [1.5,-2.25] \"pump\",1.5\n"
            "PLINE MULTIPLE: [0,0 1,1 2,2] [5,5 6,5] \"two \"\"parts\"\"\",-2\n"
            "REGION: [0,0 4,0 0,3 0,0 4,0] \"ring\",0\n"
            "MULTIPOINT: [7,8] [9,10] \"pts\",3\n");
  gisCloseLayer(id);
}

TEST_F(RoundTrip, ShapefileSubFiles) {
  // "PLR" writes one sub-layer per letter, each named with its letter appended (net_P, net_L,
  // net_R).
  int32_t id = gisOpenLayer(dir.file("net.shp"), "PLR", "O ", false);
  ASSERT_EQ(id, 1);
  gisWriteHeader(id);
  write(id, object(Kind::Point, {{1.5, -2.25}}), R"("pump",1.5)");
  write(id, object(Kind::PlineMultiple, {{0, 0}, {1, 1}, {2, 2}, {5, 5}, {6, 5}}, {1, 4}),
        R"("pipe, main",-2)");
  write(id, object(Kind::Region, {{0, 0}, {0, 3}, {4, 0}, {0, 0}}), R"("ring",0)");
  // The text object comes back in the P layer as a point at its first coordinate, and the null
  // object appears in every sub-layer.
  write(id, object(Kind::Text, {{3, 4}, {5, 6}, {7, 8}}), R"("label",7)");
  write(id, object(Kind::None, {}), R"("none",9)");
  gisCloseLayer(id);

  // Numeric fields come back as the .dbf holds them: right-aligned in their 16 characters.
  auto n16 = [](std::string v) { return std::string(16 - v.size(), ' ') + v; };
  struct Case {
    const char* letter;
    std::string objects;
  };
  const Case cases[] = {
      {"P", "Point: [1.5,-2.25] \"pump\"," + n16("1.5") + "\n" + "Point: [3,4] \"label\"," +
                n16("7") + "\n" + "Null Shape: [] \"none\"," + n16("9") + "\n"},
      {"L", "Polyline: [0,0 1,1 2,2] [5,5 6,5] \"pipe, main\"," + n16("-2") + "\n" +
                "Null Shape: [] \"none\"," + n16("9") + "\n"},
      {"R", "Polygon: [0,0 0,3 4,0 0,0 0,3] \"ring\"," + n16("0") + "\n" +
                "Null Shape: [] \"none\"," + n16("9") + "\n"},
  };
  for (const Case& c : cases) {
    id = gisOpenLayer(dir.file("net.shp"), c.letter, "I ", false);
    ASSERT_GT(id, 0) << c.letter;
    gisReadHeader(id);
    EXPECT_EQ(read_back(id), c.objects) << c.letter;
    gisCloseLayer(id);
  }
}

// A run that ends through the exit routine still finishes the headers of its output layers.
TEST_F(RoundTrip, ExitFinishesOpenOutputLayers) {
  const auto r = test::run_child([&] {
    const int32_t id = gisOpenLayer(dir.file("cut.shp"), "P", "O ", false);
    gisWriteHeader(id);
    write(id, object(Kind::Point, {{1, 2}}), R"("a",1)");
    write(id, object(Kind::Point, {{3, 4}}), R"("b",2)");
    // EXITS ends the child with a nonzero status, and the output headers must be finished on that
    // path.
    files::EXITS();
  });
  EXPECT_TRUE(r.exited);
  EXPECT_NE(r.status, 0);
  const std::string shp = TempDir::read(dir.file("cut_P.shp"));
  // 100 header bytes plus 2 points × (8 record header + 20 content) gives 156. The length at byte
  // 24 counts 16-bit words, so 156 / 2 = 78.
  ASSERT_EQ(shp.size(), 156u);
  EXPECT_EQ(be32(shp, 24), 78);
  // Bytes 52–59 hold the largest x, which is 3 from the second point.
  EXPECT_EQ(le64(shp, 52), 3.0);
  // The index is 100 + 2 × 8 = 116 bytes, or 58 words.
  EXPECT_EQ(be32(TempDir::read(dir.file("cut_P.shx")), 24), 58);
  const std::string dbf = TempDir::read(dir.file("cut_P.dbf"));
  // The .dbf header states 2 records, and the file ends with the 0x1A end marker (26).
  EXPECT_EQ(le32(dbf, 4), 2);
  EXPECT_EQ(dbf.back(), 26);
}

}  // namespace
}  // namespace vq2::gis
