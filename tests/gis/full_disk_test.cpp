// Output layers whose files cannot be written after their open, as on a disk that fills up:
// what the file units still hold is written at the close, and a close that cannot write it
// ends the run with the numbered error of the file, never with a normal end and short files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/exits.h"
#include "files/units.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "support/child.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "write_support.h"

namespace vq2::gis {
namespace {

using namespace test_support;
using test::TempDir;

// The status of a child that could not arrange the failure.
constexpr int kCannotArrange = 77;

void fill_disk_for(const std::string& path) {
  if (!test::fill_disk_for(path)) std::_Exit(kCannotArrange);
}

gisO_& typed(gisO_& o, std::string_view typeName) {
  assign_text(o.typeName, typeName);
  return o;
}

// A MapInfo layer of two objects with their records; the text outputs are buffered.
void mif_layer(const std::string& base) {
  files::outputBlockSize = 4096;
  mif_output(1, base);
  output_columns({{"ID", "Integer", 0}});
  gisWriteHeader(1);
  data_line("1");
  gisO_& point = typed(object(Kind::Point, {{1, 2}}), "POINT");
  gisWriteObject(1, point);
  gisWriteRecord(1, point);
  gisO_& line = typed(object(Kind::Pline, {{0, 0}, {3, 4}}), "PLINE");
  gisWriteObject(1, line);
  gisWriteRecord(1, line);
}

// A shapefile layer with point and line sub-files, two points and their records.
void shp_layer(const std::string& base) {
  files::outputBlockSize = 4096;
  shp_output(1, base, "PL");
  output_columns({{"ID", "Integer", 0}});
  gisWriteHeader(1);
  data_line("1");
  for (const double x : {1.0, 2.0}) {
    gisO_& point = object(Kind::Point, {{x, 2}});
    gisWriteObject(1, point);
    gisWriteRecord(1, point);
  }
}

void close_layer() {
  int32_t id = 1;
  gisCloseLayer(id);
}

struct Case {
  const char* name;
  std::function<void(const std::string& base)> body;
  std::string out;  // the console text from the failure on
};

// Runs the case in a child process that ends without a prompt.
test::ChildResult run_case(const Case& c, const std::string& base) {
  return test::run_child([&] {
    files::promptOnExit = false;
    fresh_module();
    c.body(base);
    std::printf("\nended normally\n");
  });
}

TEST(FullDisk, EachOutputFileEndsTheRunWithItsNumber) {
  TempDir dir;
  const std::string base = dir.file("out");
  const std::string closing = "\nClosing GIS Layer 1 [" + base;
  const std::string exiting =
      "\nClosing any unclosed GIS layers...\n\n\nPROCESS EXITING WITHOUT PROMPT\n\n";
  const std::string rewrite =
      "\nERROR 0413 - Rewriting .shp/.dbf file headers with final information.\n";
  // A failure of the header: the exit routine then closes the layer.
  const std::string header = "\nERROR 0437 - Writing .shp file header.\n" +
                             std::string("\nClosing any unclosed GIS layers...\n") + closing +
                             ".shp]...\n\n\nPROCESS EXITING WITHOUT PROMPT\n\n";
  const std::vector<Case> cases = {
      {"mif objects",
       [](const std::string& b) {
         mif_layer(b);
         fill_disk_for(b + ".mif");
         close_layer();
       },
       "\nERROR 0439 - Writing .mif file object coordinates.\n" + exiting},
      {"mid records",
       [](const std::string& b) {
         mif_layer(b);
         fill_disk_for(b + ".mid");
         close_layer();
       },
       "\nERROR 0254 - Failed to write attribute data record for a PLINE object in GIS "
       "layer.\n" +
           exiting},
      {"large mid records",
       [](const std::string& b) {
         mif_layer(b);
         assign_text(gisDataLineLarge, "2");
         gisO_& region = typed(object(Kind::Region, {{0, 0}, {1, 1}, {1, 0}, {0, 0}}), "REGION");
         gisWriteObject(1, region);
         gisWriteRecordLarge(1, region);
         fill_disk_for(b + ".mid");
         close_layer();
       },
       "\nERROR 0254 - Failed to write large attribute data record for a REGION object in GIS "
       "layer.\n" +
           exiting},
      {"shp records",
       [](const std::string& b) {
         shp_layer(b);
         fill_disk_for(b + "_P.shp");
         close_layer();
       },
       rewrite + exiting},
      {"shx entries",
       [](const std::string& b) {
         shp_layer(b);
         fill_disk_for(b + "_P.shx");
         close_layer();
       },
       rewrite + exiting},
      {"dbf records",
       [](const std::string& b) {
         shp_layer(b);
         fill_disk_for(b + "_P.dbf");
         close_layer();
       },
       rewrite + exiting},
      {"shp of a sub-file without records",
       [](const std::string& b) {
         shp_layer(b);
         fill_disk_for(b + "_L.shp");
         close_layer();
       },
       rewrite + exiting},
      {"prj at the header",
       [](const std::string& b) {
         files::outputBlockSize = 4096;
         shp_output(1, b, "P");
         output_columns({{"ID", "Integer", 0}});
         fill_disk_for(b + "_P.prj");
         gisWriteHeader(1);
       },
       header},
      {"shx header",
       [](const std::string& b) {
         shp_output(1, b, "P");
         output_columns({{"ID", "Integer", 0}});
         fill_disk_for(b + "_P.shx");
         gisWriteHeader(1);
       },
       header},
  };
  for (const Case& c : cases) {
    const auto r = run_case(c, base);
    if (r.exited && r.status == kCannotArrange) GTEST_SKIP() << "cannot make a file unwritable";
    EXPECT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    // The layer's own close lines come first when the failure is found at its close.
    const std::string tail =
        r.out.starts_with(closing) ? r.out.substr(r.out.find("]...\n") + 5) : r.out;
    EXPECT_EQ(tail, c.out) << c.name << "\n" << r.out;
  }
}

// Without a block size the MapInfo outputs are buffered too: a failure that the close finds
// gives the numbered error of the file, and so does one that a flush finds while objects are
// still being written, when the buffer has filled.
TEST(FullDisk, MapInfoOutputWithoutABlockSize) {
  TempDir dir;
  const std::string base = dir.file("out");
  const std::string closing = "\nClosing GIS Layer 1 [" + base + ".mif]...\n";
  const std::string exiting =
      "\nClosing any unclosed GIS layers...\n\n\nPROCESS EXITING WITHOUT PROMPT\n\n";
  const auto unblocked = [](const std::string& b) {
    files::outputBlockSize = 0;
    mif_output(1, b);
    output_columns({{"ID", "Integer", 0}});
    gisWriteHeader(1);
  };
  // One point and its record, then the close finds the file unwritable.
  const auto at_the_close = [&](const std::string& b, const char* file) {
    unblocked(b);
    data_line("1");
    gisO_& point = typed(object(Kind::Point, {{1, 2}}), "POINT");
    gisWriteObject(1, point);
    gisWriteRecord(1, point);
    fill_disk_for(b + file);
    close_layer();
  };
  // The file unwritable from the start, then points and their records, enough to fill the
  // buffers of both files several times.
  const auto while_writing = [&](const std::string& b, const char* file) {
    unblocked(b);
    fill_disk_for(b + file);
    for (int k = 0; k < 20000; ++k) {
      data_line("123456789");
      gisO_& point = typed(object(Kind::Point, {{1.5 * k, 2}}), "POINT");
      gisWriteObject(1, point);
      gisWriteRecord(1, point);
    }
  };
  const std::string mifError = "\nERROR 0439 - Writing .mif file object coordinates.\n";
  const std::string midError =
      "\nERROR 0254 - Failed to write attribute data record for a POINT object in GIS layer.\n";
  const std::vector<Case> cases = {
      {"mif at the close", [&](const std::string& b) { at_the_close(b, ".mif"); },
       closing + mifError + exiting},
      {"mid at the close", [&](const std::string& b) { at_the_close(b, ".mid"); },
       closing + midError + exiting},
      {"mif while writing", [&](const std::string& b) { while_writing(b, ".mif"); }, mifError},
      {"mid while writing", [&](const std::string& b) { while_writing(b, ".mid"); }, midError},
  };
  for (const Case& c : cases) {
    const auto r = run_case(c, base);
    if (r.exited && r.status == kCannotArrange) GTEST_SKIP() << "cannot make a file unwritable";
    EXPECT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.name << "\n" << r.out;
  }
}

// A failure found while the exit routine closes the layers: the layer is finished once, its
// error reported, and the run still ends.
TEST(FullDisk, FailureWhileTheExitRoutineClosesTheLayers) {
  TempDir dir;
  const std::string base = dir.file("out");
  const auto r = test::run_child([&] {
    files::promptOnExit = false;
    fresh_module();
    shp_layer(base);
    fill_disk_for(base + "_P.dbf");
    files::EXITS();
  });
  if (r.exited && r.status == kCannotArrange) GTEST_SKIP() << "cannot make a file unwritable";
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nClosing any unclosed GIS layers...\n\nClosing GIS Layer 1 [" + base +
                       ".shp]...\n\nERROR 0413 - Rewriting .shp/.dbf file headers with final "
                       "information.\n");
}

}  // namespace
}  // namespace vq2::gis
