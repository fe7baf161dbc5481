/*
 * Tests how gisOpenLayer opens shapefile and MapInfo layers. It derives the index, table and
 * projection file names from the layer's name and sets up their units. It also compares a .prj
 * first line or a .mif CoordSys line with the reference, giving WARNING or ERROR 0305. Each test
 * starts from a fixture holding an empty roads layer. Opens that print messages or end the run
 * happen inside run_child, and their output is compared from a printed marker onward.
 */
#include <gtest/gtest.h>

#include <string>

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

// Appended after the ERROR 0305 text only in the error form, when projectionIsError is set.
const char* const kUseWarning =
    "Use \"GIS Projection Check == WARNING\" to change message to a WARNING.";

class Open : public GisTest {
 protected:
  // Writes roads.shp, roads.shx and a roads.dbf with one numeric field of width 4, no records and
  // a stated count of 0, so every test can open roads.shp.
  void SetUp() override {
    GisTest::SetUp();
    const auto [shp, shx] = shapefile({}, 1);
    write("roads.shp", shp);
    write("roads.shx", shx);
    write("roads.dbf", dbf({{"ID", 'N', 4}}, {}, 0));
  }
};

// The normalised line is padded to a fixed width of 1000 characters, and the lower-case "geogcs"
// comes back upper-cased.
TEST_F(Open, PrjNormaliseLine) {
  const std::string n = prjNormaliseLine("  geogcs[\"GDA94\"]");
  EXPECT_EQ(n.size(), 1000u);
  EXPECT_EQ(trimmed(n), "GEOGCS[\"GDA94\"]");
}

// A .prj first line matching the reference after normalising gives no message, so the second line
// is never looked at. Blanks inside the text still count: "x  y" against "X Y" differs and gives
// the warning.
TEST_F(Open, ShapefileProjectionCheck) {
  struct Case {
    const char* prj;
    bool isError;
    const char* out;  // after the opening lines
  };
  const Case cases[] = {
      {"   projcs[\"x y\"]\nsecond line\n", false, ""},
      {"PROJCS[\"x  y\"]", false,
       "WARNING 0305 - Projection of .shp file is different to that specified by the SHP "
       "Projection == command.\n"},
  };
  for (const Case& c : cases) {
    write("roads.prj", c.prj);
    const auto child = run_child([&] {
      refPrjLine() = "PROJCS[\"X Y\"]";
      projectionIsError = c.isError;
      // The "<" marker, flushed before the open, lets the comparison skip whatever the child
      // printed before it.
      std::printf("<\n");
      std::fflush(stdout);
      std::printf("%d\n", gisOpenLayer(path("roads.shp"), "", "I ", false));
    });
    // 27 is the length of "GIS Layer assigned ID of 1\n", so only the message after the ID line
    // and the returned ID 1 are compared.
    const std::string out = child.out.substr(child.out.find("<\n") + 2);
    EXPECT_EQ(out.substr(out.find("GIS Layer assigned ID of 1\n") + 27),
              std::string(c.out) + "1\n");
  }
  // With projectionIsError set, a mismatch becomes ERROR 0305 and ends the run, so it is checked
  // in its own child.
  const auto error = run_child([&] {
    refPrjLine() = "OTHER";
    projectionIsError = true;
    gisOpenLayer(path("roads.shp"), "", "I ", false);
  });
  expect_message(error,
                 "ERROR 0305 - Projection of .shp file is different to that specified by the SHP "
                 "Projection == command.\n" +
                     std::string(kUseWarning));
  // An empty .prj gives ERROR 0420 as soon as a reference line is set.
  write("roads.prj", "");
  const auto empty = run_child([&] {
    refPrjLine() = "OTHER";
    gisOpenLayer(path("roads.shp"), "", "I ", false);
  });
  expect_message(empty, "ERROR 0420 - Could not read projection line in .prj file.");
  // Without a reference line the .prj is not read at all.
  EXPECT_EQ(gisOpenLayer(path("roads.shp"), "", "I ", false), 1);
}

// An open with the last argument true, given a .shp, fails with ERROR 0426. A .dbf opened as a
// layer fails with ERROR 0252.
TEST_F(Open, ShapefileNamesAndExtensions) {
  const auto child = run_child([&] { gisOpenLayer(path("roads.shp"), "", "I ", true); });
  expect_message(child, "ERROR 0426 - .dbf file not specified.");
  const auto dbf_child = run_child([&] { gisOpenLayer(path("roads.dbf"), "", "I ", false); });
  expect_message(dbf_child, "ERROR 0252 - .dbf is not a supported GIS file format.");
  const int32_t id = gisOpenLayer(path("roads.shp"), "", "I ", false);
  const ShpState& s = layers[id - 1].shp[0];
  EXPECT_EQ(platform::unit_name(s.shpUnitLE), path("roads.shp"));
  // The .shp is held on two units, a direct-access little-endian one and a big-endian one, as is
  // the .shx.
  EXPECT_EQ(platform::unit_options(s.shpUnitLE)->access, platform::FileAccess::Direct);
  EXPECT_EQ(platform::unit_options(s.shpUnitBE)->byteOrder, platform::ByteOrder::Big);
  EXPECT_EQ(platform::unit_name(s.shxUnitBE), path("roads.shx"));
  EXPECT_EQ(platform::unit_name(layers[id - 1].dbf[0].dbfUnit), path("roads.dbf"));
  const auto [shp, shx] = shapefile({}, 3);
  write("roads_L.shp", shp);
  write("roads_L.dbf", dbf({{"ID", 'N', 4}}, {}, 0));
  // Sub-layer letter "L" makes the opened name roads_L.shp. With no roads_L.shx written, both
  // index units stay 0 and the .shp is opened for sequential access.
  const int32_t lines = gisOpenLayer(path("roads.shp"), "L", "I ", false);
  const ShpState& l = layers[lines - 1].shp[0];
  EXPECT_EQ(platform::unit_name(l.shpUnitLE), path("roads_L.shp"));
  EXPECT_EQ(platform::unit_options(l.shpUnitLE)->access, platform::FileAccess::Sequential);
  EXPECT_EQ(l.shxUnitLE, 0);
  EXPECT_EQ(l.shxUnitBE, 0);
}

// Files named on a file system that ignores letter case: the index, table and projection
// names derived in lower case find their upper-case files.
TEST_F(Open, UpperCaseShapefileFindsItsIndexAndTable) {
  // The expected unit names end in lower-case ".shx" and ".dbf" while the files on disk are
  // upper-case, so this passes only where file lookup ignores case.
  const auto [shp, shx] = shapefile({}, 5);
  write("PARCELS.SHP", shp);
  write("PARCELS.SHX", shx);
  write("PARCELS.DBF", dbf({{"ID", 'N', 4}}, {}, 0));
  write("PARCELS.PRJ", "projcs[\"other\"]\n");
  const auto child = run_child([&] {
    refPrjLine() = "PROJCS[\"X\"]";
    const int32_t id = gisOpenLayer(path("PARCELS.SHP"), "", "I ", false);
    const ShpState& s = layers[id - 1].shp[0];
    std::printf("<%d %s|%s\n", id, platform::unit_name(s.shxUnitBE).c_str(),
                platform::unit_name(layers[id - 1].dbf[0].dbfUnit).c_str());
  });
  // The .prj was found too: its line differs from the reference and gives the warning.
  EXPECT_EQ(child.out.find("No .shx file found"), std::string::npos) << child.out;
  EXPECT_NE(child.out.find("WARNING 0305 - Projection of .shp file"), std::string::npos)
      << child.out;
  EXPECT_NE(child.out.find("<1 " + path("PARCELS.shx") + "|" + path("PARCELS.dbf") + "\n"),
            std::string::npos)
      << child.out;
}

TEST_F(Open, MifProjectionCheckGoesThroughTheMessageSystem) {
  // The .mif CoordSys line is compared upper-cased with its blanks removed, so "CoordSys Earth
  // Projection 1, 0" matches "COORDSYSEARTHPROJECTION1,0".
  write("m.mif", "Version 300\nCoordSys Earth Projection 1, 0\nColumns 1\n  ID Integer\nData\n");
  write("m.mid", "");
  const auto child = run_child([&] {
    messages::DMESSAGECLEAR();
    refMifCoordSys() = "COORDSYSEARTHPROJECTION1,104";
    const int32_t id = gisOpenLayer(path("m.mif"), "", "I ", false);
    std::printf("warnings %d\n", DMESSAGES.msgWarningCount);
    std::string line;
    // The first line read after the open is "Version 300", so the unit is rewound after the
    // CoordSys check.
    platform::read_line(layers[id - 1].header.mifUnit, line);  // rewound after the check
    std::printf("%s\n", line.c_str());
    refMifCoordSys() = "COORDSYSEARTHPROJECTION1,0";
    gisOpenLayer(path("m.mif"), "", "I ", false);
    std::printf("warnings %d\n", DMESSAGES.msgWarningCount);
  });
  EXPECT_NE(child.out.find("WARNING 0305 - Projection of .mif file is different to that specified "
                           "by the MI Projection == command."),
            std::string::npos)
      << child.out;
  EXPECT_NE(child.out.find("warnings 1\nVersion 300\n"), std::string::npos) << child.out;
  // The second open, with a matching reference, leaves the warning count at 1.
  EXPECT_NE(child.out.find("warnings 1\n", child.out.find("Version 300")), std::string::npos);
}

}  // namespace
}  // namespace vq2::gis
