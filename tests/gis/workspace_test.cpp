// The tracked-layer list, the workspace, the input-layer index and the project file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/units.h"
#include "gis/gis.h"
#include "gis/qgs_format.h"
#include "gis/write.h"
#include "gis_files.h"
#include "messages/config.h"
#include "platform/system.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "write_support.h"

namespace vq2::gis {
namespace {

using namespace test_support;
using test::run_child;
using test::TempDir;

// Reads the tracking number held by the slot of the 1-based gisID. A new entry gets its position
// in the list, and a layer matching entry k already tracked gets -k, as the tests below show.
int32_t track_no(int32_t gisID) { return layers[static_cast<std::size_t>(gisID - 1)].layerTrackNo; }

// True when xmllint finds the file well-formed; skips the check where xmllint is missing.
bool well_formed(const std::string& file) {
  // Without xmllint the check passes unseen. The name is single-quoted for the shell, so names
  // with blanks, & or < reach xmllint as one argument.
  if (std::system("command -v xmllint > /dev/null 2>&1") != 0) return true;
  return std::system(("xmllint --noout '" + file + "' > /dev/null 2>&1").c_str()) == 0;
}

TEST(Workspace, TrackedLayersGiveWorkspaceLinesAndIndexRecords) {
  TempDir dir;
  files::echoScreen = false;
  dir.write("Roads.tab", "");
  const std::string d = dir.path().string();
  // Log unit 0, then the simulation name and the two bases, whose trailing blanks are trimmed: the
  // files made are ws.wor, ws.qgs and run_input_layers.mif and .mid.
  gisInitialise(0, "Sim 1   ", d + "/ws  ", d + "/run");
  ASSERT_GE(worUnit, 1);
  ASSERT_GE(qgsUnit, 1);
  ASSERT_GE(inputLayersMifUnit, 1);

  // Trace: Roads.MIF is entry 1, pipes.mid is entry 2, and nodes.shp is entry 3, stored as d/nodes
  // without ./ or extension. ROADS.shp matches entry 1 whatever its case, so slot 4 gets -1. The
  // output results.shp is new as entry 4, and the output pipes.mif matches entry 2, giving -2.
  gisTrackLayer(d + "/Roads.MIF", "I ", 1, ".mif");
  gisTrackLayer(d + "/pipes.mid", "I ", 2, ".mid");
  gisTrackLayer(d + "/./nodes.shp", "I ", 3, ".shp");
  gisTrackLayer(d + "/ROADS.shp", "I ", 4, ".shp");  // the roads again, in other letter case
  gisTrackLayer(d + "/results.shp", "O ", 5, ".shp");
  gisTrackLayer(d + "/pipes.mif", "O ", 6, ".mif");  // first met as input
  EXPECT_EQ(track_no(1), 1);
  EXPECT_EQ(track_no(2), 2);
  EXPECT_EQ(track_no(3), 3);
  EXPECT_EQ(track_no(4), -1);
  EXPECT_EQ(track_no(5), 4);
  EXPECT_EQ(track_no(6), -2);
  EXPECT_EQ(trackedLayers.trackedCount, 4);
  // Indexes count from 0, as trackedPath[2] holding the third entry, nodes, shows.
  EXPECT_EQ(trackedLayers.trackedKind[1], -1);
  EXPECT_EQ(trackedLayers.trackedKind[3], -3);
  EXPECT_EQ(trimmed(text_view(trackedLayers.trackedPath[2])), d + "/nodes");

  // Closing sets all four units to 0, so a second close finds nothing open.
  gisCloseWorkspace();
  EXPECT_EQ(worUnit, 0);
  EXPECT_EQ(qgsUnit, 0);
  EXPECT_EQ(inputLayersMifUnit, 0);
  EXPECT_EQ(inputLayersMidUnit, 0);
  gisCloseWorkspace();  // a second close does nothing

  // One line per input entry, in order. Roads has a .tab beside it, so it gets an Open Table line
  // with the case first tracked. pipes, which has no .tab, and the shapefile get comment lines.
  // The duplicate and the output layers add nothing.
  EXPECT_EQ(TempDir::read(d + "/ws.wor"),
            "!Workspace\n"
            "!Version 600\n"
            "!Charset WindowsLatin1\n"
            "!Contains GIS input layers from ORVANE simulation Sim 1\n"
            "Open Table \"" +
                d +
                "/Roads.tab\"\n"
                "! .mif/.mid Layer with no .tab Layer \"" +
                d +
                "/pipes.mid\"\n"
                "! Non-MapInfo .tab Layer \"" +
                d + "/nodes.shp\"\n");
  // A fixed header, then one none object line per input entry.
  EXPECT_EQ(TempDir::read(d + "/run_input_layers.mif"),
            "Version 300\n"
            "Charset \"WindowsLatin1\"\n"
            "Delimiter \",\"\n"
            "Columns 3\n"
            "  ID Integer\n"
            "  Open_ID Integer\n"
            "  Layer Char(254)\n"
            "Data\n"
            "\n"
            "none\nnone\nnone\n");
  // Each record holds the tracking number and the gisID, each right-aligned in five places, then
  // the path. The extension is written .mif, though Roads was tracked as .MIF.
  EXPECT_EQ(TempDir::read(d + "/run_input_layers.mid"),
            "    1,    1, \"" + d + "/Roads.mif\"\n" + "    2,    2, \"" + d + "/pipes.mid\"\n" +
                "    3,    3, \"" + d + "/nodes.shp\"\n");
  const std::string qgs = TempDir::read(d + "/ws.qgs");
  EXPECT_EQ(qgs.substr(0, qgs.find("    </projectlayers>")),
            "<qgis projectname=\"ORVANE\" version=\"1.8.0-Lisboa\">\n"
            "    <title>" +
                d +
                "/ws</title>\n"
                "    <projectlayers layercount=\"?\">\n");
  // The legend: entries 1 to 3 in the input group, entry 4 in the output group.
  const std::size_t outputs = qgs.find("name=\"Output Layers\"");
  ASSERT_NE(outputs, std::string::npos);
  // Layer identifiers are the tracking numbers padded with zeros. Input entries come before the
  // Output Layers group and the output entry after it.
  for (const char* id : {"00000000000000001", "00000000000000002", "00000000000000003"})
    EXPECT_LT(qgs.find(std::string("layerid=\"") + id), outputs) << id;
  EXPECT_GT(qgs.find("layerid=\"00000000000000004\""), outputs);
  EXPECT_TRUE(well_formed(d + "/ws.qgs"));
}

TEST(Workspace, BlankSimulationNameEndsTheLineWithItsBlank) {
  TempDir dir;
  files::echoScreen = false;
  const std::string d = dir.path().string();
  // A name of blanks leaves one blank at the end of the line. The empty index base leaves both
  // index units at -1 rather than 0: nothing is opened for them.
  gisInitialise(0, "   ", d + "/w", "");
  EXPECT_EQ(inputLayersMifUnit, -1);
  EXPECT_EQ(inputLayersMidUnit, -1);
  gisCloseWorkspace();
  const std::string wor = TempDir::read(d + "/w.wor");
  EXPECT_NE(wor.find("!Contains GIS input layers from ORVANE simulation \n"), std::string::npos);
}

TEST(Workspace, WithoutBasesTheListIsStillKept) {
  TempDir dir;
  files::echoScreen = false;
  gisInitialise(0, "sim", "", "");
  EXPECT_EQ(worUnit, -1);
  EXPECT_EQ(inputLayersMifUnit, -1);
  // Empty bases open no side files, yet layers are still numbered; the directory stays empty.
  gisTrackLayer(dir.file("a.shp"), "I ", 1, ".shp");
  gisTrackLayer(dir.file("a.mif"), "I ", 2, ".mif");  // same key: the extension is not part of it
  gisTrackLayer(dir.file("b.mif"), "O ", 3, ".mif");
  EXPECT_EQ(track_no(1), 1);
  EXPECT_EQ(track_no(2), -1);
  EXPECT_EQ(track_no(3), 2);
  gisCloseWorkspace();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Workspace, FullListWarnsAndGivesTrackedNumber1000) {
  TempDir dir;
  const std::string d = dir.path().string();
  const auto r = run_child([&] {
    files::echoScreen = false;
    gisInitialise(0, "", d + "/ws", d + "/idx");
    // All 999 layers use gisID 1, so its slot ends holding 999, the number of the last one.
    for (int i = 1; i <= 999; ++i)
      gisTrackLayer(d + "/layer" + std::to_string(i) + ".shp", i % 2 ? "I " : "O ", 1, ".shp");
    // Distinct exit codes show which check failed in the child.
    if (track_no(1) != 999) std::exit(3);
    // The 1000th entry warns with 0317 yet is taken as number 1000. The next new layer warns again
    // and also gets 1000, but it is not added: the count stays 1000 and no index record names it.
    gisTrackLayer(d + "/extra.shp", "I ", 7, ".shp");
    if (track_no(7) != 1000 || trackedLayers.trackedCount != 1000) std::exit(4);
    gisTrackLayer(d + "/more.shp", "O ", 8, ".shp");
    gisTrackLayer(d + "/layer1.shp", "I ", 9, ".shp");  // still found
    if (track_no(8) != 1000 || track_no(9) != -1) std::exit(5);
    gisCloseWorkspace();
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  const std::string warning =
      "WARNING 0317 - Exceeded limit of input GIS layers that can be tracked (layer referencing "
      "may not be complete).\n";
  EXPECT_EQ(r.out, warning + warning);
  const std::string mid = TempDir::read(d + "/idx_input_layers.mid");
  // The 1000th entry has an index record, with gisID 7, but no workspace line, while entry 999 has
  // one.
  EXPECT_NE(mid.find(" 1000,    7, \"" + d + "/extra.shp\"\n"), std::string::npos);
  EXPECT_EQ(mid.find("more.shp"), std::string::npos);
  const std::string wor = TempDir::read(d + "/ws.wor");
  EXPECT_EQ(wor.find("extra.shp"), std::string::npos);
  EXPECT_NE(wor.find("layer999.shp"), std::string::npos);
  EXPECT_TRUE(well_formed(d + "/ws.qgs"));
}

// Side outputs that cannot be written (a full disk after their open): the run goes on, and
// the first failed write or close of each file is reported once on the console and in the
// GIS log, naming the file. Written through at once, the failures show at the first write
// after the disk filled; held in a buffer, at the close.
TEST(Workspace, UnwritableSideOutputsAreReportedOnceAndTheRunGoesOn) {
  TempDir dir;
  const std::string d = dir.path().string();
  const std::string log = d + "/gis.log";
  const auto report = [&](const std::string& file) {
    return "\nUnable to write to \"" + d + "/" + file +
           "\": No space left on device.  The file is incomplete; the run goes on without it.\n";
  };
  for (const bool buffered : {false, true}) {
    const auto r = run_child([&] {
      files::echoScreen = false;
      // Block size 0 writes through at once, and 4096 holds a buffer. The same four reports are
      // expected, in the same order, in both modes.
      files::outputBlockSize = buffered ? 4096 : 0;
      platform::OpenOptions o;
      o.status = platform::FileStatus::Replace;
      // Unit 5 becomes the GIS log given to gisInitialise. Exit 3 marks a failed open, and 77 a
      // disk that could not be filled, which skips the test.
      if (platform::open_unit(5, log, o) != 0) std::_Exit(3);
      gisInitialise(5, "", d + "/ws", d + "/run");
      for (const char* file :
           {"/ws.wor", "/ws.qgs", "/run_input_layers.mif", "/run_input_layers.mid"})
        if (!test::fill_disk_for(d + file)) std::_Exit(77);
      for (int32_t id : {1, 2}) {
        const std::string name = d + "/layer" + std::to_string(id) + ".shp";
        assign_text(layers[static_cast<std::size_t>(id - 1)].layerFileName, name);
        gisTrackLayer(name, "I ", id, ".shp");
        gisWriteHeader_qgs(id, 1, true);
      }
      gisCloseWorkspace();
      std::printf("went on\n");
    });
    if (r.exited && r.status == 77) GTEST_SKIP() << "cannot make a file unwritable";
    ASSERT_TRUE(r.exited);
    // The run goes on to its end; the output given up makes its status 1.
    EXPECT_EQ(r.status, 1);
    const std::string reports = report("ws.wor") + report("run_input_layers.mif") +
                                report("run_input_layers.mid") + report("ws.qgs");
    // The console and the log each get every report once, and the child still prints went on after
    // the close.
    EXPECT_EQ(r.out, reports + "went on\n") << buffered;
    EXPECT_EQ(TempDir::read(log), reports) << buffered;
  }
}

// ---- Project file -------------------------------------------------------------------------

std::string block_of(const std::string& qgs, int32_t k) {
  // Finds the <id> of tracking number k, then the eight-blank <maplayer before it and the closing
  // line after it. 20 is that closing line's length with its newline, so the block ends with it. A
  // missing id gives an empty string.
  const std::size_t id = qgs.find("<id>" + qgs_identifier(k) + "</id>");
  if (id == std::string::npos) return "";
  const std::size_t start = qgs.rfind("        <maplayer", id);
  const std::size_t end = qgs.find("        </maplayer>\n", id);
  return qgs.substr(start, end + 20 - start);
}

TEST(Project, MapLayerBlocksAtTheFirstObject) {
  TempDir dir;
  const std::string d = dir.path().string();
  files::echoScreen = false;
  gisInitialise(0, "", d + "/ws", "");
  // The seed fixes the colours, which are recomputed from the same seed below.
  platform::seed_random(7);

  // An output shapefile with points and lines whose first object is a line.
  shp_output(1, d + "/results", "PL");
  gisTrackLayer(d + "/results.shp", "O ", 1, ".shp");
  output_columns({{"ID", "Integer", 0}});
  gisWriteHeader(1);
  // The first object is a line, so the block is a line block naming results_L.shp. The point
  // written next adds no block, as the count of five shows.
  gisWriteObject(1, object(Kind::Line, {{0, 0}, {1, 1}}));
  gisWriteObject(1, object(Kind::Point, {{0, 0}}));
  // An output network layer (MapInfo, lines).
  mif_output(2, d + "/Pipe_NWK", 3);
  gisTrackLayer(d + "/Pipe_NWK.mif", "O ", 2, ".mif");
  gisWriteHeader(2);
  gisWriteObject(2, object(Kind::Pline, {{0, 0}, {1, 1}}));
  // An input shapefile of polygons, read: its own file is the datasource.
  assign_text(layers[2].layerFileName, d + "/areas.shp");
  gisTrackLayer(d + "/areas.shp", "I ", 3, ".shp");
  gisWriteHeader_qgs(3, 5, true);
  // An input MapInfo layer: code 0. A grid check layer of points.
  assign_text(layers[3].layerFileName, d + "/zones.mif");
  gisTrackLayer(d + "/zones.mif", "I ", 4, ".mif");
  gisWriteHeader_qgs(4, 0, true);
  assign_text(layers[4].layerFileName, d + "/grd_check_points.shp");
  gisTrackLayer(d + "/grd_check_points.shp", "I ", 5, ".shp");
  gisWriteHeader_qgs(5, 1, true);
  // A layer already tracked gets no block.
  assign_text(layers[5].layerFileName, d + "/AREAS.shp");
  gisTrackLayer(d + "/AREAS.shp", "I ", 6, ".shp");
  gisWriteHeader_qgs(6, 5, true);
  close_output(1);
  close_output(2);
  gisCloseWorkspace();

  const std::string qgs = TempDir::read(d + "/ws.qgs");
  EXPECT_TRUE(well_formed(d + "/ws.qgs"));
  // The colours follow the generator from block to block.
  platform::seed_random(7);
  QgsColours colours[5];
  const int32_t codes[] = {3, 3, 5, 0, 1};
  for (int i = 0; i < 5; ++i) {
    const double r1 = platform::uniform_random(), r2 = platform::uniform_random(),
                 r3 = platform::uniform_random();
    colours[i] = qgs_colours(codes[i], r1, r2, r3);
  }

  const std::string results = block_of(qgs, 1);
  ASSERT_FALSE(results.empty()) << qgs;
  EXPECT_NE(results.find("geometry=\"Line\""), std::string::npos);
  EXPECT_NE(results.find("            <datasource>" + d + "/results_L.shp</datasource>\n"),
            std::string::npos);
  EXPECT_NE(results.find("            <layername>results (L)</layername>\n"), std::string::npos);
  EXPECT_NE(results.find("class=\"SimpleLine\""), std::string::npos);
  EXPECT_NE(results.find("<prop k=\"color\" v=\"" + colours[0].dark + "\"/>"), std::string::npos);

  const std::string network = block_of(qgs, 2);
  EXPECT_NE(network.find("class=\"LineDecoration\""), std::string::npos);
  EXPECT_NE(network.find("<datasource>" + d + "/Pipe_NWK.mif</datasource>"), std::string::npos);
  EXPECT_NE(network.find("<layername>Pipe_NWK (L)</layername>"), std::string::npos);

  const std::string areas = block_of(qgs, 3);
  EXPECT_NE(areas.find("geometry=\"Polygon\""), std::string::npos);
  EXPECT_NE(areas.find("<datasource>" + d + "/areas.shp</datasource>"), std::string::npos);
  EXPECT_NE(areas.find("<layername>areas (R)</layername>"), std::string::npos);
  EXPECT_NE(areas.find("<prop k=\"placement\" v=\"firstvertex\"/>"), std::string::npos);
  EXPECT_NE(areas.find("v=\"" + colours[2].light + "\""), std::string::npos);

  // Code 0 gives the ? letter, an outlinecolor element and no geometry attribute.
  const std::string zones = block_of(qgs, 4);
  EXPECT_NE(zones.find("<layername>zones (?)</layername>"), std::string::npos);
  EXPECT_NE(zones.find("<outlinecolor " + colours[3].dark + "/>"), std::string::npos);
  EXPECT_EQ(zones.find("geometry="), std::string::npos);

  const std::string grid = block_of(qgs, 5);
  EXPECT_NE(grid.find("type=\"marker\" name=\"0\">\n" + std::string(24, ' ') +
                      "<layer pass=\"0\" class=\"SimpleFill\""),
            std::string::npos);
  EXPECT_NE(grid.find("233,253,173,255"), std::string::npos);

  // Five blocks in all, in the order of the first objects.
  std::size_t blocks = 0;
  for (std::size_t p = qgs.find("<maplayer "); p != std::string::npos;
       p = qgs.find("<maplayer ", p + 1))
    ++blocks;
  EXPECT_EQ(blocks, 5u);
  EXPECT_LT(qgs.find("<id>00000000000000001"), qgs.find("<id>00000000000000002"));
}

// An input shapefile opened with a letter reads the file of that letter (pits.shp with P reads
// pits_P.shp): the workspace line, the index record and the project's datasource name that
// file, one that exists, and it is tracked apart from the file of another letter.
TEST(Workspace, ShapefileOpenedWithALetterIsListedByTheFileRead) {
  TempDir dir;
  const std::string d = dir.path().string();
  for (const char* letter : {"P", "L"}) {
    const auto [shp, shx] = test_files::shapefile({{1, {}, {{5, 6}}}}, 1);
    dir.write(std::string("pits_") + letter + ".shp", shp);
    dir.write(std::string("pits_") + letter + ".shx", shx);
    dir.write(std::string("pits_") + letter + ".dbf",
              test_files::dbf({{"ID", 'N', 4}}, {"    7"}, 1));
  }
  files::echoScreen = false;
  gisInitialise(0, "", d + "/ws", d + "/run");
  for (const char* letter : {"P", "L"}) {
    // Each letter reuses gisID 1 after the close, but the files read differ, so the second is
    // tracked apart as number 2.
    int32_t id = gisOpenLayer(d + "/pits.shp", letter, "I ", false);
    ASSERT_EQ(id, 1);
    gisReadHeader(id);
    static gisO_ o;
    ASSERT_TRUE(gisObjectType(id, o));
    std::vector<double> x(10), y(10);
    int32_t n = 0;
    double rx = 0, ry = 0, a = 0, l = 0;
    gisReadObject(id, o, x, y, 10, n, rx, ry, a, l, true);
    gisCloseLayer(id);
  }
  EXPECT_EQ(track_no(1), 2);
  gisCloseWorkspace();

  const std::string wor = TempDir::read(d + "/ws.wor");
  EXPECT_EQ(wor.substr(wor.find("! Non")), "! Non-MapInfo .tab Layer \"" + d +
                                               "/pits_P.shp\"\n! Non-MapInfo .tab Layer \"" + d +
                                               "/pits_L.shp\"\n");
  // Both records carry gisID 1 and the lettered file actually read.
  EXPECT_EQ(TempDir::read(d + "/run_input_layers.mid"),
            "    1,    1, \"" + d + "/pits_P.shp\"\n    2,    1, \"" + d + "/pits_L.shp\"\n");
  const std::string qgs = TempDir::read(d + "/ws.qgs");
  const std::string points = block_of(qgs, 1);
  EXPECT_NE(points.find("<datasource>" + d + "/pits_P.shp</datasource>"), std::string::npos) << qgs;
  EXPECT_NE(points.find("<layername>pits (P)</layername>"), std::string::npos) << qgs;
  EXPECT_NE(block_of(qgs, 2).find("<datasource>" + d + "/pits_L.shp</datasource>"),
            std::string::npos)
      << qgs;
}

TEST(Project, NamesWithXmlCharactersStayWellFormed) {
  TempDir dir;
  const std::string d = dir.path().string();
  files::echoScreen = false;
  // The base holds & and <: the file keeps the name as given, while the project text is escaped,
  // as the layer name a&amp;b shows.
  gisInitialise(0, "", d + "/R&D <ws>", "");
  assign_text(layers[0].layerFileName, d + "/a&b.mif");
  gisTrackLayer(d + "/a&b.mif", "I ", 1, ".mif");
  gisWriteHeader_qgs(1, 0, true);
  gisCloseWorkspace();
  const std::string file = d + "/R&D <ws>.qgs";
  EXPECT_NE(TempDir::read(file).find("<layername>a&amp;b (?)</layername>"), std::string::npos);
  EXPECT_TRUE(well_formed(file));
}

TEST(Project, UnknownShapeCodeIsAnInternalFailure) {
  TempDir dir;
  messages::supportAddress() = "help@example.org";
  const auto r = run_child([&] {
    files::echoScreen = false;
    files::promptOnExit = false;
    gisInitialise(0, "", dir.file("ws"), "");
    assign_text(layers[0].layerFileName, dir.file("x.shp"));
    gisTrackLayer(dir.file("x.shp"), "I ", 1, ".shp");
    // Code 2 is none of the handled shape codes. The child exits non-zero, and its output begins
    // with the internal message carrying the address set above.
    gisWriteHeader_qgs(1, 2, true);
  });
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out.rfind("\nShould not be here [gisWriteHeader_qgs] - please contact "
                        "help@example.org.\n",
                        0),
            0u)
      << r.out;
}

}  // namespace
}  // namespace vq2::gis
