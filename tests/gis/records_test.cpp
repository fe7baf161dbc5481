#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gis/gis.h"
#include "gis_files.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/ogrinfo.h"

namespace vq2::gis {
namespace {

using test::run_child;
using namespace test_files;

gisO_ g_object;

std::string left(std::string v, std::size_t w) {
  v.resize(w, ' ');
  return v;
}
std::string right(const std::string& v, std::size_t w) {
  return std::string(w - v.size(), ' ') + v;
}

class Records : public GisTest {
 protected:
  int32_t open_dbf(const std::string& bytes) {
    const std::string name = write("r.dbf", bytes);
    const int32_t id = gisOpenLayer(name, "", "I ", true);
    gisReadHeader(id);
    return id;
  }
  // Reads the next record into a line of the given length: "T|line" or "F|line".
  std::string next(int32_t id, std::size_t length = 60) {
    std::string line(length, '#');
    const bool ok = gisReadRecord(id, g_object, MutableText(line.data(), line.size()));
    return std::string(ok ? "T|" : "F|") + std::string(trimmed(line));
  }
  // Writes a .mif of one integer column with these object lines, and its .mid, then reads the
  // layer in a child as a host does: per object its sections, then its record, until the end
  // of the layer. Prints "<", a line "TYPE record" per object, then "done".
  test::ChildResult read_pair(const std::string& objects, const std::string& mid) {
    write("p.mif", "Version 300\nColumns 1\n  ID Integer\nData\n" + objects);
    write("p.mid", mid);
    return run_child([&] {
      const int32_t id = gisOpenLayer(path("p.mif"), "", "I ", false);
      gisReadHeader(id);
      std::vector<double> x(10), y(10);
      std::printf("<\n");
      while (!layers[id - 1].layerEOF && gisObjectType(id, g_object)) {
        for (int32_t s = 0; s < g_object.ns; ++s) {
          int32_t n = 0;
          double rx = 0, ry = 0, a = 0, l = 0;
          gisReadObject(id, g_object, x, y, 10, n, rx, ry, a, l, true);
        }
        const std::string record = next(id).substr(2);
        std::printf("%s %s\n", std::string(trimmed(text_view(g_object.typeName))).c_str(),
                    record.c_str());
        std::fflush(stdout);
      }
      std::printf("done\n");
    });
  }
};

TEST_F(Records, DbfFieldConversions) {
  const std::vector<Field> fields = {
      {"NAME", 'C', 10}, {"VALUE", 'N', 8}, {"FLAG", 'L', 1}, {"DAY", 'D', 8}};
  const int32_t id =
      open_dbf(dbf(fields,
                   {" " + left("a\"b\"c", 10) + right("12.5", 8) + "T" + "20240131",
                    "*" + left("deleted", 10) + right("1", 8) + "F" + "20240101",
                    std::string(1, '\0') + left("", 10) + "********" + "F" + left("", 8),
                    " " + left("  x  y", 10) + right("-3.25e2", 8) + "?" + left("", 8)},
                   3));
  EXPECT_EQ(next(id), "T|\"a b c\",    12.5,0,20240131");
  EXPECT_EQ(next(id), "F|");
  EXPECT_EQ(next(id), "T|\"\",0,0,0");
  EXPECT_EQ(next(id), "T|\"  x  y\", -3.25e2,0,0");
  EXPECT_EQ(layers[0].dbf[0].dbfRecordCount, 3);
  EXPECT_FALSE(layers[0].layerEOF);
  EXPECT_EQ(next(id), "F|");  // the end marker; the counts agree
  EXPECT_TRUE(layers[0].layerEOF);
  // A text field cut at the end of the caller's line, closing quote included.
  gisGotoBeginningOfData(id);
  EXPECT_EQ(next(id, 6), "T|\"a b c");
}

// Some writers pad fields with NUL bytes, or fill empty ones with them. The NULs read as
// blanks: padded values as GDAL reads them, a field of NULs as a blank field.
TEST_F(Records, DbfNulBytesReadAsBlanks) {
  const std::vector<Field> fields = {
      {"NAME", 'C', 10}, {"POP", 'N', 10}, {"LON", 'N', 12, 4}, {"DAY", 'D', 8}, {"FLAG", 'L', 1}};
  const std::string nuls(3, '\0');
  const int32_t id =
      open_dbf(dbf(fields,
                   {" Main St" + nuls + "3444165" + nuls + "-122.4194" + nuls + "20240131" + "T",
                    " " + std::string(41, '\0')},
                   2));
  EXPECT_EQ(next(id), "T|\"Main St\",3444165,-122.4194,20240131,0");
  EXPECT_EQ(next(id), "T|\"\",0,0,0,0");
  EXPECT_EQ(next(id), "F|");
  if (!test::have_ogrinfo()) return;
  const std::string all = test::ogrinfo("-al", path("r.dbf"));
  for (const char* expected : {"NAME (String) = Main St\n", "POP (Integer64) = 3444165\n",
                               "LON (Real) = -122.4194\n", "DAY (Date) = 2024/01/31\n"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

TEST_F(Records, DbfEndsAndFailures) {
  const std::vector<Field> fields = {{"ID", 'N', 3}};
  // Fewer records than the header states: WARNING 0405 at the marker.
  auto child = run_child([&] {
    const int32_t id = open_dbf(dbf(fields, {"   1", "*  2"}, 3));
    std::printf("<\n");
    for (int i = 0; i < 3; ++i) std::printf("%s\n", next(id).c_str());
  });
  EXPECT_EQ(child.out.substr(child.out.find("<\n") + 2),
            "T|  1\nF|\n\nWARNING 0405 - Insufficient number of records found in .dbf file.  File "
            "maybe corrupt.\n               Found 1, expecting 3.\nF|\n");
  // No end marker: the end flag follows the file's end, and a further read is ERROR 0408.
  child = run_child([&] {
    const int32_t id = open_dbf(dbf(fields, {"   1"}, 1, false));
    const std::string first = next(id);
    std::printf("%s %d\n", first.c_str(), layers[0].layerEOF ? 1 : 0);
    next(id);
  });
  EXPECT_NE(child.out.find("T|  1 1\n"), std::string::npos) << child.out;
  expect_message(child, "ERROR 0408 - End of .dbf file encountered whilst reading record.");
  child = run_child([&] { next(open_dbf(dbf(fields, {"  1"}, 1, false).substr(0, 32 + 33 + 2))); });
  expect_message(child, "ERROR 0408 - End of .dbf file encountered whilst reading record.");
  child = run_child([&] { next(open_dbf(dbf(fields, {"A123"}, 1))); });
  expect_message(child,
                 "ERROR 0406 - Unrecognised record identifier found in .dbf file.\n"
                 "Character = A [65]\nData line thus far =");
}

TEST_F(Records, DbfRecordsStartAtTheStatedHeaderLength) {
  // Header bytes after the terminator (a backlink area of 263 bytes, or bytes that would read
  // as records) are passed over; a stated length short of the terminator's end is not used.
  const std::vector<Field> fields = {{"ID", 'N', 3}};
  const struct {
    std::string extra;
    int32_t headerLength;
  } cases[] = {{std::string(263, '\0'), -1}, {" 99*  8", -1}, {"", 0}, {"", 64}, {"", 65}};
  for (const auto& c : cases) {
    int32_t id = open_dbf(dbf(fields, {"   1", "  22"}, 2, true, c.extra, c.headerLength));
    EXPECT_EQ(next(id), "T|  1");
    EXPECT_EQ(next(id), "T| 22");
    EXPECT_EQ(next(id), "F|");
    EXPECT_TRUE(layers[0].layerEOF);
    gisGotoBeginningOfData(id);
    EXPECT_EQ(next(id), "T|  1");
    gisCloseLayer(id);
  }
}

TEST_F(Records, MidLinesAndRecordCounts) {
  write("m.mif", "Version 300\nColumns 1\n  ID Integer\nData\nPoint 1 1\nPoint 2 2\n");
  write("m.mid", "1\n\"two, 2\"\n");
  const auto child = run_child([&] {
    const int32_t id = gisOpenLayer(path("m.mif"), "", "I ", false);
    gisReadHeader(id);
    std::printf("<%d\n", gisNumberRecords(id));
    for (int i = 0; i < 2; ++i) {
      const std::string line = next(id);
      std::printf("%s %d\n", line.c_str(), layers[0].layerEOF ? 1 : 0);
    }
    std::printf("%d\n", gisNumberRecords(id));
    std::printf("%s\n", next(id).c_str());  // rewound by the count
    next(id);
    assign_text(g_object.typeName, "POINT");
    next(id);
  });
  // The last record leaves the end flag to the .mif, which has not been read.
  const std::string expected = "<2\nT|1 0\nT|\"two, 2\" 0\n2\nT|1\n\nERROR";
  const std::string out = child.out.substr(child.out.find('<'));
  EXPECT_EQ(out.substr(0, expected.size()), expected);
  expect_message(child,
                 "ERROR 0254 - Failed to read object attribute data record for a POINT object in "
                 "GIS layer.");
  write("e.mid", "");
  write("c.csv", "a,b\n1,2\n3,4\n4,5\n5,6\n6,7\n");
  EXPECT_EQ(gisNumberRecords(gisOpenLayer(path("e.mid"), "", "I ", true)), 0);
  EXPECT_EQ(gisNumberRecords(gisOpenLayer(path("c.csv"), "", "I ", true)), 6);
}

// A .mif whose objects end while its .mid still holds records (blank lines at the end of the
// .mid are none) ends the run naming both counts, whether the end is met by the type search
// or by the object read; the records of the objects read are delivered up to then.
TEST_F(Records, MifEndingBeforeItsMidRecords) {
  struct Case {
    const char* objects;
    const char* mid;
    const char* out;     // the objects read with their records
    const char* counts;  // the counts of the end of the run; none: "done"
  };
  const Case cases[] = {
      {"Point 1 1\nPoint 2 2\n", "1\n2\n\n  \n", "POINT 1\nPOINT 2\n", nullptr},
      {"Point 1 1\nPoint 2 2\n", "1\n2\n3\n", "POINT 1\n", "2, records in the .mid file: 3"},
      {"Point 1 1\nPoint 2 2\n", "1\n\n3\n\n", "POINT 1\n", "2, records in the .mid file: 3"},
      {"Pline 2\n0 0\n1 1\n", "1\n2\n", "", "1, records in the .mid file: 2"},
      {"Point 1 1\nRegion 1\n 4\n0 0\n1 0\n0 1\n0 0\n    Pen (1,2,0)\n", "1\n2\n3\n",
       "POINT 1\nREGION 2\n", "2, records in the .mid file: 3"},
  };
  for (const Case& c : cases) {
    const auto child = read_pair(c.objects, c.mid);
    const std::string out = child.out.substr(child.out.find("<\n") + 2);
    if (c.counts == nullptr) {
      EXPECT_EQ(child.status, 0);
      EXPECT_EQ(out, std::string(c.out) + "done\n");
      continue;
    }
    const std::string message = "ERROR 0309 - Unexpected end of .mif file encountered.\n"
                                "               Objects in the .mif file: " +
                                std::string(c.counts) + ".";
    EXPECT_EQ(out.substr(0, std::string(c.out).size() + message.size() + 2),
              std::string(c.out) + "\n" + message + "\n")
        << c.objects;
    expect_message(child, message);
  }
}

// A .mid that ends before the objects of its .mif does not end the layer: the object without a
// record ends the run with ERROR 0254 when its record is read, after its coordinates as here.
// Style lines after the last object do not hide the end of a pair that matches.
TEST_F(Records, MidEndingBeforeItsMifObjects) {
  struct Case {
    const char* objects;
    const char* mid;
    const char* out;      // the objects read with their records
    const char* missing;  // the object whose record is missing; none: "done"
  };
  const Case cases[] = {
      {"Point 1 1\nPoint 2 2\nPoint 3 3\n", "1\n2\n", "POINT 1\nPOINT 2\n", "POINT"},
      {"Point 1 1\nPline 2\n0 0\n1 1\n    Pen (1,2,0)\n", "1\n", "POINT 1\n", "PLINE"},
      {"Point 1 1\n    Symbol (35,0,12)\nPoint 2 2\n    Symbol (35,0,12)\n", "1\n2\n",
       "POINT 1\nPOINT 2\n", nullptr},
  };
  for (const Case& c : cases) {
    const auto child = read_pair(c.objects, c.mid);
    const std::string out = child.out.substr(child.out.find("<\n") + 2);
    if (c.missing == nullptr) {
      EXPECT_EQ(child.status, 0);
      EXPECT_EQ(out, std::string(c.out) + "done\n") << c.objects;
      continue;
    }
    EXPECT_EQ(out.substr(0, std::string(c.out).size()), c.out) << c.objects;
    EXPECT_EQ(out.find("done"), std::string::npos) << c.objects;
    expect_message(child, "ERROR 0254 - Failed to read object attribute data record for a " +
                              std::string(c.missing) + " object in GIS layer.");
  }
}

// A quoted .mid value may hold line breaks: the record goes on over the following lines while
// a quoted value is open, each break read as a blank, and the counts are of records.
TEST_F(Records, QuotedMidValuesOverLineBreaks) {
  write("q.mif",
        "Version 300\nColumns 2\n  ID Integer\n  Note Char(40)\nData\n"
        "Point 1 1\nPoint 2 2\nPoint 3 3\n");
  write("q.mid", "1,\"one\"\n2,\"two\n\nlines, \"\"three\"\"\"\n3,\"a \"\"b\"\" c\"\n");
  const auto child = run_child([&] {
    const int32_t id = gisOpenLayer(path("q.mif"), "", "I ", false);
    gisReadHeader(id);
    std::printf("<%d\n", gisNumberRecords(id));
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<double> x(2), y(2);
      while (!layers[id - 1].layerEOF && gisObjectType(id, g_object)) {
        int32_t n = 0;
        double rx = 0, ry = 0, a = 0, l = 0;
        gisReadObject(id, g_object, x, y, 2, n, rx, ry, a, l, true);
        std::printf("%g %s\n", x[0], next(id).c_str());
      }
      if (pass == 0) gisGotoBeginningOfData(id);
    }
    std::printf("done\n");
  });
  const std::string records =
      "1 T|1,\"one\"\n2 T|2,\"two  lines, \"\"three\"\"\"\n3 T|3,\"a \"\"b\"\" c\"\n";
  EXPECT_EQ(child.status, 0);
  const std::string out = child.out.substr(child.out.find('<'));
  EXPECT_EQ(out.substr(0, 3 + records.size()), "<3\n" + records) << out;
  EXPECT_EQ(out.substr(out.size() - records.size() - 5), records + "done\n") << out;
  // The same records read as an attribute-only layer.
  int32_t table = gisOpenLayer(path("q.mid"), "", "I ", true);
  EXPECT_EQ(gisNumberRecords(table), 3);
  for (const char* record :
       {"T|1,\"one\"", "T|2,\"two  lines, \"\"three\"\"\"", "T|3,\"a \"\"b\"\" c\""})
    EXPECT_EQ(next(table), record);
  EXPECT_TRUE(layers[table - 1].layerEOF);
  gisCloseLayer(table);
  // A .mid that ends inside a quoted value ends the run at that record.
  write("q.mid", "1,\"one\"\n2,\"two\n\n");
  expect_message(run_child([&] {
                   const int32_t id = gisOpenLayer(path("q.mif"), "", "I ", false);
                   gisReadHeader(id);
                   assign_text(g_object.typeName, "POINT");
                   next(id);
                   next(id);
                 }),
                 "ERROR 0254 - Failed to read object attribute data record for a POINT object in "
                 "GIS layer.\n               Record 2 of " +
                     path("q.mid") + " ends inside a quoted value.");
}

// The record named by an open quote counts from the layer's opening, whatever the slot read
// before: here a .mid read as an attribute-only layer, without a header read, in the slot of
// a layer closed after two records.
TEST_F(Records, OpenQuoteNamesItsRecordInASlotUsedAgain) {
  write("q.mif", "Version 300\nColumns 1\n  ID Integer\nData\nPoint 1 1\nPoint 2 2\n");
  write("q.mid", "1\n2\n");
  write("t.mid", "1,\"one\"\n2,\"two\"\n3,\"three\n");
  expect_message(run_child([&] {
                   int32_t id = gisOpenLayer(path("q.mif"), "", "I ", false);
                   gisReadHeader(id);
                   next(id);
                   next(id);
                   gisCloseLayer(id);
                   id = gisOpenLayer(path("t.mid"), "", "I ", true);
                   assign_text(g_object.typeName, "POINT");
                   next(id);
                   next(id);
                   next(id);
                 }),
                 "ERROR 0254 - Failed to read object attribute data record for a POINT object in "
                 "GIS layer.\n               Record 3 of " +
                     path("t.mid") + " ends inside a quoted value.");
}

TEST_F(Records, AccessorsOnShapefileLayers) {
  const auto [shp, shx] = shapefile({Shape{1, {}, {{1, 2}}}}, 1);
  write("p.shp", shp);
  write("p.shx", shx);
  write("p.dbf", dbf({{"A", 'N', 2}, {"B", 'C', 2}}, {"  1xy"}, 10));
  const int32_t id = gisOpenLayer(path("p.shp"), "", "I ", false);
  gisReadHeader(id);
  EXPECT_EQ(gisNumberAttributes(id), 2);
  EXPECT_EQ(gisNumberRecords(id), 10);
  EXPECT_EQ(test::capture_output([&] { gisGotoBeginningOfData(id); }),
            "\nRewinding GIS Layer 1...\nDBF file contains 10 records.\n2 DBF Fields (Name "
            "[#/Type/Length]): A [1/N/2]  B [2/C/2]  \n");
  const auto child = run_child([] { gisNumberRecords(0); });
  expect_fatal(child, "Should not be here gisNumberRecords[gisID=0] - please contact");
  const auto free_slot = run_child([&] { gisNumberAttributes(2); });
  expect_fatal(free_slot, "\nShould not be here [gisNumberAttributes] - please contact");
}

}  // namespace
}  // namespace vq2::gis
