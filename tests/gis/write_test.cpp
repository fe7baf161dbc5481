// Writing output layers: the dispatch, the MapInfo Interchange, shapefile and dBASE files,
// the final header rewrite and the failures.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "files/exits.h"
#include "files/units.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "messages/config.h"
#include "platform/fields.h"
#include "platform/system.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "write_support.h"

namespace vq2::gis {
namespace {

using namespace test_support;
using test::run_child;
using test::TempDir;

// The expected .mif coordinate text is built with the same platform::format_f call at width 16, so
// the test follows the column layout used for Pline, Region and Line vertices rather than
// hard-coding the padding.
std::string f16(double v, int d) { return platform::format_f(v, 16, d); }

TEST(MifOutput, HeaderObjectsStylesAndRecords) {
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("out");
  mif_output(1, base);
  // The header is built from this setting, so it must be set before gisWriteHeader; its trailing
  // blanks are trimmed, as the expected "CoordSys Earth Projection 1, 104" line shows.
  outputMifCoordSys() = "CoordSys Earth Projection 1, 104   ";
  // A Char column is written with its width, as Char(20), while a Float column gets no width in
  // the Columns block.
  output_columns({{"Name", "Char", 20}, {"Value", "Float", 0}});
  gisWriteHeader(1);

  GisLayer& l = layers[0];
  // Style lines are read at each gisWriteObject, so changing them between objects affects only
  // later objects; the leading indent is kept and the trailing blanks are dropped.
  assign_text(l.header.mifStyleLine1, "    Symbol (35,0,12)   ");
  assign_text(l.header.mifStyleLine2, "    Pen (1,2,0)");
  // data_line sets the attribute text that the next gisWriteRecord copies to the .mid, with its
  // trailing blanks removed, giving "\"p\",1.5".
  data_line(R"("p",1.5   )");
  // A Point has its own spacing rather than the 16-wide columns: (312500.25, 6250000.5) becomes
  // "Point    312500.250000  6250000.500000".
  gisWriteObject(1, object(Kind::Point, {{312500.25, 6250000.5}}));
  // The record's text comes from the data line set above, not from this object's vertices.
  gisWriteRecord(1, object(Kind::Point, {{0, 0}}));
  // Without a first style line the second is not written.
  assign_text(l.header.mifStyleLine1, "");
  data_line(R"("pm",2)");
  // Part starts {1, 3} over three vertices give two parts: vertices 1-2 (count 2) and vertex 3
  // (count 1), written as "Pline Multiple 2" and then each count with its coordinate lines.
  gisWriteObject(1, object(Kind::PlineMultiple, {{1, 2}, {3, 4}, {5, 6}}, {1, 3}));
  gisWriteRecord(1, object(Kind::PlineMultiple, {}));
  assign_text(l.header.mifStyleLine1, "    Brush (2,0)");
  data_line(R"("r",3)");
  gisWriteObject(1, object(Kind::Region, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
  gisWriteRecord(1, object(Kind::Region, {}));
  data_line(R"("n",4)");
  // A None object writes "none" with no style lines, yet it still gets its .mid line and is still
  // counted.
  gisWriteObject(1, object(Kind::None, {}));
  gisWriteRecord(1, object(Kind::None, {}));
  // In a MapInfo layer all four objects count, the None included; shapefile layers leave the None
  // out, as ObjectsGoToTheSubFilesOfTheirKind checks.
  EXPECT_EQ(l.layerObjectCount, 4);
  close_output(1);

  EXPECT_EQ(TempDir::read(base + ".mif"),
            "Version 300\n"
            "Charset \"WindowsLatin1\"\n"
            "Delimiter \",\"\n"
            "CoordSys Earth Projection 1, 104\n"
            "Columns 2\n"
            "  Name Char(20)\n"
            "  Value Float\n"
            "Data\n"
            "\n"
            "Point    312500.250000  6250000.500000\n"
            "    Symbol (35,0,12)\n"
            "    Pen (1,2,0)\n"
            "Pline Multiple 2\n"
            " 2\n" +
                f16(1, 6) + f16(2, 6) + "\n" + f16(3, 6) + f16(4, 6) + "\n" + " 1\n" + f16(5, 6) +
                f16(6, 6) + "\n" +
                "Region 1\n"
                " 4\n" +
                f16(0, 6) + f16(0, 6) + "\n" + f16(1, 6) + f16(0, 6) + "\n" + f16(1, 6) +
                f16(1, 6) + "\n" + f16(0, 6) + f16(0, 6) + "\n" +
                "    Brush (2,0)\n"
                "    Pen (1,2,0)\n"
                "none\n");
  // Each record becomes one .mid line, in the order written, with trailing blanks trimmed: "1.5
  // " becomes "1.5".
  EXPECT_EQ(TempDir::read(base + ".mid"), "\"p\",1.5\n\"pm\",2\n\"r\",3\n\"n\",4\n");
}

TEST(MifOutput, LineObjectsGetTheirPartListRaised) {
  TempDir dir;
  fresh_module();
  mif_output(1, dir.file("lines"));
  output_columns({{"ID", "Integer", 0}});
  gisWriteHeader(1);
  gisO_& o = object(Kind::Line, {{1, 2}, {3, 4}});
  // A Line given an empty part list (nr 0, first start 0) gets one part starting at vertex 1
  // inside gisWriteObject, and the caller's object is changed in place.
  o.nr = 0;
  o.ir[0] = 0;
  gisWriteObject(1, o);
  EXPECT_EQ(o.nr, 1);
  EXPECT_EQ(o.ir[0], 1);
  // A point is not checked: its part list stays as it is.
  gisO_& p = object(Kind::Point, {{1, 2}});
  p.nr = -4;
  p.ir[0] = -7;
  gisWriteObject(1, p);
  EXPECT_EQ(p.nr, -4);
  EXPECT_EQ(p.ir[0], -7);
  close_output(1);
  // The .mif Line is one line: the keyword, then the two vertices as four 16-wide values.
  const std::string mif = TempDir::read(dir.file("lines.mif"));
  EXPECT_NE(mif.find("\nLine " + f16(1, 6) + f16(2, 6) + f16(3, 6) + f16(4, 6) + "\n"),
            std::string::npos);
}

// The bytes of a one-point sub-file: 128-byte .shp, 108-byte .shx, .dbf with its record.
TEST(ShpOutput, OnePointSubFile) {
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("pts");
  // The third argument selects the sub-files; "P" opens only the base + "_P" files that are read
  // below.
  shp_output(1, base, "P");
  // An empty projection text still gives a .prj that holds one newline.
  outputPrjText() = "";
  // The last argument is the record count that gisWriteHeader puts into the .dbf header; it stays
  // there until the close rewrites it (see HeaderCountIsTheDefinitionsUntilTheClose).
  output_columns({{"ID", "Integer", 0}, {"Name", "Char", 20}, {"Depth", "Float", 0}}, 0);
  gisWriteHeader(1);
  // Before the close the headers hold length 50 and the box of the fresh slot.
  data_line(R"(7,"Pump 1",12.5)");
  gisWriteObject(1, object(Kind::Point, {{10, 20}}));
  gisWriteRecord(1, object(Kind::Point, {}));
  // dbfRecordCount counts the records written so far: one after the single gisWriteRecord.
  EXPECT_EQ(layers[0].dbf[0].dbfRecordCount, 1);
  close_output(1);

  const std::string shp = TempDir::read(base + "_P.shp");
  // 128 bytes = 100-byte header + 8-byte record header + 20-byte Point content (type 4, x 8, y 8).
  ASSERT_EQ(shp.size(), 128u);
  // Shapefile header: the file code 9994 and the length in 16-bit words are big-endian; the
  // version 1000, shape type 1 (Point) and the box are little-endian.
  EXPECT_EQ(be32(shp, 0), 9994);
  // 64 words = 128 bytes, written when close_output rewrites the header.
  EXPECT_EQ(be32(shp, 24), 64);
  EXPECT_EQ(le32(shp, 28), 1000);
  EXPECT_EQ(le32(shp, 32), 1);
  // xmin, ymin, xmax, ymax all come from the only point, (10, 20).
  EXPECT_EQ(le64(shp, 36), 10.0);
  EXPECT_EQ(le64(shp, 44), 20.0);
  EXPECT_EQ(le64(shp, 52), 10.0);
  EXPECT_EQ(le64(shp, 60), 20.0);
  // Record header: record number 1 and a content length of 10 words (20 bytes), followed by shape
  // type 1 and the coordinates.
  EXPECT_EQ(be32(shp, 100), 1);
  EXPECT_EQ(be32(shp, 104), 10);
  EXPECT_EQ(le32(shp, 108), 1);
  EXPECT_EQ(le64(shp, 112), 10.0);
  EXPECT_EQ(le64(shp, 120), 20.0);

  const std::string shx = TempDir::read(base + "_P.shx");
  // The index is the 100-byte header plus one 8-byte entry: 108 bytes, or 54 words.
  ASSERT_EQ(shx.size(), 108u);
  // Apart from its own length at offset 24, the .shx header repeats the .shp header, so both carry
  // the same type and box.
  EXPECT_EQ(shx.substr(0, 24), shp.substr(0, 24));
  EXPECT_EQ(be32(shx, 24), 54);
  EXPECT_EQ(shx.substr(28, 72), shp.substr(28, 72));
  // The entry gives the record's offset in words (50 words = byte 100, where the first record
  // starts) and the same content length, 10.
  EXPECT_EQ(be32(shx, 100), 50);
  EXPECT_EQ(be32(shx, 104), 10);

  EXPECT_EQ(TempDir::read(base + "_P.prj"), "\n");

  const std::string dbf = TempDir::read(base + "_P.dbf");
  const platform::Date today = platform::current_date();
  // The dBASE layout is a 32-byte header, three 32-byte field descriptors and a 13 terminator, 129
  // bytes in all; then one 45-byte record (deletion flag 1 + 8 + 20 + 16) and the end byte 26.
  ASSERT_EQ(dbf.size(), 129u + 45u + 1u);
  // Version byte 3, then the date as years since 1900, month and day, compared with the current
  // date read by the test.
  EXPECT_EQ(dbf[0], 3);
  EXPECT_EQ(static_cast<unsigned char>(dbf[1]), today.year - 1900);
  EXPECT_EQ(dbf[2], today.month);
  EXPECT_EQ(dbf[3], today.day);
  // Little-endian: the record count 1 at offset 4, the header length 129 at 8 and the record
  // length 45 at 10.
  EXPECT_EQ(le32(dbf, 4), 1);
  EXPECT_EQ(le16(dbf, 8), 129);
  EXPECT_EQ(le16(dbf, 10), 45);
  // Field names are padded with zero bytes to 11; within a descriptor the type sits at 11, the
  // length at 16 and the decimals at 17.
  EXPECT_EQ(dbf.substr(32, 11), std::string("ID") + std::string(9, '\0'));
  EXPECT_EQ(dbf[43], 'N');
  // An Integer column becomes numeric N of width 8, a Float becomes N of width 16 with 5 decimals,
  // and a Char becomes C of its own width.
  EXPECT_EQ(dbf[48], 8);
  EXPECT_EQ(dbf.substr(64, 11), std::string("Name") + std::string(7, '\0'));
  EXPECT_EQ(dbf[75], 'C');
  EXPECT_EQ(dbf[80], 20);
  EXPECT_EQ(dbf[96 + 11], 'N');
  EXPECT_EQ(dbf[96 + 16], 16);
  EXPECT_EQ(dbf[96 + 17], 5);
  EXPECT_EQ(dbf[128], 13);
  // The record starts with a blank deletion flag; numbers are right-aligned ("7" after seven
  // blanks, "12.5" after twelve) and text is left-aligned and padded ("Pump 1" plus fourteen
  // blanks).
  EXPECT_EQ(dbf.substr(129, 45), " " + std::string(7, ' ') + "7" + "Pump 1" + std::string(14, ' ') +
                                     std::string(12, ' ') + "12.5");
  EXPECT_EQ(dbf.back(), 26);
}

TEST(ShpOutput, ObjectsGoToTheSubFilesOfTheirKind) {
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("net");
  // "PLR" opens three sub-files: _P for points, _L for lines and _R for regions, each with its own
  // .shp, .shx, .prj and .dbf.
  shp_output(1, base, "PLR");
  // The trailing blanks are trimmed and a newline is added in each .prj.
  outputPrjText() = "GEOGCS[\"GCS_WGS_1984\"]  ";
  output_columns({{"Label", "Char", 8}});
  gisWriteHeader(1);
  auto write = [](gisO_& o, std::string_view line) {
    data_line(line);
    gisWriteObject(1, o);
    gisWriteRecord(1, o);
  };
  // Starts {1, 3} split the five vertices into 1-2 and 3-5; the file stores them 0-based, as 0 and
  // 2.
  write(object(Kind::Line, {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, -2}}, {1, 3}), "\"line\"");
  gisO_& text = object(Kind::Text, {{5, 6}, {7, 8}, {9, 10}});
  write(text, "\"text\"");
  // Writing a Text object turns its flags into those of a point: it goes to _P as a Point at its
  // first vertex (5, 6), and its other vertices stay out of the box.
  EXPECT_FALSE(text.isText);
  EXPECT_TRUE(text.isPoint);
  // A None object gives a Null shape, and its record goes to every sub-file.
  write(object(Kind::None, {}), "\"none\"");
  // A MultiPoint without vertices is written as an empty MultiPoint record, not as a Null.
  write(object(Kind::MultiPoint, {}), "\"empty\"");
  write(object(Kind::Region, {{0, 0}, {0, 9}, {9, 9}, {0, 0}}), "\"ring\"");
  write(object(Kind::MultiPoint, {{-1, 2}, {3, 4}}), "\"two\"");
  // The layer counts every object but "none".
  EXPECT_EQ(layers[0].layerObjectCount, 5);
  close_output(1);

  const std::string p = TempDir::read(base + "_P.shp");
  const std::string l = TempDir::read(base + "_L.shp");
  const std::string r = TempDir::read(base + "_R.shp");
  // Points: Point (28 bytes), Null (12), empty MultiPoint (48), MultiPoint of two (80).
  ASSERT_EQ(p.size(), 100u + 28 + 12 + 48 + 80);
  EXPECT_EQ(le32(p, 32), 1);
  // After the close, the header length equals the file size in words.
  EXPECT_EQ(be32(p, 24), static_cast<int32_t>(p.size() / 2));
  EXPECT_EQ(be32(p, 100), 1);
  // The Null is record 2, with 2 words of content that hold only shape type 0.
  EXPECT_EQ(be32(p, 128), 2);
  EXPECT_EQ(be32(p, 132), 2);
  EXPECT_EQ(le32(p, 136), 0);
  // The empty MultiPoint is record 3 with 20 words (40 bytes) and type 8; the MultiPoint of two is
  // record 4 at byte 188.
  EXPECT_EQ(be32(p, 140), 3);
  EXPECT_EQ(be32(p, 144), 20);
  EXPECT_EQ(le32(p, 148), 8);
  EXPECT_EQ(be32(p, 188), 4);
  EXPECT_EQ(le32(p, 196), 8);
  // Box of the sub-file: the point (5, 6) and the MultiPoint (-1..3, 2..4).
  EXPECT_EQ(le64(p, 36), -1.0);
  EXPECT_EQ(le64(p, 44), 2.0);
  EXPECT_EQ(le64(p, 52), 5.0);
  EXPECT_EQ(le64(p, 60), 6.0);

  // Lines: the PolyLine of two parts (66 words) and the Null.
  ASSERT_EQ(l.size(), 100u + 8 + 132 + 12);
  // Shape type 3 (PolyLine); its content of type 4 + box 32 + counts 8 + two starts 8 + five
  // points 80 = 132 bytes is 66 words.
  EXPECT_EQ(le32(l, 32), 3);
  EXPECT_EQ(be32(l, 104), 66);
  // numParts 2 at offset 144 and numPoints 5 at 148, then the 0-based part starts 0 and 2.
  EXPECT_EQ(le32(l, 144), 2);
  EXPECT_EQ(le32(l, 148), 5);
  EXPECT_EQ(le32(l, 152), 0);
  EXPECT_EQ(le32(l, 156), 2);
  EXPECT_EQ(be32(l, 240), 2);  // the Null is record 2 of this sub-file
  // The box reaches down to y = -2 and across to x = 4, both from the last vertex (4, -2).
  EXPECT_EQ(le64(l, 44), -2.0);
  EXPECT_EQ(le64(l, 52), 4.0);

  // The Null comes first here because "none" was written before the ring; the polygon content is
  // type 4 + box 32 + counts 8 + one start 4 + four points 64 = 112 bytes, or 56 words.
  ASSERT_EQ(r.size(), 100u + 12 + 8 + 2 * (22 + 2 + 32));
  // Shape type 5 (Polygon); the Null's type 0 sits at 108, and the ring's record, number 2, starts
  // at 112 with type 5 at 120.
  EXPECT_EQ(le32(r, 32), 5);
  EXPECT_EQ(be32(r, 100), 1);
  EXPECT_EQ(le32(r, 108), 0);
  EXPECT_EQ(be32(r, 112), 2);
  EXPECT_EQ(le32(r, 120), 5);

  // Index entries: offsets and content lengths, big-endian; length 50 + 4 n.
  const std::string px = TempDir::read(base + "_P.shx");
  ASSERT_EQ(px.size(), 100u + 4 * 8);
  // 66 words = the 100-byte header plus four 8-byte entries.
  EXPECT_EQ(be32(px, 24), 50 + 4 * 4);
  // The offsets add up in words, each record adding its 4-word header and its content: 50,
  // 50+4+10=64, 64+4+2=70, 70+4+20=94.
  const int32_t offsets[] = {50, 64, 70, 94}, lengths[] = {10, 2, 20, 36};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(be32(px, 100 + 8 * i), offsets[i]);
    EXPECT_EQ(be32(px, 104 + 8 * i), lengths[i]);
  }
  EXPECT_EQ(TempDir::read(base + "_L.prj"), "GEOGCS[\"GCS_WGS_1984\"]\n");

  // Records: the Null's record went to every sub-file.
  const std::string pd = TempDir::read(base + "_P.dbf");
  // _P has four records (text, none, empty, two), each 9 bytes (flag + 8-wide Char), after 65
  // header bytes and before the end byte.
  EXPECT_EQ(le32(pd, 4), 4);
  EXPECT_EQ(pd.substr(65), " text     none     empty    two     \x1a");
  const std::string ld = TempDir::read(base + "_L.dbf");
  EXPECT_EQ(le32(ld, 4), 2);
  EXPECT_EQ(ld.substr(65), " line     none    \x1a");
  EXPECT_EQ(le32(TempDir::read(base + "_R.dbf"), 4), 2);
}

TEST(ShpOutput, SubFilesWithoutShapesKeepTheirFirstHeader) {
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("few");
  shp_output(1, base, "PLR");
  // 17 goes into the .dbf header when it is written; the close replaces it with the 1 record
  // actually written.
  output_columns({{"ID", "Integer", 0}}, 17);
  gisWriteHeader(1);
  data_line("1");
  gisWriteObject(1, object(Kind::None, {}));
  gisWriteRecord(1, object(Kind::None, {}));
  close_output(1);
  for (const char* s : {"_P", "_L", "_R"}) {
    const std::string shp = TempDir::read(base + s + ".shp");
    // 112 bytes = the 100-byte header + one 12-byte Null record, or 56 words.
    ASSERT_EQ(shp.size(), 112u);
    EXPECT_EQ(be32(shp, 24), 56);
    // Only Null shapes: the running box as the header writer started it.
    EXPECT_EQ(le64(shp, 36), 9e29);
    EXPECT_EQ(le64(shp, 44), 9e29);
    EXPECT_EQ(le64(shp, 52), -9e29);
    EXPECT_EQ(le64(shp, 60), -9e29);
    // Each .shx holds one entry: 108 bytes, or 54 words.
    EXPECT_EQ(be32(TempDir::read(base + s + ".shx"), 24), 54);
    EXPECT_EQ(le32(TempDir::read(base + s + ".dbf"), 4), 1);
  }

  // A layer closed without any object: length 50, the slot's box 0, 0, -1, -1, count 0.
  shp_output(2, dir.file("empty"), "R");
  gisWriteHeader(2);
  close_output(2);
  for (const char* ext : {".shp", ".shx"}) {
    const std::string f = TempDir::read(dir.file("empty_R") + ext);
    ASSERT_EQ(f.size(), 100u);
    EXPECT_EQ(be32(f, 24), 50);
    EXPECT_EQ(le64(f, 36), 0.0);
    EXPECT_EQ(le64(f, 44), 0.0);
    EXPECT_EQ(le64(f, 52), -1.0);
    EXPECT_EQ(le64(f, 60), -1.0);
  }
  const std::string dbf = TempDir::read(dir.file("empty_R.dbf"));
  ASSERT_EQ(dbf.size(), 65u + 1);
  EXPECT_EQ(le32(dbf, 4), 0);
  EXPECT_EQ(dbf.back(), 26);
}

// The header boxes follow the finite vertices only: a sub-file whose vertices have none
// keeps the running box as it started, like one of Null shapes only.
TEST(ShpOutput, HeaderBoxesTakeTheFiniteVerticesOnly) {
  // A vertex is left out of the box when either of its coordinates is not finite: (-inf, 0) does
  // not add y = 0, and (nan, 1) does not add y = 1.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("odd");
  shp_output(1, base, "PLR");
  output_columns({{"ID", "Integer", 0}});
  gisWriteHeader(1);
  data_line("1");
  auto write = [](gisO_& o) {
    gisWriteObject(1, o);
    gisWriteRecord(1, o);
  };
  write(object(Kind::Point, {{nan, 1}}));
  write(object(Kind::Point, {{2, 3}}));
  write(object(Kind::Point, {{-inf, 0}}));
  // Only (0, 0) and (3, 3) are finite in both coordinates, which gives the _L box 0, 0, 3, 3.
  write(object(Kind::Pline, {{0, 0}, {inf, 5}, {2, nan}, {3, 3}}));
  // No vertex of the Region is finite, so _R keeps the starting box 9e29, 9e29, -9e29, -9e29.
  write(object(Kind::Region, {{nan, 0}, {inf, 1}, {0, -inf}, {nan, nan}}));
  close_output(1);
  struct Case {
    const char* suffix;
    double box[4];
  };
  const Case cases[] = {
      {"_P", {2, 3, 2, 3}}, {"_L", {0, 0, 3, 3}}, {"_R", {9e29, 9e29, -9e29, -9e29}}};
  for (const Case& c : cases)
    for (const char* ext : {".shp", ".shx"}) {
      const std::string f = TempDir::read(base + c.suffix + ext);
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(le64(f, 36 + 8 * static_cast<std::size_t>(k)), c.box[k]) << c.suffix << ext << k;
    }
}

TEST(ShpOutput, HeaderCountIsTheDefinitionsUntilTheClose) {
  TempDir dir;
  fresh_module();
  shp_output(1, dir.file("c"), "P");
  output_columns({{"ID", "Integer", 0}}, 17);
  gisWriteHeader(1);
  data_line("1");
  gisWriteObject(1, object(Kind::Point, {{1, 1}}));
  gisWriteRecord(1, object(Kind::Point, {}));
  // The .dbf unit is flushed without closing it, so the header can be read from disk mid-layer; it
  // still holds 17, the count given to output_columns.
  platform::flush_unit(layers[0].dbf[0].dbfUnit);
  EXPECT_EQ(le32(TempDir::read(dir.file("c_P.dbf")), 4), 17);
  close_output(1);
  // After close_output the count is rewritten to the records actually written.
  EXPECT_EQ(le32(TempDir::read(dir.file("c_P.dbf")), 4), 1);
}

TEST(ShpOutput, LargeLayersKeepExactCountsAndLengths) {
  TempDir dir;
  fresh_module();
  const std::string base = dir.file("big");
  shp_output(1, base, "L");
  output_columns({{"ID", "Integer", 0}});
  gisWriteHeader(1);
  // 2000 PolyLines of 50 vertices give a file length of 856 050 words, far beyond what 16 bits
  // hold.
  const int objects = 2000;
  for (int k = 0; k < objects; ++k) {
    gisO_& o = object(Kind::Pline, {});
    // gisWriteObject takes the vertices from gisVertexBuffer, which is filled directly here: x
    // runs from k to k + 24.5 and y is -k.
    gisVertexBuffer.nv = 50;
    for (int i = 0; i < 50; ++i) {
      gisVertexBuffer.vertexX[i] = k + i * 0.5;
      gisVertexBuffer.vertexY[i] = -k;
    }
    data_line(std::to_string(k));
    gisWriteObject(1, o);
    gisWriteRecord(1, o);
  }
  close_output(1);
  const std::string shp = TempDir::read(base + "_L.shp");
  // Each record is the 8-byte header + type 4 + box 32 + counts 8 + one start 4 + 50 points of 16
  // = 856 bytes; 100 + 2000 * 856 = 1 712 100 bytes.
  const std::size_t record = 8 + 2 * (22 + 2 + 8 * 50);
  ASSERT_EQ(shp.size(), 100 + objects * record);
  EXPECT_EQ(be32(shp, 24), static_cast<int32_t>(shp.size() / 2));
  EXPECT_EQ(le64(shp, 36), 0.0);
  // xmin is 0 from k = 0; ymin is -1999 from the last object; xmax is 1999 + 49 * 0.5 = 2023.5;
  // ymax is 0.
  EXPECT_EQ(le64(shp, 44), -(objects - 1.0));
  EXPECT_EQ(le64(shp, 52), objects - 1 + 24.5);
  EXPECT_EQ(le64(shp, 60), 0.0);
  const std::string shx = TempDir::read(base + "_L.shx");
  ASSERT_EQ(shx.size(), 100u + 8 * objects);
  // The last index entry points at record 2000, which starts at byte 100 + 1999 * 856, stored in
  // words.
  EXPECT_EQ(be32(shx, 100 + 8 * (objects - 1)),
            static_cast<int32_t>((100 + (objects - 1) * record) / 2));
  const std::string dbf = TempDir::read(base + "_L.dbf");
  EXPECT_EQ(le32(dbf, 4), objects);
  // 65 header bytes, 2000 records of 9 bytes (flag + 8-wide Integer) and one end byte.
  EXPECT_EQ(dbf.size(), 65u + 9u * objects + 1);
}

TEST(LargeRecords, MidLinesAndDbaseRecords) {
  TempDir dir;
  fresh_module();
  mif_output(1, dir.file("big"));
  // The same base serves both layers: the MapInfo layer writes big.mif and big.mid, and the
  // shapefile layer writes the big_P files.
  shp_output(2, dir.file("big"), "P");
  output_columns({{"Text", "Char", 255}, {"N", "Integer", 0}});
  gisWriteHeader(1);
  gisWriteHeader(2);
  const std::string text(5000, 'a');
  // gisWriteRecordLarge reads gisDataLineLarge rather than the line set by data_line; the
  // 5000-character text is longer than any dBASE field.
  assign_text(gisDataLineLarge, "\"" + text + "\",42   ");
  for (int32_t id : {1, 2}) {
    gisO_& o = object(Kind::Point, {{1, 1}});
    gisWriteObject(id, o);
    gisWriteRecordLarge(id, o);
  }
  close_output(1);
  close_output(2);
  // The .mid keeps the whole 5000-character text and trims only the trailing blanks.
  EXPECT_EQ(TempDir::read(dir.file("big.mid")), "\"" + text + "\",42\n");
  const std::string dbf = TempDir::read(dir.file("big_P.dbf"));
  // The dBASE field cuts the text to its width of 255; offset 97 = 32 + two 32-byte descriptors +
  // the terminator.
  EXPECT_EQ(dbf.substr(97), " " + std::string(255, 'a') + "      42\x1a");
}

// ---- Failures -----------------------------------------------------------------------------

struct Failure {
  const char* name;
  // The body runs in a child process and must end it with a failing status.
  std::function<void()> body;
  std::string out;  // the console text expected, after the set-up's output
};

// Each body runs in a child with screen echo and the exit prompt switched off, so the exit path
// does not wait for input; the child must exit nonzero and its output must begin with the expected
// text, with anything after it allowed.
void expect_failures(const std::vector<Failure>& cases) {
  // The messages print the support address set here.
  messages::supportAddress() = "help@example.org";
  for (const Failure& c : cases) {
    const auto r = run_child([&] {
      files::echoScreen = false;
      files::promptOnExit = false;
      c.body();
    });
    EXPECT_TRUE(r.exited) << c.name;
    EXPECT_NE(r.status, 0) << c.name;
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.name << "\n" << r.out;
  }
}

TEST(WriteFailures, DispatchAndPartLists) {
  TempDir dir;
  const std::string base = dir.file("f");
  expect_failures({
      {"header gisID 0",
       [] {
         fresh_module();
         gisWriteHeader(0);
       },
       "Should not be here gisWriteHeader[gisID=0] - please contact help@example.org.\n"},
      {"object gisID 0",
       [] {
         fresh_module();
         gisWriteObject(0, object(Kind::Point, {{0, 0}}));
       },
       "Should not be here gisWriteObject[gisID=0] - please contact help@example.org.\n"},
      {"record gisID 0",
       [] {
         fresh_module();
         gisWriteRecord(0, object(Kind::Point, {}));
       },
       "Should not be here gisWriteRecord[gisID=0] - please contact help@example.org.\n"},
      {"large record gisID 0",
       [] {
         fresh_module();
         // A negative id is reported as 0, the same as 0 itself.
         gisWriteRecordLarge(-3, object(Kind::Point, {}));
       },
       "Should not be here gisWriteRecordLarge[gisID=0] - please contact help@example.org.\n"},
      // An id above the table is printed as given; ids below 1 keep the text above.
      {"header gisID 101",
       [] {
         fresh_module();
         gisWriteHeader(101);
       },
       "Should not be here gisWriteHeader[gisID=101] - please contact help@example.org.\n"},
      {"object gisID 2147483647",
       [] {
         fresh_module();
         gisWriteObject(2147483647, object(Kind::Point, {{0, 0}}));
       },
       "Should not be here gisWriteObject[gisID=2147483647] - please contact "
       "help@example.org.\n"},
      {"free slot",
       [] {
         fresh_module();
         // Slot 4 is within range but was never opened, which gives the other message form, with
         // its leading newline.
         gisWriteHeader(4);
       },
       "\nShould not be here [gisWriteHeader] - please contact help@example.org.\n"},
      {"part starts",
       [&] {
         fresh_module();
         mif_output(1, base);
         // The third start, 5, equals the second, so the starts do not rise; this is reported
         // although 5 already passes the two vertices, so the order of all starts is checked
         // before the vertex bound.
         gisWriteObject(1, object(Kind::Region, {{0, 0}, {1, 1}}, {1, 5, 5}));
       },
       "\nShould not be here [gisO_%ir(i) <= gisO_%ir(i-1)] - please contact help@example.org.\n"
       "GIS Layer   =          1\n"
       "i           =          3\n"
       "gisO_%ir(i) =          5\n"
       "gisO_%nr    =          3\n"},
      {"too many parts",
       [&] {
         fresh_module();
         mif_output(1, base);
         gisO_& o = object(Kind::PlineMultiple, {{0, 0}});
         // 10001 parts is one more than the 10000 allowed.
         o.nr = 10001;
         gisWriteObject(1, o);
       },
       "\nShould not be here [gisO_%nr > 10000] - please contact help@example.org.\n"
       "GIS Layer   =          1\n"
       "gisO_%nr    =      10001\n"},
      {"last part start",
       [&] {
         fresh_module();
         mif_output(1, base);
         // A single part starting at 100002, one above 100001, is refused by its own check.
         gisWriteObject(1, object(Kind::Pline, {{0, 0}}, {100002}));
       },
       "\nShould not be here [gisO_%ir(nr) > 100001] - please contact help@example.org.\n"
       "GIS Layer   =          1\n"
       "gisO_%nr    =          1\n"},
      {"vertex count",
       [&] {
         fresh_module();
         mif_output(1, base);
         gisO_& o = object(Kind::MultiPoint, {});
         // The vertex count is checked against 0 to 100000 before any vertex is read.
         gisVertexBuffer.nv = 100001;
         gisWriteObject(1, o);
       },
       "\nShould not be here [gisVertexBuffer%nv outside 0 to 100000] - please contact "
       "help@example.org.\n"
       "GIS Layer   =          1\n"
       "nv          =     100001\n"},
      {"negative vertex count",
       [&] {
         fresh_module();
         mif_output(1, base);
         gisO_& o = object(Kind::Pline, {});
         // The lowest int32_t is printed in full, -2147483648 filling the whole 11-character
         // field.
         gisVertexBuffer.nv = -2147483647 - 1;
         gisWriteObject(1, o);
       },
       "\nShould not be here [gisVertexBuffer%nv outside 0 to 100000] - please contact "
       "help@example.org.\n"
       "GIS Layer   =          1\n"
       "nv          =-2147483648\n"},
      {"mif unknown kind",
       [&] {
         fresh_module();
         mif_output(1, base);
         gisO_& o = object(Kind::Point, {});
         // A kind that the MapInfo writer has no form for gives error 0350 rather than the "Should
         // not be here" text.
         o.isPoint = false;
         o.isArc = true;
         gisWriteObject(1, o);
       },
       "\nERROR 0350 - Trying to write a MIF object that is not yet supported.  Please contact "
       "help@example.org.\n"},
      {"shp unknown kind",
       [&] {
         fresh_module();
         shp_output(1, base, "P");
         gisO_& o = object(Kind::Point, {});
         // With no kind flag set, the shapefile writer has no sub-file to choose.
         o.isPoint = false;
         gisWriteObject(1, o);
       },
       "\nShould not be here [gisWriteObject-shp].  Please contact help@example.org.\n"},
      {"dbf unknown kind",
       [&] {
         fresh_module();
         shp_output(1, base, "P");
         gisO_& o = object(Kind::Point, {});
         o.isPoint = false;
         // The record writer checks the kind as well, because each record goes to the sub-file of
         // its object's kind.
         gisWriteRecordLarge(1, o);
       },
       "\nShould not be here [gisWriteRecordLarge-dbf].  Please contact help@example.org.\n"},
      {"line to a point layer",
       [&] {
         fresh_module();
         shp_output(1, base, "P");
         output_columns({{"ID", "Integer", 0}});
         gisWriteHeader(1);
         // A line sent to a layer that opened only the point sub-file fails as a coordinate write,
         // error 0439.
         gisWriteObject(1, object(Kind::Pline, {{0, 0}, {1, 1}}));
       },
       "\nERROR 0439 - Writing .shp file object coordinates.\n"},
      {"index past its greatest length",
       [&] {
         fresh_module();
         shp_output(1, base, "P");
         output_columns({{"ID", "Integer", 0}});
         gisWriteHeader(1);
         // A .shx of 50 + 4 * 536870900 words would pass 2^31 - 1.
         layers[0].shp[0].shpRecordCount = 536870899;
         gisWriteObject(1, object(Kind::Point, {{0, 0}}));
       },
       "\nERROR 0439 - Writing .shp file object coordinates.\n               " + base +
           "_P.shp would pass the 4 GiB limit of the shapefile format with this record.\n"},
      {"mid closed",
       [&] {
         fresh_module();
         mif_output(1, base);
         // Closing the .mid unit first makes the record write fail; the error names the object's
         // typeName.
         files::CLOSER(layers[0].header.midUnit);
         gisO_& o = object(Kind::Pline, {});
         assign_text(o.typeName, "PLINE");
         gisWriteRecord(1, o);
       },
       "\nERROR 0254 - Failed to write attribute data record for a PLINE object in GIS layer.\n"},
  });
}

// A part list that does not fit the vertex count is refused before anything of the object is
// written: the files left behind are those of the objects before it, as the exit routine
// finishes them.
TEST(WriteFailures, PartStartsBeyondTheVertices) {
  messages::supportAddress() = "help@example.org";
  // Each case appends its own i, start, nr and nv lines to this shared opening.
  const std::string bad =
      "\nShould not be here [gisO_%ir(i) > gisVertexBuffer%nv] - please contact help@example.org.\n"
      "GIS Layer   =          1\n";
  struct Case {
    const char* name;
    const char* layers;  // S a shapefile layer, M a MapInfo layer
    std::function<gisO_&()> object;
    std::string out;
  };
  const Case cases[] = {
      {"pline multiple", "SM",
       []() -> gisO_& {
         // Starts {1, 50} over three vertices: the second start, 50, is past nv 3.
         return object(Kind::PlineMultiple, {{0, 0}, {1, 1}, {2, 0}}, {1, 50});
       },
       bad + "i           =          2\n"
             "gisO_%ir(i) =         50\n"
             "gisO_%nr    =          2\n"
             "nv          =          3\n"},
      {"region, first ring beyond", "SM",
       []() -> gisO_& {
         return object(Kind::Region, {{0, 0}, {1, 1}, {2, 0}}, {4});
       },
       bad + "i           =          1\n"
             "gisO_%ir(i) =          4\n"
             "gisO_%nr    =          1\n"
             "nv          =          3\n"},
      {"region, last ring beyond", "S",
       []() -> gisO_& {
         // Starts 1, 5, 6 rise, but the third, 6, is past nv 5.
         return object(Kind::Region, {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {5, 5}}, {1, 5, 6});
       },
       bad + "i           =          3\n"
             "gisO_%ir(i) =          6\n"
             "gisO_%nr    =          3\n"
             "nv          =          5\n"},
      {"line of two parts without vertices", "S",
       []() -> gisO_& {
         // Two parts over no vertices: the first start, 1, is already past nv 0.
         return object(Kind::Line, {}, {1, 2});
       },
       bad + "i           =          1\n"
             "gisO_%ir(i) =          1\n"
             "gisO_%nr    =          2\n"
             "nv          =          0\n"},
      // A .mif has no form for an object without vertices.
      {"empty pline", "M", []() -> gisO_& { return object(Kind::Pline, {}); },
       bad + "i           =          1\n"
             "gisO_%ir(i) =          1\n"
             "gisO_%nr    =          1\n"
             "nv          =          0\n"},
      {"empty region", "M", []() -> gisO_& { return object(Kind::Region, {}); },
       bad + "i           =          1\n"
             "gisO_%ir(i) =          1\n"
             "gisO_%nr    =          1\n"
             "nv          =          0\n"},
      // The .mif Line is written from vertices 1 and 2.
      {"line of one vertex", "M",
       []() -> gisO_& {
         return object(Kind::Line, {{4, 4}});
       },
       "\nShould not be here [gisO_%isLine with gisVertexBuffer%nv < 2] - please contact "
       "help@example.org.\n"
       "GIS Layer   =          1\n"
       "nv          =          1\n"},
  };
  for (const Case& c : cases) {
    // Each case runs once for each letter of its layers string.
    for (const char* kind = c.layers; *kind != '\0'; ++kind) {
      const bool mif = *kind == 'M';
      const std::string name = std::string(c.name) + (mif ? ", mif" : ", shapefile");
      TempDir dir;
      // The layer with one good object; the case's object follows it in the child only.
      auto start = [&](const std::string& base) {
        files::echoScreen = false;
        files::promptOnExit = false;
        fresh_module();
        if (mif) {
          mif_output(1, base);
        } else {
          shp_output(1, base, "LR");
        }
        output_columns({{"ID", "Integer", 0}});
        gisWriteHeader(1);
        data_line("1");
        gisO_& good = object(Kind::Pline, {{0, 0}, {3, 4}});
        gisWriteObject(1, good);
        gisWriteRecord(1, good);
      };
      // The child writes the good object, then the bad one, and leaves through the failure path,
      // whose exit routine closes the layer.
      const auto r = run_child([&] {
        start(dir.file("bad"));
        gisWriteObject(1, c.object());
      });
      EXPECT_TRUE(r.exited) << name;
      EXPECT_NE(r.status, 0) << name;
      EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << name << "\n" << r.out;
      // The parent runs the same start on a second base and closes it normally, which gives the
      // files the child should have left behind.
      start(dir.file("good"));
      close_output(1);
      const std::vector<std::string> files =
          mif ? std::vector<std::string>{".mif", ".mid"}
              : std::vector<std::string>{"_L.shp", "_L.shx", "_L.dbf", "_R.shp", "_R.shx"};
      for (const std::string& f : files)
        EXPECT_EQ(TempDir::read(dir.file("bad") + f), TempDir::read(dir.file("good") + f))
            << name << " " << f;
    }
  }
}

// A record that fails is not counted: the .dbf that the exit routine finishes holds the
// records before it, and its header says so.
TEST(WriteFailures, DbaseCountIsTheRecordsWritten) {
  messages::supportAddress() = "help@example.org";
  // One run goes through gisWriteRecord and the other through gisWriteRecordLarge.
  for (const bool large : {false, true}) {
    TempDir dir;
    const std::string base = dir.file("pts");
    const auto r = run_child([&] {
      files::echoScreen = false;
      files::promptOnExit = false;
      fresh_module();
      shp_output(1, base, "P");
      output_columns({{"Name", "Char", 8}});
      gisWriteHeader(1);
      // The second line lacks its closing quote, so its record cannot be read.
      for (const char* line : {R"("one")", R"("two)"}) {
        gisO_& o = object(Kind::Point, {{1, 2}});
        gisWriteObject(1, o);
        if (large) {
          assign_text(gisDataLineLarge, line);
          gisWriteRecordLarge(1, o);
        } else {
          data_line(line);
          gisWriteRecord(1, o);
        }
      }
    });
    const std::string routine = large ? "dbfdatalinelarge" : "dbfdataline";
    // The output must begin with the message that names the reader routine of the path used.
    EXPECT_EQ(r.out.rfind("\nShould not be here [" + routine + "] - please contact", 0), 0u)
        << r.out;
    const std::string dbf = TempDir::read(base + "_P.dbf");
    EXPECT_EQ(le32(dbf, 4), 1) << routine;
    // The file holds the 65 header bytes, the one good record (flag + "one" padded to 8) and the
    // end byte, with nothing from the failed record.
    EXPECT_EQ(dbf, dbf.substr(0, 65) + " one     \x1a") << routine;
  }
}

TEST(WriteFailures, DbaseHeadersAndRecords) {
  TempDir dir;
  const std::string base = dir.file("d");
  // Builds a body that opens a point layer with the given columns and writes its header, where
  // these checks fail.
  auto header_with = [base](std::vector<Column> columns) {
    return [base, columns] {
      fresh_module();
      shp_output(1, base, "P");
      output_columns(columns);
      gisWriteHeader(1);
    };
  };
  std::vector<Failure> cases = {
      {"no columns", header_with({}),
       "\nERROR 0319 - No attributes specified when writing .dbf file.\n"},
      {"unknown type", header_with({{"A", "Integer", 0}, {"B", "SmallInt", 0}}),
       "\nShould not be here [Unrecognised DBF field] - please contact help@example.org.\n"},
      {"zero width", header_with({{"A", "Char", 0}}),
       "\nERROR 0412 - dbf field length of 0 is outside allowable range of 1 to 255 when writing "
       "dbf file.\n"},
      {"wide", header_with({{"A", "Decimal", 256}}),
       "\nERROR 0412 - dbf field length of 256 is outside allowable range of 1 to 255 when "
       "writing dbf file.\n"},
      {"unreadable line",
       [base] {
         fresh_module();
         shp_output(1, base, "P");
         output_columns({{"A", "Char", 5}, {"B", "Integer", 0}});
         gisWriteHeader(1);
         // The quote never closes, so the line cannot be split into fields; the message repeats it
         // with its trailing blanks trimmed.
         data_line(R"("open, 2     )");
         gisWriteRecord(1, object(Kind::Point, {}));
       },
       "\nShould not be here [dbfdataline] - please contact help@example.org.\n\"open, 2\n"},
      {"unreadable large line",
       [base] {
         fresh_module();
         shp_output(1, base, "P");
         output_columns({{"A", "Char", 5}});
         gisWriteHeader(1);
         // The message repeats only the first 1000 characters of the line: the quote and 999 x.
         assign_text(gisDataLineLarge, "\"" + std::string(1200, 'x'));
         gisWriteRecordLarge(1, object(Kind::Point, {}));
       },
       "\nShould not be here [dbfdatalinelarge] - please contact help@example.org.\n\"" +
           std::string(999, 'x') + "\n"},
  };
  // 129 columns exceed the table.
  cases.push_back({"129 columns",
                   [base] {
                     fresh_module();
                     shp_output(1, base, "P");
                     output_columns({{"A", "Integer", 0}});
                     // After output_columns has set one column, the count is raised past the 128
                     // fields the table holds.
                     gisOutputHeader.gisOutColumns = 129;
                     gisWriteHeader(1);
                   },
                   "\nERROR 0411 - Exceeded maximum number of dbf Fields trying to write dbf "
                   "file.\n"});
  // 128 fields of 600 characters sum beyond the largest record.
  cases.push_back({"sum of lengths",
                   [base] {
                     fresh_module();
                     shp_output(1, base, "P");
                     output_columns({{"A", "Char", 255}});
                     for (int i = 0; i < 128; ++i) {
                       // 128 fields of 600 sum to 76 800, past 32 767; the sum is reported
                       // although 600 also breaks the 255 limit of a single field, so the sum is
                       // checked first.
                       assign_text(gisOutputHeader.gisOutType[static_cast<std::size_t>(i)], "Char");
                       gisOutputHeader.gisOutWidth[static_cast<std::size_t>(i)] = 600;
                     }
                     gisOutputHeader.gisOutColumns = 128;
                     gisWriteHeader(1);
                   },
                   "\nShould not be here [dbfTotLen>32767] - please contact help@example.org.\n"});
  expect_failures(cases);

  // A field whose length fails the check leaves its name, type and four zero bytes written;
  // the exit routine then closes the layer, which ends the .dbf with its end byte.
  const auto r = run_child([&] {
    files::echoScreen = false;
    files::promptOnExit = false;
    fresh_module();
    shp_output(1, base, "P");
    // The second column's width of 0 fails the length check.
    output_columns({{"Good", "Integer", 0}, {"Bad", "Char", 0}});
    gisWriteHeader(1);
  });
  const std::string dbf = TempDir::read(base + "_P.dbf");
  // The 32-byte header, the Good descriptor, 16 bytes of Bad's descriptor (name 11, type 1, four
  // zeros) and the end byte.
  ASSERT_EQ(dbf.size(), 32u + 32 + 16 + 1);
  EXPECT_EQ(dbf.back(), '\x1a');
  EXPECT_EQ(dbf.substr(64, 16),
            std::string("Bad") + std::string(8, '\0') + "C" + std::string(4, '\0'));
}

}  // namespace
}  // namespace vq2::gis
