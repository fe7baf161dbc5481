/*
 * Tests that reading a layer header from a .mif, .dbf or shapefile prints the expected summary,
 * stores the expected header fields, and ends the run with the expected error on malformed input.
 * Each test writes its files through the GisTest fixture, then runs gisOpenLayer and gisReadHeader
 * inside run_child, so a header error that exits the process only ends the child. After opening,
 * the child prints a "<" marker so that after_open can drop whatever the open printed. Failure
 * cases check the child's exit and the message through expect_message.
 */
#include <gtest/gtest.h>

#include <string>

#include "gis/gis.h"
#include "gis_files.h"
#include "platform/unit_service.h"
#include "support/child.h"

namespace vq2::gis {
namespace {

using test::run_child;
using namespace test_files;

class Header : public GisTest {
 protected:
  // Opens the .mif (with an empty .mid) and reads its header in a child; the console text.
  test::ChildResult read_mif(const std::string& mif) {
    // read_mif rewrites h.mif on every call, so each loop case in MifHeaderFailures starts from
    // its own text.
    write("h.mif", mif);
    write("h.mid", "");
    return run_child([&] {
      const int32_t id = gisOpenLayer(path("h.mif"), "", "I ", false);
      // Separates output from gisOpenLayer and output from gisReadHeader; after_open splits on
      // this marker.
      std::printf("<\n");
      gisReadHeader(id);
      // This is the one layer opened in the child, and the test reads it as layers[0].
      const GisLayerHeader& h = layers[0].header;
      // The brackets show that a leading space survives trimming: "Area  Float" is stored with
      // type " Float", and a line with no type ("Only") gives an empty type.
      for (int i = 0; i < h.mifNAttributes; ++i)
        std::printf("[%s|%s]\n", std::string(trimmed(text_view(h.mifAttributeName[i]))).c_str(),
                    std::string(trimmed(text_view(h.mifAttributeType[i]))).c_str());
      std::string next;
      // Reads the line after the header to show where reading stopped; in these tests it is the
      // line just after the Data line.
      platform::read_line(h.mifUnit, next);
      std::printf("next: %s\n", next.c_str());
    });
  }
  // Returns the text after the first "<\n"; if the child never printed the marker, it returns the
  // whole output so a failure still shows everything.
  static std::string after_open(const test::ChildResult& c) {
    const auto p = c.out.find("<\n");
    return p == std::string::npos ? c.out : c.out.substr(p + 2);
  }
};

TEST_F(Header, MifAttributeDefinitions) {
  // The keywords are matched in any case ("COLUMNS", "DATA"), and all four definitions are read
  // even though "Area" and "Only" are not indented.
  const auto c = read_mif(
      "Version 300\nCharset \"WindowsLatin1\"\nCOLUMNS 4\n  ID Integer\n  Name Char(20)\n"
      "Area  Float\nOnly\nDATA\nPoint 1 2\n");
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(
      after_open(c),
      "4 MIF Fields: Name [#/Type]: ID [1/Integer]  Name [2/Char(20)]  Area [3/ Float]  "
      "Only [4/]  \n[ID|Integer]\n[Name|Char(20)]\n[Area| Float]\n[Only|]\nnext: Point 1 2\n");
}

// After the definitions, the search for the Data line passes over lines that merely hold the
// letters.
TEST_F(Header, MifDataLineByItsFirstWord) {
  // With Columns 1 only "ID Integer" is a definition; "Metadata note" is then skipped on the way
  // to "data".
  const auto c = read_mif("Columns 1\n  ID Integer\n  Metadata note\n  data\nPoint 1 2\n");
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(after_open(c), "1 MIF Fields: Name [#/Type]: ID [1/Integer]  \n[ID|Integer]\n"
                           "next: Point 1 2\n");
}

TEST_F(Header, MifHeaderFailures) {
  struct Case {
    const char* mif;
    const char* message;
  };
  // Cases in order: an indented Columns line, no Columns line, zero columns, 300 columns over the
  // 256 limit, fewer definitions than the count before end of file, and no Data line before the
  // objects.
  const Case cases[] = {
      {"Version 300\n  Columns 3\n  ID Integer\nData\n",
       "ERROR 0314 - Could not read number of attributes in .mif file"},
      {"Version 300\nData\n", "ERROR 0314 - Could not read number of attributes in .mif file"},
      {"Columns 0\nData\n", "ERROR 0319 - No attributes specified in .mif file."},
      {"Columns 300\nData\n",
       "ERROR 0314 - Could not read number of attributes in .mif file\n"
       "               300 attributes given, the limit is 256."},
      {"Columns 2\n  ID Integer\n",
       "ERROR 0316 - Could not read attribute definitions in .mif file"},
      {"Columns 1\n  ID Integer\nPoint 1 2\n",
       "ERROR 0313 - Could not find start of \"Data\" block in .mif file."},
  };
  for (const Case& k : cases) {
    const auto c = read_mif(k.mif);
    // Every case must end with a normal exit and a nonzero status, not a crash.
    EXPECT_TRUE(c.exited);
    EXPECT_NE(c.status, 0);
    expect_message(c, k.message);
  }
}

TEST_F(Header, DbfFieldDescriptors) {
  // The dbf is built with 7 as its stated record count but no records, so the count printed comes
  // from the header. The expected names show "-" and the embedded NUL dropped, and "%%" shown as
  // "X". The record length 225 is 20 + 200 + 5, the sum of the field lengths.
  const std::string name = write(
      "t.dbf",
      dbf({{"ROAD-NAME", 'C', 20}, {"%%", 'N', 200}, {std::string("ID\0X", 4), 'N', 5}}, {}, 7));
  const auto c = run_child([&] {
    const int32_t id = gisOpenLayer(name, "", "I ", true);
    std::printf("<\n");
    gisReadHeader(id);
    const DbfState& d = layers[0].dbf[0];
    std::printf("%d %d %d %d\n", d.dbfNFields, d.dbfRecordLength, d.dbfHeaderRecords,
                gisNumberRecords(id));
  });
  EXPECT_EQ(after_open(c),
            "DBF file contains 7 records.\n3 DBF Fields (Name [#/Type/Length]): ROADNAME [1/C/20]  "
            "X [2/N/200]  IDX [3/N/5]  \n3 225 7 7\n");
}

TEST_F(Header, DbfHeaderFailures) {
  // 129 fields is enough to pass the field limit that error 0401 reports.
  std::vector<Field> many(129, Field{"F", 'N', 1});
  std::string truncated = dbf({{"A", 'C', 3}}, {}, 0, false);
  // Keeps the 32-byte main header plus 20 bytes of the first field descriptor, so the file ends
  // partway through a descriptor.
  truncated.resize(32 + 20);
  struct Case {
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {dbf({}, {}, 0), "ERROR 0319 - No attributes specified in .dbf file."},
      {truncated, "ERROR 0404 - End of .dbf file encountered whilst reading header."},
      {dbf(many, {}, 0), "ERROR 0401 - Exceeded maximum number of dbf Fields."},
      {dbf({{"A", 'C', 0}}, {}, 0),
       "ERROR 0402 - dbf field length of 0 is outside allowable range of 1 to 255."},
      {std::string(10, '\0'), "ERROR 0404 - End of .dbf file encountered whilst reading header."},
  };
  for (const Case& k : cases) {
    const std::string name = write("f.dbf", k.bytes);
    const auto c = run_child([&] {
      const int32_t id = gisOpenLayer(name, "", "I ", true);
      std::printf("<\n");
      gisReadHeader(id);
    });
    expect_message(c, k.message);
  }
}

TEST_F(Header, ShapefileHeaderWithAndWithoutIndex) {
  // One point shape at (5, 6). The .shp is 100 header bytes plus 8 record-header bytes plus 20
  // content bytes, which is 128 bytes or 64 16-bit words; this is the Length 64 expected below.
  auto [shp, shx] = shapefile({Shape{1, {}, {{5, 6}}}}, 1);
  // The index states other values: the stored ones are those of the .shp.
  shx = main_header(54, 8, 9, 9, 9, 9) + shx.substr(100);
  write("p.shp", shp);
  write("p.shx", shx);
  write("p.dbf", dbf({{"ID", 'N', 4}}, {" 1234"}, 1));
  write("q.shp", shp);
  write("q.dbf", dbf({{"ID", 'N', 4}}, {" 1234"}, 1));
  for (const char* f : {"p.shp", "q.shp"}) {
    const std::string name = path(f);
    const bool indexed = f[0] == 'p';
    const auto c = run_child([&] {
      const int32_t id = gisOpenLayer(name, "", "I ", false);
      std::printf("<\n");
      gisReadHeader(id);
      const ShpState& s = layers[0].shp[0];
      std::printf("%d %d %d %d %g %g %g %g %d %d %d\n", s.shpFileCode, s.shpFileLength,
                  s.shpVersion, s.shpHeaderType, s.shpXMin, s.shpYMin, s.shpXMax, s.shpYMax,
                  s.shpUnitBE, s.shxUnitLE, s.shxUnitBE > 0 ? 1 : 0);
    });
    // The .shx header line is printed only when an index exists, and its values are printed but
    // not stored.
    const std::string head = indexed ? "ShapefileX Code: 9994  Length: 54\n"
                                       "ShapefileX Version: 1000  Type: 8\n"
                                     : "";
    EXPECT_EQ(after_open(c), head +
                                 "Shapefile Code: 9994  Length: 64\n"
                                 "Shapefile Version: 1000  Type: 1\n"
                                 "DBF file contains 1 records.\n"
                                 "1 DBF Fields (Name [#/Type/Length]): ID [1/N/4]  \n"
                                 "9994 64 1000 1 1 2 3 4 0 0 " +
                                 std::string(indexed ? "1" : "0") + "\n");
    if (!indexed) {
      // Searched in the whole output, since this message is printed while opening, before the
      // marker.
      EXPECT_NE(c.out.find("\nNo .shx file found.  Sequential reading of .shp file being used.\n"),
                std::string::npos);
    }
  }
}

TEST_F(Header, TruncatedShapefileHeader) {
  const auto [shp, shx] = shapefile({}, 1);
  write("t.dbf", dbf({{"ID", 'N', 4}}, {}, 0));
  for (bool indexed : {true, false}) {
    // Removes the index left by the previous pass, so the unindexed pass really has no .shx.
    std::filesystem::remove(path("t.shx"));
    // 60 bytes is shorter than the 100-byte main header, so both passes fail the same way.
    write("t.shp", shp.substr(0, 60));
    if (indexed) write("t.shx", shx);
    const auto c = run_child([&] {
      const int32_t id = gisOpenLayer(path("t.shp"), "", "I ", false);
      std::printf("<\n");
      gisReadHeader(id);
    });
    expect_message(c, "ERROR 0428 - End of .shp file encountered whilst reading header.");
  }
}

// An index or main file shorter than the file length of its own header ends the run when the
// header is read, before any object: the lengths are named in bytes.
TEST_F(Header, ShapefileShorterThanItsHeaderStates) {
  const auto [shp, shx] = shapefile(
      {Shape{1, {}, {{1, 2}}}, Shape{1, {}, {{3, 4}}}, Shape{1, {}, {{5, 6}}}}, 1);
  write("c.dbf", dbf({{"ID", 'N', 4}}, {"    1", "    2", "    3"}, 3));
  ASSERT_EQ(shx.size(), 124u);  // three entries of 8 bytes
  ASSERT_EQ(shp.size(), 184u);  // three records of 28 bytes
  struct Case {
    bool indexed;
    const char* cut;  // the file that lost its last entry or record
    const char* lengths;
  };
  const Case cases[] = {
      {true, "c.shx", " holds 116 bytes, its header states 124."},
      {true, "c.shp", " holds 156 bytes, its header states 184."},
      {false, "c.shp", " holds 156 bytes, its header states 184."},
  };
  for (const Case& k : cases) {
    const bool cutIndex = std::string_view(k.cut) == "c.shx";
    std::filesystem::remove(path("c.shx"));
    // With cutIndex, the index drops its last 8-byte entry (124 to 116) while the .shp stays
    // whole. Otherwise the .shp drops its last 28-byte record (184 to 156).
    if (k.indexed) write("c.shx", shx.substr(0, cutIndex ? 116 : 124));
    write("c.shp", shp.substr(0, cutIndex ? 184 : 156));
    const auto c = run_child([&] {
      const int32_t id = gisOpenLayer(path("c.shp"), "", "I ", false);
      gisReadHeader(id);
      std::printf("header read\n");
    });
    expect_message(c, "ERROR 0428 - End of .shp file encountered whilst reading header.\n"
                      "               " + path(k.cut) + k.lengths);
    // The missing line shows the run ended inside gisReadHeader.
    EXPECT_EQ(c.out.find("header read"), std::string::npos) << c.out;
  }
}

TEST_F(Header, AttributeOnlyShapefileReadsOnlyTheDbf) {
  // This .shp is not a valid shapefile. The expected output holds only .dbf lines, showing that
  // opening the .dbf with the last argument true never reads the .shp header.
  write("a.shp", "not read");
  const std::string name = write("a.dbf", dbf({{"ID", 'N', 4}}, {}, 0));
  const auto c = run_child([&] {
    const int32_t id = gisOpenLayer(name, "", "I ", true);
    std::printf("<\n");
    gisReadHeader(id);
  });
  EXPECT_EQ(after_open(c),
            "DBF file contains 0 records.\n1 DBF Fields (Name [#/Type/Length]): ID [1/N/4]  \n");
}

}  // namespace
}  // namespace vq2::gis
