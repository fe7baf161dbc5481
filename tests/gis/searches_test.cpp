/*
 * Checks the .mif header scanners: CoordSys text cleaning, the Columns and Data searches, column
 * definitions, CoordSys line lookup, header copying, and the layer-level column walk and rewind.
 * Most tests write a short text, open it on a unit and call one scanner. They then read the next
 * line to see where the scanner left the unit. Calls that report errors, warnings or fatal
 * failures run in a child process through run_child, and the test checks the child's output and
 * status.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "files/units.h"
#include "gis/gis.h"
#include "gis_files.h"
#include "messages/messages.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "velquin2.h"

namespace vq2::gis {
namespace {

using test::run_child;
using namespace test_files;

class Searches : public GisTest {
 protected:
  // Writes the text under the name and opens the returned path with mode "I ". OPENFREE puts the
  // unit it opened into unit, which is returned. The loops below give each call its own name
  // through a counter.
  int32_t open_text(const std::string& name, const std::string& text) {
    int32_t unit = 0;
    files::OPENFREE(unit, "I ", write(name, text), 80);
    return unit;
  }
};

TEST_F(Searches, CleanCoordSys) {
  // Blanks, tabs and both kinds of quote are dropped and letters are upper-cased, so the padded
  // line with a tab collapses to the expected text.
  EXPECT_EQ(mifCleanCoordSys("  CoordSys Earth Projection 8, 33, \"m\", 147\t, 0   "),
            "COORDSYSEARTHPROJECTION8,33,M,147,0");
  EXPECT_EQ(mifCleanCoordSys("coordsys earth projection 8,33,'m',147,0"),
            mifCleanCoordSys("CoordSys Earth Projection 8, 33, \"m\", 147, 0"));
}

TEST_F(Searches, FindColumnsAndData) {
  int32_t columns = 0;
  int32_t unit = open_text("a.mif", "Version 300\nColumns 3\n  ID Integer\n");
  // The count comes from the Columns line, and the unit is left just after it, so the next read
  // gives the first column definition.
  EXPECT_TRUE(mifFindColumns(unit, columns));
  EXPECT_EQ(columns, 3);
  std::string line;
  platform::read_line(unit, line);
  EXPECT_EQ(line, "  ID Integer");
  unit = open_text("b.mif", "Columns 2\n  Metadata Char(10)\n  ID Integer\nData\nPoint 1 1\n");
  mifFindDataLine(unit);
  platform::read_line(unit, line);
  EXPECT_EQ(line, "Point 1 1");
  MifColumnDefinition d;
  int k = 0;
  // As the expectations show, the name starts after leading blanks, but a leading tab stays in it.
  // The type is everything after the first blank, so extra blanks stay at its front. A one-word
  // line leaves the type empty.
  for (const auto& [text, name, type] :
       {std::tuple{"   ID Integer", "ID", "Integer"}, std::tuple{"ID   Integer", "ID", "  Integer"},
        std::tuple{"\tID Integer", "\tID", "Integer"}, std::tuple{"NoType", "NoType", ""}}) {
    const int32_t u = open_text("c" + std::to_string(++k) + ".mif", std::string(text) + "\n");
    mifReadColumnDefinition(u, d);
    EXPECT_EQ(trimmed(text_view(d.name)), std::string_view(name));
    EXPECT_EQ(trimmed(text_view(d.type)), std::string_view(type));
  }
  const auto child = run_child([&] { mifFindDataLine(open_text("d.mif", "Columns 1\n")); });
  expect_message(child, "ERROR 0313 - Could not find start of \"Data\" block in .mif file.");
}

// The Data line is the one whose first word is Data, in any case; column lines that merely
// hold the letters are passed over.
TEST_F(Searches, DataLineByItsFirstWord) {
  // Every column line holds the letters data in some case, data_2 even at its start, so only a
  // whole first word Data may match.
  const std::string columns =
      "Version 300\nColumns 4\n  Metadata Char(10)\n  DataSource Char(5)\n  Has_Data Logical\n"
      "data_2 Integer\n";
  int k = 0;
  // Any letter case, leading blanks or a tab, and trailing blanks all still count as the Data
  // line.
  for (const char* data : {"Data", "DATA", "  data", "\tData", "Data  "}) {
    const int32_t unit =
        open_text("d" + std::to_string(++k) + ".mif", columns + data + "\nPoint 1 1\n");
    mifFindDataLine(unit);
    std::string line;
    platform::read_line(unit, line);
    EXPECT_EQ(line, "Point 1 1") << data;
  }
  const auto child = run_child([&] { mifFindDataLine(open_text("n.mif", columns)); });
  expect_message(child, "ERROR 0313 - Could not find start of \"Data\" block in .mif file.");
}

// A layer whose columns are named Metadata and Region reads the same objects and records
// again after a rewind.
TEST_F(Searches, RewindPastColumnsHoldingData) {
  // Region is also a .mif object word and the line after Data is blank; the point and the
  // two-vertex polyline match the two .mid records.
  write("k.mif",
        "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 3\n"
        "  Metadata Char(10)\n  Region Char(5)\n  ID Integer\nData\n\n"
        "Point 1 2\nPline 2\n0 0\n3 4\n");
  write("k.mid", "\"m1\",\"r1\",1\n\"m2\",\"r2\",2\n");
  const auto child = run_child([&] {
    const int32_t id = gisOpenLayer(path("k.mif"), "", "I ", false);
    gisReadHeader(id);
    // Each pass prints every object's type, its vertices section by section, and its trimmed
    // record, then rewinds. Identical passes show the rewind lands after the Data line, not at a
    // column line.
    for (int pass = 0; pass < 2; ++pass) {
      static gisO_ o;
      std::vector<double> x(10), y(10);
      std::printf("<\n");
      while (!layers[id - 1].layerEOF && gisObjectType(id, o)) {
        std::printf("%s", std::string(trimmed(text_view(o.typeName))).c_str());
        for (int32_t s = 0; s < o.ns; ++s) {
          int32_t n = 0;
          double rx = 0, ry = 0, a = 0, l = 0;
          gisReadObject(id, o, x, y, 10, n, rx, ry, a, l, true);
          for (int32_t i = 0; i < n; ++i) std::printf(" %g,%g", x[i], y[i]);
        }
        std::string line(40, ' ');
        gisReadRecord(id, o, MutableText(line.data(), line.size()));
        std::printf(" {%s}\n", std::string(trimmed(line)).c_str());
      }
      gisGotoBeginningOfData(id);
    }
    std::printf(">\n");
  });
  EXPECT_EQ(child.status, 0) << child.out;
  const std::string pass = "<\nPOINT 1,2 {\"m1\",\"r1\",1}\nPLINE 0,0 3,4 {\"m2\",\"r2\",2}\n";
  // Output is compared from the first marker, since other text may come before it. Each rewind
  // adds a blank line and a Rewinding message, including the one after the second pass.
  const std::size_t at = child.out.find("<\n");
  ASSERT_NE(at, std::string::npos) << child.out;
  EXPECT_EQ(child.out.substr(at), pass + "\nRewinding GIS Layer 1...\n" + pass +
                                      "\nRewinding GIS Layer 1...\n>\n");
}

TEST_F(Searches, ColumnsWarningsPause) {
  struct Case {
    const char* text;
    const char* message;
  };
  // An indented Columns line gives warning 0314, and no Columns line at all gives 0315; either way
  // mifFindColumns returns false.
  for (const Case& c : {Case{"Version 300\n  Columns 3\n",
                             "WARNING 0314 - Problems reading number of attributes in .mif file"},
                        Case{"Version 300\nData\n",
                             "WARNING 0315 - Problems finding start of attribute definitions in "
                             ".mif file"}}) {
    const auto child = run_child(
        [&] {
          int32_t columns = 0;
          const int32_t unit = open_text("w.mif", c.text);
          std::printf("%d\n", mifFindColumns(unit, columns) ? 1 : 0);
        },
        "\n");
    EXPECT_EQ(child.status, 0);
    // The output must start with the warning between newlines and end with the printed 0.
    EXPECT_EQ(child.out.substr(0, std::string(c.message).size() + 2),
              "\n" + std::string(c.message) + "\n");
    EXPECT_EQ(child.out.substr(child.out.size() - 2), "0\n");
  }
}

TEST_F(Searches, CoordSysLines) {
  const std::string kDefault =
      "CoordSys NonEarth Units \"m\" Bounds(-9999999, -9999999) (9999999, 9999999)";
  write("p.mif", "Version 300\n  CoordSys Earth Projection 1, 0\nColumns 1\n");
  write("q.mif", "Version 300\nColumns 1\n");
  // The path has leading blanks and is padded to 300 characters, yet the file is found; the
  // returned line keeps its own leading blanks.
  EXPECT_EQ(mifReadCoordSysLine(padded("  " + path("p.mif"), 300)),
            "  CoordSys Earth Projection 1, 0");
  EXPECT_EQ(mifReadCoordSysLine(path("q.mif")), kDefault);
  int32_t unit = open_text("r.mif", "Version 300\ncoordsys Earth\n");
  EXPECT_EQ(mifFindCoordSysLine(unit), "coordsys Earth");
  const auto child = run_child(
      [&] { std::printf("[%s]\n", mifReadCoordSysLine(path("none.mif")).c_str()); }, "\n");
  EXPECT_EQ(child.status, 0);
  const std::string head = "\n\nWARNING 0307 - No MapInfo Projection or mif header file ";
  EXPECT_EQ(child.out.substr(0, head.size()), head);
  EXPECT_NE(child.out.find(path("none.mif") +
                           " found.\n               Non-Earth Coordinates will be used.  "
                           "[mifReadCoordSysLine]\n"),
            std::string::npos);
  EXPECT_NE(child.out.find("[" + kDefault + "]\n"), std::string::npos);
}

TEST_F(Searches, CopyHeader) {
  // The copy stops at the Columns line and consumes it. It drops the blanks after the Charset line
  // and turns the blank-only line into an empty one.
  const int32_t source = open_text("s.mif",
                                   "Version 300\nCharset \"WindowsLatin1\"   \nDelimiter \",\"\n"
                                   "CoordSys Earth\n  \nColumns 2\n  A Integer\n");
  int32_t target = 0;
  files::OPENFREE(target, "O ", path("t.mif"), 80);
  // Kept aside so the expected message uses the number the unit had when opened, whatever the
  // calls do to target.
  const int32_t targetUnit = target;
  EXPECT_EQ(test::capture_output([&] { mifCopyHeader(source, target); }),
            "Copying header info from file unit " + std::to_string(source) + " to " +
                std::to_string(targetUnit) + "...\n");
  std::string line;
  platform::read_line(source, line);
  EXPECT_EQ(line, "  A Integer");
  files::CLOSER(target);
  EXPECT_EQ(test::TempDir::read(path("t.mif")),
            "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nCoordSys Earth\n\n");
  // Without a Columns line every line is copied.
  const auto all = run_child([&] {
    int32_t t = 0;
    files::OPENFREE(t, "O ", path("v.mif"), 80);
    mifCopyHeader(open_text("u.mif", "Version 300\nData\n"), t);
    files::CLOSER(t);
  });
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(test::TempDir::read(path("v.mif")), "Version 300\nData\n");
}

TEST_F(Searches, LayerLevelColumnWalk) {
  write("l.mif", "Version 300\nColumns 2\n  ID Integer\n  Name Char(20)\nData\n");
  write("l.mid", "");
  const int32_t id = gisOpenLayer(path("l.mif"), "", "I ", false);
  int32_t columns = 0;
  ASSERT_TRUE(gisGotoBeginningOfAttributes(id, columns));
  EXPECT_EQ(columns, 2);
  // Each call reads the next definition into the shared mifColumnDefinition, so after two calls it
  // holds the second column.
  gisReadAttributeDefinition(id);
  gisReadAttributeDefinition(id);
  EXPECT_EQ(trimmed(text_view(mifColumnDefinition.name)), "Name");
  EXPECT_EQ(trimmed(text_view(mifColumnDefinition.type)), "Char(20)");
  // gisID 0 names no layer, so the call ends in the fatal internal message.
  const auto child = run_child([&] { gisReadAttributeDefinition(0); });
  expect_fatal(child, "Should not be here gisReadAttributeDefinition[gisID=0] - please contact");
}

}  // namespace
}  // namespace vq2::gis
