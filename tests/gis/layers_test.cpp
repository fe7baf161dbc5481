/*
 * Checks how GIS layers are opened, numbered and closed: the format picked from a name's
 * extension, the slot a new layer takes in the layers table (ID is slot index plus one), the
 * sub-files an output shapefile opens per letter, and closing by gisCloseLayer, gisCloseAllLayers,
 * gisInitialise and a fatal exit. Cases that end the process run inside run_child. Their exit
 * status and whole printed output are compared, so the text and order of messages matter.
 * In-process tests read layers[id - 1] directly after each call.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/units.h"
#include "gis/gis.h"
#include "gis_files.h"
#include "messages/config.h"
#include "platform/unit_service.h"
#include "support/child.h"

namespace vq2::gis {
namespace {

using test::run_child;
using namespace test_files;

// A minimal MIF with one Integer column and one point; written beside a one-line .mid, it lets an
// input open succeed.
const std::string kMif = "Version 300\nColumns 1\n  ID Integer\nData\n\nPoint 1 2\n";

class Layers : public GisTest {};

TEST_F(Layers, FileFormatByExtension) {
  struct Case {
    const char* ext;
    bool attributeOnly;
    int32_t kind;
  };
  // The attributeOnly flag decides acceptance: .mid, .dbf and .csv pass only as attribute-only,
  // .csv maps to kCsvFormat, and a name with no extension counts as MIF.
  const Case cases[] = {
      {".mif", false, kMifLayer}, {".mid", true, kMifLayer}, {"", false, kMifLayer},
      {".shp", false, kShpLayer}, {".dbf", true, kShpLayer}, {".csv", true, kCsvFormat},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gisFileFormat(padded(c.ext, 16), c.attributeOnly), c.kind) << c.ext;
  // With attributeOnly false, .dbf and .csv end the process with ERROR 0252, as .tab does, so each
  // runs in a child.
  for (const char* ext : {".dbf", ".csv", ".tab"}) {
    const auto child = run_child([&] { gisFileFormat(padded(ext, 16), false); });
    expect_fatal(child,
                 "\nERROR 0252 - " + std::string(ext) + " is not a supported GIS file format.\n");
  }
}

TEST_F(Layers, MifLayerOpensMifAndMidWhateverTheGivenExtension) {
  write("roads.mif", kMif);
  write("roads.mid", "1\n");
  // Every given form, upper-case extension included, resolves to the lowercase roads.mif and
  // roads.mid pair, while the printed messages keep the name as given.
  for (const char* given : {"roads.mif", "roads.mid", "roads", "roads.MIF"}) {
    const std::string name = path(given);
    const auto child = run_child([&] {
      int32_t id = gisOpenLayer(name, "", "I ", false);
      const GisLayerHeader& h = layers[0].header;
      // Each failed check exits with its own code, so the status tells which one broke.
      if (id != 1 || layers[0].layerKind != kMifLayer || !layers[0].layerOpen) std::exit(3);
      if (platform::unit_name(h.mifUnit) != path("roads.mif")) std::exit(4);
      if (platform::unit_name(h.midUnit) != path("roads.mid")) std::exit(5);
      gisCloseLayer(id);
      // gisCloseLayer takes the ID by reference and sets it to 0; h refers to the slot's header,
      // so its units read 0 once closed.
      if (id != 0 || layers[0].layerOpen || !layers[0].layerEOF) std::exit(6);
      if (h.mifUnit != 0 || h.midUnit != 0) std::exit(7);
    });
    EXPECT_EQ(child.status, 0) << given << "\n" << child.out;
    EXPECT_EQ(child.out, "Opening GIS Layer: " + name + "\nGIS Layer assigned ID of 1\n\n" +
                             "Closing GIS Layer 1 [" + name + "]...\n");
  }
}

TEST_F(Layers, LowestFreeSlotAndTheLimitOfOneHundred) {
  write("a.mif", kMif);
  write("a.mid", "1\n");
  const std::string name = path("a.mif");
  const auto child = run_child([&] {
    // IDs 1 to 3 are taken; closing 2 frees that slot, and the next open reuses it, printing [2].
    for (int i = 0; i < 3; ++i) gisOpenLayer(name, "", "I ", false);
    int32_t second = 2;
    gisCloseLayer(second);
    std::printf("[%d]\n", gisOpenLayer(name, "", "I ", false));
    // Opens until kMaxLayers (100) are open: 3 plus 97. The next open is the 101st and fails with
    // ERROR 0251; the fflush keeps the printf output ahead of that fatal message.
    for (int i = 3; i < kMaxLayers; ++i) gisOpenLayer(name, "", "I ", false);
    std::fflush(stdout);
    gisOpenLayer(name, "", "I ", false);
  });
  EXPECT_NE(child.out.find("GIS Layer assigned ID of 2\n[2]\n"), std::string::npos);
  EXPECT_NE(child.out.find("GIS Layer assigned ID of 100\nOpening GIS Layer: " + name +
                           "\n\nERROR 0251 - Cannot have more than 100 GIS layers open at once.\n"),
            std::string::npos)
      << child.out;
  EXPECT_TRUE(child.exited);
  EXPECT_NE(child.status, 0);
}

// An attribute-only .csv becomes a MIF layer with no .mif unit and its .mid unit on the csv
// itself; both lines, header row included, count as records.
TEST_F(Layers, CsvLayerIsAttributeOnlyMif) {
  const std::string name = write("table.csv", "a,b\n1,2\n");
  const int32_t id = gisOpenLayer(name, "", "I ", true);
  ASSERT_EQ(id, 1);
  EXPECT_EQ(layers[0].layerKind, kMifLayer);
  EXPECT_EQ(layers[0].header.mifUnit, 0);
  EXPECT_EQ(platform::unit_name(layers[0].header.midUnit), name);
  EXPECT_EQ(gisNumberRecords(id), 2);
}

TEST_F(Layers, OutputMifShapeCodeFromOneLetter) {
  struct Case {
    const char* letters;
    int32_t code;
  };
  // A single R in either case gives 5 and L gives 3, trailing blank allowed; P, two letters, an
  // empty string or an unknown letter give 0.
  for (const Case& c :
       {Case{"r", 5}, Case{" P", 0}, Case{"L ", 3}, Case{"PL", 0}, Case{"", 0}, Case{"x", 0}}) {
    int32_t id = gisOpenLayer(path("out.mif"), c.letters, "O ", false);
    EXPECT_EQ(layers[id - 1].header.mifShapeCode, c.code) << c.letters;
    EXPECT_TRUE(layers[id - 1].layerIsOutput);
    gisCloseLayer(id);
  }
}

TEST_F(Layers, OutputShapefileSubFilesByLetter) {
  // Each letter fills the sub-file slot of its shape: P slot 0 with type 1, R slot 2 with type 5,
  // while the unused lines slot 1 keeps type 0 and no unit.
  int32_t id = gisOpenLayer(path("out.shp"), "PRp", "O ", false);
  ASSERT_EQ(id, 1);
  const GisLayer& layer = layers[0];
  EXPECT_EQ(layer.shp[0].shpHeaderType, 1);
  EXPECT_EQ(layer.shp[1].shpHeaderType, 0);
  EXPECT_EQ(layer.shp[2].shpHeaderType, 5);
  EXPECT_GT(layer.shp[0].shpUnitLE, 0);
  EXPECT_EQ(layer.shp[1].shpUnitLE, 0);
  EXPECT_EQ(platform::unit_name(layer.shp[2].shpUnitBE), path("out_R.shp"));
  EXPECT_EQ(platform::unit_name(layer.shp[2].shxUnitLE), path("out_R.shx"));
  EXPECT_EQ(platform::unit_name(layer.shp[2].prjUnit), path("out_R.prj"));
  EXPECT_EQ(platform::unit_name(layer.dbf[0].dbfUnit), path("out_P.dbf"));
  gisCloseLayer(id);
  for (const char* f : {"out_P.shp", "out_P.shx", "out_P.prj", "out_P.dbf", "out_R.shp"})
    EXPECT_TRUE(std::filesystem::exists(path(f))) << f;

  // An unknown letter X is fatal, but only after the P sub-file was created, which stays on disk.
  const auto child = run_child([&] { gisOpenLayer(path("bad.shp"), "PX", "O ", false); });
  expect_fatal(child, "Opening GIS Layer: " + path("bad.shp") +
                          "\nGIS Layer assigned ID of 1\n\nShould not be here [OpenshpFileType] - "
                          "please contact " +
                          messages::supportAddress() + ".\n");
  EXPECT_TRUE(std::filesystem::exists(path("bad_P.shp")));
}

TEST_F(Layers, ModeMustBeInputOrOutput) {
  const auto child = run_child([&] { gisOpenLayer(path("a.mif"), "", "X ", false); });
  expect_fatal(child, "Opening GIS Layer: " + path("a.mif") +
                          "\nGIS Layer assigned ID of 1\n\nShould not be here [OpenGIS] - please "
                          "contact " +
                          messages::supportAddress() + ".\n");
}

// Asking this file for letter L returns 0 and leaves the slot free rather than half open.
TEST_F(Layers, MissingLetterShapefileLeavesTheSlotFree) {
  const auto [shp, shx] = shapefile({}, 1);
  write("roads.shp", shp);
  write("roads.dbf", dbf({{"ID", 'N', 4}}, {}, 0));
  EXPECT_EQ(gisOpenLayer(path("roads.shp"), "L", "I ", false), 0);
  EXPECT_FALSE(layers[0].layerOpen);
  EXPECT_EQ(layers[0].layerKind, kFreeSlot);
}

TEST_F(Layers, CloseReportsABadHandleAndCloseAllGoesInSlotOrder) {
  write("a.mif", kMif);
  write("a.mid", "1\n");
  const std::string name = path("a.mif");
  const auto child = run_child([&] {
    for (int i = 0; i < 7; ++i) gisOpenLayer(name, "", "I ", false);
    // Slots 2 and 7 stay open; closing ID 0 prints a SOFTWARE CHECK without ending the process,
    // and '<' marks where the compared output starts.
    for (int32_t id : {1, 3, 4, 5, 6}) gisCloseLayer(id);
    int32_t zero = 0;
    std::printf("<\n");
    gisCloseLayer(zero);
    bool any = false;
    // Closes the remaining layers in slot order and reports through its argument whether any was
    // open; the second call finds none but still prints its banner.
    gisCloseAllLayers(any);
    std::printf("%d\n", any ? 1 : 0);
    gisCloseAllLayers(any);
    std::printf("%d\n", any ? 1 : 0);
  });
  const std::string out = child.out.substr(child.out.find('<'));
  EXPECT_EQ(out,
            "<\nSOFTWARE CHECK - Trying to close a GIS Layer that's not open.  Please contact " +
                messages::supportAddress() +
                ".\n\nClosing any unclosed GIS layers...\n\nClosing GIS Layer 2 [" + name +
                "]...\n\nClosing GIS Layer 7 [" + name +
                "]...\n\n1\n\nClosing any unclosed "
                "GIS layers...\n\n0\n");
}

TEST_F(Layers, AgainInitialisingClosesWhatIsOpen) {
  ASSERT_EQ(gisOpenLayer(path("out.mif"), "L", "O ", false), 1);
  const int32_t mif = layers[0].header.mifUnit;
  ASSERT_TRUE(platform::unit_is_open(mif));
  // A child made by fork leaves the parent's layer alone: it is the parent's to finish.
  EXPECT_EQ(run_child([] { gisInitialise(0, "", "", ""); }).out, "");
  EXPECT_TRUE(platform::unit_is_open(mif));
  // Re-initialising in the parent closes layer 1 and its .mif unit, printing the close-all banner.
  EXPECT_EQ(test::capture_output([] { gisInitialise(0, "", "", ""); }),
            "\nClosing any unclosed GIS layers...\n\nClosing GIS Layer 1 [" + path("out.mif") +
                "]...\n\n");
  EXPECT_FALSE(platform::unit_is_open(mif));
  EXPECT_FALSE(layers[0].layerOpen);
}

TEST_F(Layers, ExitClosesTheOpenLayers) {
  write("a.mif", kMif);
  write("a.mid", "1\n");
  // gisFatal prints its message, then closes the open layers before the process exits.
  const auto child = run_child([&] {
    gisOpenLayer(path("a.mif"), "", "I ", false);
    gisFatal("ERROR 9999 - stop");
  });
  expect_fatal(child, "Opening GIS Layer: " + path("a.mif") +
                          "\nGIS Layer assigned ID of 1\n\nERROR 9999 - stop\n\nClosing any "
                          "unclosed GIS layers...\n\nClosing GIS Layer 1 [" +
                          path("a.mif") + "]...\n\n");
}

}  // namespace
}  // namespace vq2::gis
