// Located messages drawn as Text features of the message GIS layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "files/units.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "messages/messages.h"
#include "platform/fields.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "velquin2.h"
#include "write_support.h"

namespace vq2::gis {
namespace {

using namespace test_support;
using test::run_child;
using test::TempDir;

// Prefix of the Wiki column: the number on a message's first line is appended to it, as 1234 or
// 0042, while a line with no number, such as a Note, gets an empty link.
const std::string kLink = "https://wiki.velquin2.org/index.php?title=ORVANE_Message_";

// Expected MIF coordinates are built by joining these format_f(v, 16, 3) pieces with nothing
// between them, so each piece must match the written field exactly.
std::string f3(double v) { return platform::format_f(v, 16, 3); }

class MessageLayers : public ::testing::Test {
 protected:
  // The whole DMESSAGES record and the message buffer are cleared before each test so that
  // counters and positions start unset. A text height of 2 and a box width of 50 keep the traced
  // box corners whole numbers. Layer IDs 1 and 2 match the order in which open_layers opens its
  // layers.
  void SetUp() override {
    std::memset(&DMESSAGES, 0, sizeof DMESSAGES);
    messages::DMESSAGECLEAR();
    fresh_module();
    r.msgTextHeight = 2.0;
    r.msgBoxWidth = 50.0;
    r.msgLayerID = 1;
    r.msgCheckLayerID = 2;
  }
  // The message and check layers: MapInfo or shapefile layers with two text columns.
  void open_layers(bool mif) {
    // Both layers get the same two columns: the joined message text and its link.
    output_columns({{"Message", "Char", 254}, {"Wiki", "Char", 100}});
    // ID 1 becomes the message layer and ID 2 the check layer, as msgLayerID and msgCheckLayerID
    // in SetUp expect.
    for (int32_t id : {1, 2}) {
      const std::string base = dir.file(id == 1 ? "messages" : "checks");
      if (mif) {
        mif_output(id, base);
      } else {
        shp_output(id, base, "P");
      }
      // Each header is written before any object is drawn into that layer.
      gisWriteHeader(id);
    }
  }
  // Layer files are read only after closing, when everything written has reached them.
  void close_layers() {
    close_output(1);
    close_output(2);
  }
  TempDir dir;
  // Alias for the global message record that DMESSAGEXY reads and updates.
  VQ2_DMESSAGES& r = DMESSAGES;
};

TEST_F(MessageLayers, MapInfoLabelOfSeveralLinesWithStyle) {
  open_layers(true);
  // Trailing spaces of a line are dropped and leading spaces kept; the detail line becomes the
  // third line of the label.
  messages::set_line(1, R"(ERROR 1234 - Pit "A" is dry   )");
  messages::set_line(2, "  indented second line");
  messages::set_detail(1, "Problematic Line: x == 1");
  double y = 200.0;
  // y is passed as a variable because DMESSAGEXY can write back the position it used, as the
  // column tests show.
  messages::DMESSAGEXY(-99, 100.0, y);
  EXPECT_EQ(r.msgErrorCountXY, 1);
  EXPECT_EQ(r.msgOneLine, 0);
  // The record is cleared afterwards: the position is the unset value again.
  EXPECT_EQ(r.msgX, -99999.0);
  close_layers();

  // With x=100, y=200 and three lines of height 2, the box runs from 100+2=102 to 102+50=152
  // across and from 200-3=197 to 200+3=203 up, and the arrow points back at (100, 200).
  const std::string mif = TempDir::read(dir.file("messages.mif"));
  // The objects start after the header's Data line and the blank line that follows it; +6 skips
  // those characters.
  const std::string objects = mif.substr(mif.find("Data\n\n") + 6);
  // Three lines: the text box is three line heights high, centred on y.
  EXPECT_EQ(objects,
            "Text\n"
            R"("ERROR 1234 - Pit ""A"" is dry\n  indented second line\n)"
            R"(Problematic Line: x == 1")"
            "\n    " +
                f3(102.0) + f3(197.0) + f3(152.0) + f3(203.0) +
                "\n"
                "    Font (\"Arial\",257,0,16711935,0)\n"
                "    Label Line Arrow " +
                f3(100.0) + f3(200.0) + "\n");
  // In the table record the lines are joined with two spaces and quotes are doubled, so "dry"
  // followed by "  indented" shows four spaces.
  EXPECT_EQ(
      TempDir::read(dir.file("messages.mid")),
      R"("ERROR 1234 - Pit ""A"" is dry    indented second line  Problematic Line: x == 1",")" +
          kLink + "1234\"\n");
  // An ERROR goes to the message layer only.
  EXPECT_EQ(TempDir::read(dir.file("checks.mid")), "");
}

TEST_F(MessageLayers, OtherMessagesGoToTheChecksLayerWithoutLink) {
  open_layers(true);
  // A line with no numbered prefix and a CHECK line both go to the check layer.
  messages::set_line(1, "Note: something to look at");
  double y = -5.0;
  messages::DMESSAGEXY(-99, 10.0, y);
  messages::set_line(1, "CHECK 0042 - Look here");
  y = -6.0;
  messages::DMESSAGEXY(-99, 11.0, y);
  close_layers();
  const std::string mif = TempDir::read(dir.file("checks.mif"));
  // The two messages are written with different Font settings, so both lines must be present.
  EXPECT_NE(mif.find("    Font (\"Arial\",257,0,53248,16777215)\n"), std::string::npos);
  EXPECT_NE(mif.find("    Font (\"Arial\",257,0,255,16777215)\n"), std::string::npos);
  // The note gets an empty Wiki field, and the CHECK line gets its number 0042 appended to the
  // link.
  EXPECT_EQ(
      TempDir::read(dir.file("checks.mid")),
      "\"Note: something to look at\",\"\"\n\"CHECK 0042 - Look here\",\"" + kLink + "0042\"\n");
  EXPECT_EQ(TempDir::read(dir.file("messages.mid")), "");
}

TEST_F(MessageLayers, NonLocatedMessagesAreStackedInTheColumn) {
  open_layers(true);
  // Column start and spacing for messages placed in the column rather than at a given spot.
  r.msgY0 = 100.0;
  r.msgDY = 10.0;
  for (int i = 0; i < 3; ++i) {
    messages::set_line(1, "WARNING 0007 - number " + std::to_string(i));
    // The column's own position is passed in. Each call lowers msgY0 by msgDY before drawing and
    // writes the new value back, so 100 becomes 90, then 80, then 70.
    double x0 = r.msgX0, y0 = r.msgY0;
    messages::DMESSAGEXY(-99, x0, y0);
    EXPECT_EQ(y0, 90.0 - 10.0 * i);
  }
  close_layers();
  const std::string mif = TempDir::read(dir.file("messages.mif"));
  for (double y : {90.0, 80.0, 70.0})
    EXPECT_NE(mif.find("Label Line Arrow " + f3(0.0) + f3(y) + "\n"), std::string::npos) << y;
  // WARNING messages get their own Font setting.
  EXPECT_NE(mif.find("    Font (\"Arial\",257,0,16776960,0)\n"), std::string::npos);
}

TEST_F(MessageLayers, PositionsThatAreNotFiniteCountAsNone) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x, y;
  };
  // Each case has at least one NaN or infinite coordinate.
  const Case cases[] = {{nan, 100.0}, {inf, 100.0}, {10.0, nan}, {10.0, -inf}, {-inf, nan}};
  // The test runs in a child process because the calls print to stdout, which is compared as
  // child.out.
  const auto child = run_child([&] {
    open_layers(true);
    r.msgX0 = 10.0;
    r.msgY0 = 100.0;
    r.msgDY = 10.0;
    const int32_t n = 0;
    for (const Case& c : cases) {
      messages::set_line(1, "ERROR 0001 - e");
      // The exported entry point takes every argument by pointer.
      double y = c.y;
      ::DMESSAGEXY(&n, &c.x, &y);
      // Prints the y that was written back, to show where each message was placed.
      std::printf("y=%g\n", y);
    }
    // Each of the five cases counts both as a message without a position and as a placed error.
    std::printf("%d %d\n", r.msgNoXYCount, r.msgErrorCountXY);
    close_layers();
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
  // Each is placed in the column, one spacing below the one before, and so written back.
  std::string out;
  for (const double y : {90.0, 80.0, 70.0, 60.0, 50.0})
    out += "NoXY: ERROR 0001 - e\ny=" + std::to_string(static_cast<int>(y)) + "\n";
  EXPECT_EQ(child.out, out + "5 5\n");

  // Drawn at the column's x, with the text box beside it.
  const std::string mif = TempDir::read(dir.file("messages.mif"));
  std::string objects, records;
  for (const double y : {90.0, 80.0, 70.0, 60.0, 50.0}) {
    // One line of height 2 at column x 10 gives a box from 12 to 62 across and from y-1 to y+1,
    // with the arrow at (10, y).
    objects += "Text\n\"ERROR 0001 - e\"\n    " + f3(12.0) + f3(y - 1.0) + f3(62.0) + f3(y + 1.0) +
               "\n    Font (\"Arial\",257,0,16711935,0)\n    Label Line Arrow " + f3(10.0) + f3(y) +
               "\n";
    records += "\"ERROR 0001 - e\",\"" + kLink + "0001\"\n";
  }
  EXPECT_EQ(mif.substr(mif.find("Data\n\n") + 6), objects);
  EXPECT_EQ(TempDir::read(dir.file("messages.mid")), records);
}

// The test runs in a child process so that the XY: line echoed to stdout can be compared.
TEST_F(MessageLayers, ShapefileLayerGetsOneLineMessages) {
  const auto child = run_child([&] {
    open_layers(false);
    messages::set_line(1, "WARNING 0200 - first");
    messages::set_line(2, "second");
    double y = 20.0;
    // With 0 as the first argument, the message is echoed to stdout as one line with an XY:
    // prefix.
    messages::DMESSAGEXY(0, 10.0, y);
    close_layers();
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, "XY: WARNING 0200 - first  second\n");
  const std::string shp = TempDir::read(dir.file("messages_P.shp"));
  // A 100-byte file header, an 8-byte record header and a 20-byte point (a 4-byte type plus two
  // 8-byte doubles) make 128 bytes. So x is at byte 112 and y at byte 120.
  ASSERT_EQ(shp.size(), 128u);
  EXPECT_EQ(le64(shp, 112), 10.0);
  EXPECT_EQ(le64(shp, 120), 20.0);
  const std::string dbf = TempDir::read(dir.file("messages_P.dbf"));
  // The size is a 97-byte table header for two fields, one 355-byte record (a deletion flag byte
  // plus fields of 254 and 100), and one end byte.
  ASSERT_EQ(dbf.size(), 97u + 355u + 1u);
  // The table header records exactly one record.
  EXPECT_EQ(le32(dbf, 4), 1);
  const std::string link = kLink + "0200";
  // After the leading flag space, the 28-character joined text is padded to the 254-character
  // field.
  EXPECT_EQ(dbf.substr(97, 355), " WARNING 0200 - first  second" + std::string(254 - 28, ' ') +
                                     link + std::string(100 - link.size(), ' '));
}

// The child's exit status carries the outcome of the check made inside it.
TEST_F(MessageLayers, LongMessagesKeepTheirQuotesAndLink) {
  const auto child = run_child([&] {
    open_layers(false);
    // 1500 characters with quotes: the texts are cut so that the line stays readable.
    std::string text = "ERROR 0010 - ";
    while (text.size() < 1500) text += "\"q\" ";
    messages::set_line(1, text);
    double y = 1.0;
    messages::DMESSAGEXY(-99, 5.0, y);
    // gisDataLine, read right after the call, must still end in a closing quote and hold the link
    // field after the long text has been cut.
    const std::string line(trimmed(text_view(gisDataLine)));
    if (line.back() != '"' || line.find(",\"" + kLink + "0010\"") == std::string::npos)
      std::exit(3);
    close_layers();
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0) << child.out;
  const std::string dbf = TempDir::read(dir.file("messages_P.dbf"));
  // The shapefile field keeps the opening quote of the text.
  EXPECT_EQ(dbf.substr(97, 15), " ERROR 0010 - \"");
  EXPECT_NE(dbf.find(kLink + "0010"), std::string::npos);
}

TEST_F(MessageLayers, DrawingWithoutALayerIsAnInternalFailure) {
  // No message layer is set, so drawing has nowhere to go.
  r.msgLayerID = 0;
  const auto child = run_child([&] {
    // Keeps the run from prompting when it ends.
    files::promptOnExit = false;
    messages::set_line(1, "ERROR 0001 - x");
    double y = 50.0;
    messages::DMESSAGEXY(1, 50.0, y);
  });
  // The failure ends the child with a nonzero status; rfind at position 0 checks that the output
  // starts with the internal-failure text.
  EXPECT_NE(child.status, 0);
  EXPECT_EQ(child.out.rfind("Should not be here gisWriteObject[gisID=0] - please contact ", 0), 0u)
      << child.out;
}

}  // namespace
}  // namespace vq2::gis
