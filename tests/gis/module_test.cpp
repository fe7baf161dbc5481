/*
 * Checks GIS state kept in module globals. gisInitialise must return every layer slot and setting
 * to its reset form, however dirty an earlier run left it. gisSetMessage and gisWriteMessage lay a
 * message out on stdout and, when a log unit was given, in the log, which must be current after
 * each write. gisClearObject resets only part of an object. Runs that print go through run_child
 * so that their stdout can be compared as text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gis/gis.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"

namespace vq2::gis {
namespace {

using test::run_child;
using test::TempDir;

TEST(GisModule, InitialiseResetsEverySlotAndSetting) {
  // Dirty the state first, as an earlier run would.
  layers[4].layerOpen = true;
  layers[4].layerKind = kShpLayer;
  layers[4].shp[2].shpXMax = 7.0;
  layers[4].dbf[1].dbfNFields = 3;
  ignoredObjectLevel = 2;
  projectionIsError = true;
  refPrjLine() = "GEOGCS";
  // A log unit of 0 means no log, as the last case of WriteMessageLayout shows.
  gisInitialise(0, "", "", "");
  // -1 marks a unit that is not open.
  EXPECT_EQ(worUnit, -1);
  EXPECT_EQ(inputLayersMifUnit, -1);
  EXPECT_EQ(inputLayersMidUnit, -1);
  EXPECT_EQ(mifTableExt(), ".tab");
  EXPECT_TRUE(refPrjLine().empty());
  EXPECT_FALSE(projectionIsError);
  EXPECT_EQ(ignoredObjectLevel, 0);
  EXPECT_EQ(trackedLayers.trackedCount, 0);
  EXPECT_TRUE(is_blank(text_view(gisDataLineLarge)));
  for (const GisLayer& layer : layers) {
    EXPECT_FALSE(layer.layerOpen);
    EXPECT_EQ(layer.layerKind, kFreeSlot);
    EXPECT_TRUE(is_blank(text_view(layer.layerFileName)));
    // The far entries of the attribute name and field type arrays are checked, so the reset is
    // seen to reach well past the first entries.
    EXPECT_TRUE(is_blank(text_view(layer.header.mifAttributeName[255])));
    for (const ShpState& s : layer.shp) {
      EXPECT_EQ(s.shpXMin, 0.0);
      EXPECT_EQ(s.shpYMin, 0.0);
      // The reset extent has minimum 0 and maximum -1 on both axes.
      EXPECT_EQ(s.shpXMax, -1.0);
      EXPECT_EQ(s.shpYMax, -1.0);
    }
    for (const DbfState& d : layer.dbf) {
      EXPECT_EQ(d.dbfNFields, 0);
      EXPECT_EQ(d.dbfFieldType[127], ' ');
    }
  }
}

TEST(GisModule, WriteMessageLayout) {
  TempDir dir;
  const std::string log = dir.file("gis.log");
  struct Case {
    int32_t n;
    const char* lines[4];
    const char* out;
  };
  // In the expected text, n=2 gives two empty lines first and -3 gives none. Blank message lines
  // are dropped, trailing spaces trimmed and leading spaces kept.
  const Case cases[] = {
      {0, {"", "", "", ""}, "\n"},
      {2, {"ERROR 0001 - one  ", "", "  three", ""}, "\n\nERROR 0001 - one\n  three\n"},
      {-3, {"x", "two", "", "four"}, "x\ntwo\nfour\n"},
  };
  for (const Case& c : cases) {
    const auto child = run_child([&] {
      platform::OpenOptions o;
      o.status = platform::FileStatus::Replace;
      // Unit 30 is opened as the log, replacing any earlier file, before gisInitialise is told to
      // use it.
      platform::open_unit(30, log, o);
      gisInitialise(30, "", "", "");
      gisSetMessage(c.lines[0], c.lines[1], c.lines[2], c.lines[3]);
      gisWriteMessage(c.n);
      platform::close_unit(30);
    });
    // The same text goes to stdout and to the log.
    EXPECT_EQ(child.out, c.out);
    EXPECT_EQ(TempDir::read(log), c.out);
  }
  // Without a log unit nothing goes to a log.
  const auto child = run_child([] {
    gisInitialise(0, "", "", "");
    gisSetMessage("m");
    gisWriteMessage(1);
  });
  EXPECT_EQ(child.out, "\nm\n");
}

// The GIS log holds each message and each layer note as soon as it is written.
TEST(GisModule, TheLogIsUpToDateAfterEveryMessageAndNote) {
  TempDir dir;
  const std::string log = dir.file("gis.log");
  const std::string layer = dir.file("out.mif");
  const auto child = run_child([&] {
    platform::OpenOptions o;
    o.status = platform::FileStatus::Replace;
    platform::open_unit(30, log, o);
    gisInitialise(30, "", "", "");
    gisSetMessage("WARNING 0001 - first");
    gisWriteMessage(0);
    // The log is read while unit 30 is still open, so the text is there only if each write reached
    // the file at once.
    const std::string afterMessage = TempDir::read(log);
    gisOpenLayer(layer, "", "O ", false);
    const std::string afterOpen = TempDir::read(log);
    std::printf("[%s][%s]", afterMessage.c_str(), afterOpen.c_str());
  });
  ASSERT_TRUE(child.exited);
  // Anything printed before the first '[' is skipped.
  EXPECT_EQ(child.out.substr(child.out.find('[')),
            "[WARNING 0001 - first\n][WARNING 0001 - first\nOpening GIS Layer: " + layer +
                "\nGIS Layer assigned ID of 1\n]");
}

TEST(GisModule, ClearObjectKeepsCoordOkAndLaterParts) {
  static gisO_ o;
  o.isRegion = true;
  o.coordOk = true;
  o.ns = 4;
  o.nr = 3;
  o.ir[0] = 7;
  o.ir[1] = 9;
  assign_text(o.typeName, "REGION");
  // Flags and counts are reset and ir[0] becomes 1, while coordOk and ir[1] keep their values.
  gisClearObject(o);
  EXPECT_FALSE(o.isRegion);
  EXPECT_TRUE(o.coordOk);
  EXPECT_EQ(o.ns, 1);
  EXPECT_EQ(o.nr, 1);
  EXPECT_EQ(o.ir[0], 1);
  EXPECT_EQ(o.ir[1], 9);
  EXPECT_TRUE(is_blank(text_view(o.typeName)));
}

}  // namespace
}  // namespace vq2::gis
