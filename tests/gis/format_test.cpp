// The byte and line encoders of the GIS outputs: dBASE, shapefile, MapInfo Interchange and
// QGIS project, without files.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gis/dbf_format.h"
#include "gis/mif_format.h"
#include "gis/qgs_format.h"
#include "gis/shp_format.h"
#include "messages/config.h"
#include "platform/fields.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"

namespace vq2::gis {
namespace {

// These helpers read from an encoded string at a byte offset: the le forms take the low byte
// first, be32 takes the high byte first, and le64 reinterprets its 64 bits as a double.
int32_t le32(const std::string& b, std::size_t at) {
  uint32_t v = 0;
  // The loop walks from byte 3 down to byte 0, so the last byte shifted in ends up lowest.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return static_cast<int32_t>(v);
}
int32_t be32(const std::string& b, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return static_cast<int32_t>(v);
}
double le64(const std::string& b, std::size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return std::bit_cast<double>(v);
}
int le16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// Runs the builder on a batch over a fresh formatted file and returns the file's text.
template <class F>
std::string lines_of(F&& build) {
  // The unit is opened with status Replace on a file in a fresh temporary folder, so each call
  // starts from an empty file.
  test::TempDir dir;
  const std::string name = dir.file("out.txt");
  platform::OpenOptions o;
  o.status = platform::FileStatus::Replace;
  EXPECT_EQ(platform::open_unit(50, name, o), platform::kOk);
  {
    // The batch lives in its own scope so that it is destroyed before the unit is closed; its
    // flush must return 0 first.
    LineBatch batch(50);
    build(batch);
    EXPECT_EQ(batch.flush(), 0);
  }
  EXPECT_EQ(platform::close_unit(50), platform::kOk);
  return test::TempDir::read(name);
}

// ---- dBASE --------------------------------------------------------------------------------

TEST(DbfFormat, NarrowingKeepsTheLowBytes) {
  // i1u, i2u and i4u keep the low 8, 16 and 32 bits of an unsigned value and read them as signed,
  // so 128 becomes -128 and 255 becomes -1.
  EXPECT_EQ(i1u(0), 0);
  EXPECT_EQ(i1u(127), 127);
  EXPECT_EQ(i1u(128), -128);
  EXPECT_EQ(i1u(255), -1);
  EXPECT_EQ(i2u(32767), 32767);
  EXPECT_EQ(i2u(65535), -1);
  EXPECT_EQ(i2u(45), 45);
  EXPECT_EQ(i4u(2147483648LL), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(i4u(4294967295LL), -1);
}

// Each out-of-range call runs in a child process, because it ends that process with a nonzero
// status and a message naming the failing conversion.
TEST(DbfFormat, NarrowingOutsideTheRangeIsAnInternalFailure) {
  messages::supportAddress() = "support@example.com";
  struct Case {
    std::function<void()> call;
    std::string tag;
  };
  // Negative inputs are outside the range too, and 256, 65536 and 4294967296 are each one past the
  // largest value that fits.
  const Case cases[] = {{[] { i1u(256); }, "i1u: i4 outside range"},
                        {[] { i1u(-1); }, "i1u: i4 outside range"},
                        {[] { i2u(65536); }, "i2u: i4 outside range"},
                        {[] { i4u(4294967296LL); }, "i4u: i8 outside range"}};
  for (const Case& c : cases) {
    const auto r = test::run_child(c.call);
    EXPECT_TRUE(r.exited);
    EXPECT_NE(r.status, 0);
    // rfind at position 0 checks that the output begins with the message.
    EXPECT_EQ(
        r.out.rfind("\nShould not be here [" + c.tag + "] - please contact support@example.com.\n",
                    0),
        0u)
        << r.out;
  }
}

// Column names lose blanks and punctuation, are cut to 10 characters, and become X when nothing is
// left; the stored name is padded with blanks to 11. Types are matched regardless of case and
// surrounding blanks.
TEST(DbfFormat, ColumnsMapToFields) {
  struct Case {
    std::string_view name, type;
    int32_t width;
    std::string_view field;
    char letter;
    int32_t length, decimals;
  };
  // Integer and Float get fixed sizes (8, and 16 with 5 decimals), Char and Decimal take the width
  // argument, Logical becomes one character, and "Char(20)" keeps the width argument 30 rather
  // than its own 20.
  const Case cases[] = {
      {"ID", "Integer", 0, "ID", 'N', 8, 0},
      {"Name", "Char", 20, "Name", 'C', 20, 0},
      {"Depth", "Float", 0, "Depth", 'N', 16, 5},
      {"  Max depth (m)", "  float", 0, "Maxdepthm", 'N', 16, 5},
      {"Very_long_column_name", "CHARACTER", 12, "Very_long_", 'C', 12, 0},
      {"(?)", "Char(20)", 30, "X", 'C', 30, 0},
      {"Flag", "Logical", 9, "Flag", 'C', 1, 0},
      {"Amount", "Decimal", 10, "Amount", 'N', 10, 0},
  };
  for (const Case& c : cases) {
    DbfField f{};
    ASSERT_TRUE(dbf_field_for_column(c.name, c.type, c.width, f)) << c.type;
    EXPECT_EQ(std::string_view(f.name, 11),
              std::string(c.field) + std::string(11 - c.field.size(), ' '));
    EXPECT_EQ(f.type, c.letter);
    EXPECT_EQ(f.length, c.length);
    EXPECT_EQ(f.decimals, c.decimals);
  }
  DbfField f{};
  // An unknown type or an empty type is refused.
  EXPECT_FALSE(dbf_field_for_column("Count", "SmallInt", 0, f));
  EXPECT_FALSE(dbf_field_for_column("Count", "", 0, f));
}

TEST(DbfFormat, HeaderAndDescriptors) {
  // Three columns ID (Integer), Name (Char 20), Depth (Float) on 13 December 2026.
  const std::string h = dbf_file_header(2026, 12, 13, 7, 3, 44);
  ASSERT_EQ(h.size(), 32u);
  EXPECT_EQ(h[0], 3);
  EXPECT_EQ(static_cast<unsigned char>(h[1]), 126);
  EXPECT_EQ(h[2], 12);
  EXPECT_EQ(h[3], 13);
  EXPECT_EQ(le32(h, 4), 7);
  // The header length is 32 + 3 * 32 + 1 = 129: the file header, one 32-byte descriptor per field
  // and one terminator byte.
  EXPECT_EQ(le16(h, 8), 129);
  // The record length is the 44 data bytes (8 + 20 + 16) plus one leading flag byte, giving 45.
  EXPECT_EQ(le16(h, 10), 45);
  EXPECT_EQ(h.substr(12), std::string(20, '\0'));

  DbfField f{};
  ASSERT_TRUE(dbf_field_for_column("Depth", "Float", 0, f));
  const std::string d = dbf_descriptor_start(f) + dbf_descriptor_end(f.length, f.decimals);
  ASSERT_EQ(d.size(), 32u);
  // The descriptor pads the name with NUL bytes, whereas DbfField holds it padded with blanks.
  EXPECT_EQ(d.substr(0, 11), std::string("Depth") + std::string(6, '\0'));
  EXPECT_EQ(d[11], 'N');
  EXPECT_EQ(d.substr(12, 4), std::string(4, '\0'));
  // Bytes 16 and 17 hold the field length and the decimal count.
  EXPECT_EQ(d[16], 16);
  EXPECT_EQ(d[17], 5);
  EXPECT_EQ(d.substr(18), std::string(14, '\0'));

  // The largest record length and an unsigned field length of 255.
  EXPECT_EQ(le16(dbf_file_header(2026, 1, 1, 0, 128, 65534), 10), 65535);
  // A length of 255 must read back as the unsigned byte 255, not as -1.
  EXPECT_EQ(static_cast<unsigned char>(dbf_descriptor_end(255, 0)[0]), 255);
}

// Each record starts with one blank flag byte; texts are padded on the right and numbers on the
// left, so the record is 1 + 10 + 16 + 8 = 35 bytes.
TEST(DbfFormat, RecordsAlignTextsLeftAndNumbersRight) {
  std::vector<std::string> values(3);
  // The line splits into Pump 1, 12.5 and 3.
  ASSERT_TRUE(dbf_split_values(R"("Pump 1",12.5,3)", 3, values));
  const int32_t lengths[] = {10, 16, 8};
  const char types[] = {'C', 'N', 'N'};
  std::string rec;
  dbf_append_record(values, lengths, types, rec);
  EXPECT_EQ(rec, " Pump 1    " + std::string(12, ' ') + "12.5" + std::string(7, ' ') + "3");
  EXPECT_EQ(rec.size(), 35u);
}

// Values are separated by commas or runs of blanks; double or single quotes group text, a doubled
// quote inside quotes stands for one quote, and leading blanks are dropped. Missing trailing
// values, and an empty line, give blanks.
TEST(DbfFormat, ValuesAreSplitFreeForm) {
  struct Case {
    std::string_view line;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {R"("a, ""b""",  7  x)", {"a, \"b\"", "7", "x"}},
      {"1,,3", {"1", "", "3"}},
      {"1", {"1", "", ""}},  // missing values are blank
      {"", {"", "", ""}},
      {"'single quoted', 2, 3", {"single quoted", "2", "3"}},
      {"  lead", {"lead", "", ""}},
  };
  for (const Case& c : cases) {
    // Starting from "stale" shows that every slot is overwritten, blanks included.
    std::vector<std::string> v(3, "stale");
    ASSERT_TRUE(dbf_split_values(c.line, 3, v)) << c.line;
    EXPECT_EQ(v, c.values) << c.line;
  }
  std::vector<std::string> v(2);
  // An unclosed quote is refused, and so is text glued to a closing quote.
  EXPECT_FALSE(dbf_split_values(R"("never closed, 2)", 2, v));
  EXPECT_FALSE(dbf_split_values(R"("glued"x, 2)", 2, v));
  // A value is cut to the 256 characters of its buffer.
  ASSERT_TRUE(dbf_split_values(std::string(300, 'a'), 1, v));
  EXPECT_EQ(v[0].size(), 256u);
}

// A text longer than its field is cut, a field of length 0 writes nothing, and a lower-case c type
// is padded like C; " 12 " is right-aligned in 6 with its trailing blank dropped.
TEST(DbfFormat, LongValuesAreCutAndLeadingBlanksKept) {
  const std::vector<std::string> values = {"abcdefgh", "abc", " 12 ", "x"};
  const int32_t lengths[] = {3, 5, 6, 0};
  const char types[] = {'C', 'c', 'N', 'C'};
  std::string rec;
  dbf_append_record(values, lengths, types, rec);
  EXPECT_EQ(rec,
            " abc"
            "abc  "
            "    12");
}

// A number wider than its numeric field is rounded to the most decimals that fit (exactly,
// on its decimal digits, half away from zero); it fills the field with asterisks (read as
// null) when its integer part does not fit, or when it is no number. Leading blanks do not
// count against a number's width. Texts are cut.
TEST(DbfFormat, NumbersTooWideAreRoundedToTheirField) {
  struct Case {
    std::string value;
    int32_t length;
    char type;
    std::string field;
  };
  // In 16 places, 1234567.123456789 has 7 integer digits and a point, which leave 8 decimals;
  // rounding on the ninth gives 1234567.12345679. In 3 places, 9.96 cannot keep a decimal (10.0
  // needs 4), so it rounds to 10, right-aligned. In 5 places, 99999.7 rounds to 100000, which has
  // six digits, so the field fills with asterisks.
  const Case cases[] = {
      {"123456789", 8, 'N', "********"},
      {"12345678", 8, 'N', "12345678"},
      {"-1234567", 8, 'N', "-1234567"},
      {"-12345678", 8, 'N', "********"},
      {"1234567.123456789", 16, 'N', "1234567.12345679"},
      {"  123", 3, 'N', "123"},
      {" 12 ", 6, 'N', "    12"},
      {"", 4, 'N', "    "},
      {"123456789", 8, 'C', "12345678"},
      // The fraction too long.
      {"33.899999999999999", 16, 'N', "33.9000000000000"},
      {"41.000000000000000000000000000000", 16, 'N', "41.0000000000000"},
      {"99.99999999999999999", 16, 'N', "100.000000000000"},
      {"000000123.5", 5, 'N', "123.5"},
      {".123456", 4, 'N', "0.12"},
      {"5.", 1, 'N', "5"},
      {"+12.345", 5, 'N', "12.35"},
      // Exponent forms, shifted exactly.
      {"7.519495394960E+02", 16, 'N', "751.949539496000"},
      {"-7.519495394960E+02", 16, 'N', "-751.94953949600"},
      {"2.5d-3", 5, 'N', "0.003"},
      {"-2.5D-3", 6, 'N', "-0.003"},
      {"1.2345678D6", 8, 'N', " 1234568"},
      {"1E00000000000000000002", 8, 'N', "100.0000"},
      {"1E2147483647", 8, 'N', "********"},
      {"1E-99999999999", 8, 'N', "0.000000"},
      // Negative numbers; a zero has no sign.
      {"-123.45", 4, 'N', "-123"},
      {"-5E-1", 2, 'N', "-1"},
      {"-0.0000001", 4, 'N', " 0.0"},
      // An integer part that just fits, and one that does not once rounded.
      {"12345.678", 5, 'N', "12346"},
      {"12345678.9", 8, 'N', "12345679"},
      {"9.96", 3, 'N', " 10"},
      {"99999.7", 5, 'N', "*****"},
      // No number.
      {"abcdefghij", 8, 'N', "********"},
      {"1.2.3", 4, 'N', "****"},
      {"12-3", 3, 'N', "***"},
      {"1.5E+", 4, 'N', "****"},
      {"- 1.5", 4, 'N', "****"},
  };
  for (const Case& c : cases) {
    std::string rec;
    dbf_append_record(std::vector<std::string>{c.value}, std::vector<int32_t>{c.length},
                      std::vector<char>{c.type}, rec);
    // The leading blank is the record's flag byte.
    EXPECT_EQ(rec, " " + c.field) << c.value << " " << c.type << c.length;
  }
}

// ---- Shapefile ----------------------------------------------------------------------------

TEST(ShpFormat, MainHeader) {
  // The 100-byte main header holds the first integer and the file length 50 big-endian, and the
  // 1000, the shape type 5 and the box little-endian; everything from byte 68 on stays zero.
  const std::string h = shp_main_header(50, 5, {1.5, -2.0, 3.25, 4.0});
  ASSERT_EQ(h.size(), 100u);
  EXPECT_EQ(be32(h, 0), 9994);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(be32(h, 4 + 4 * i), 0);
  EXPECT_EQ(be32(h, 24), 50);
  EXPECT_EQ(le32(h, 28), 1000);
  EXPECT_EQ(le32(h, 32), 5);
  EXPECT_EQ(le64(h, 36), 1.5);
  EXPECT_EQ(le64(h, 44), -2.0);
  EXPECT_EQ(le64(h, 52), 3.25);
  EXPECT_EQ(le64(h, 60), 4.0);
  EXPECT_EQ(h.substr(68), std::string(32, '\0'));
}

// A Point record is an 8-byte header plus 20 content bytes (type and two doubles), so its content
// length is 10 words of 16 bits; the record number and the length are big-endian.
TEST(ShpFormat, PointNullAndMultiPointRecords) {
  const double x[] = {10.0}, y[] = {20.0};
  std::string r;
  ShpBox b = shp_append_record(1, kShapePoint, x, y, {}, r);
  ASSERT_EQ(r.size(), 28u);
  EXPECT_EQ(be32(r, 0), 1);
  EXPECT_EQ(be32(r, 4), 10);
  EXPECT_EQ(le32(r, 8), 1);
  EXPECT_EQ(le64(r, 12), 10.0);
  EXPECT_EQ(le64(r, 20), 20.0);
  EXPECT_EQ(b.xMin, 10.0);
  EXPECT_EQ(b.yMax, 20.0);

  r.clear();
  // A null record holds only its type, 4 bytes or 2 words, and returns the empty box, whose xMin
  // is the largest double.
  b = shp_append_record(4, kShapeNull, x, y, {}, r);
  ASSERT_EQ(r.size(), 12u);
  EXPECT_EQ(be32(r, 0), 4);
  EXPECT_EQ(be32(r, 4), 2);
  EXPECT_EQ(le32(r, 8), 0);
  EXPECT_EQ(b.xMin, std::numeric_limits<double>::max());

  // A MultiPoint without points has content length 20 and the empty box.
  r.clear();
  b = shp_append_record(2, kShapeMultiPoint, {}, {}, {}, r);
  // The content is 4 + 32 + 4 = 40 bytes, or 20 words, and the 8-byte header makes 48; the empty
  // box is written as max for the minima and -max for the maxima.
  ASSERT_EQ(r.size(), 48u);
  EXPECT_EQ(be32(r, 4), 20);
  EXPECT_EQ(le64(r, 12), std::numeric_limits<double>::max());
  EXPECT_EQ(le64(r, 28), -std::numeric_limits<double>::max());
  EXPECT_EQ(le32(r, 44), 0);
  // Widening by the empty box leaves a running box unchanged.
  ShpBox running{0, 0, 1, 1};
  shp_widen(running, b);
  EXPECT_EQ(running.xMin, 0.0);
  EXPECT_EQ(running.xMax, 1.0);
}

// Two parts starting at vertices 1 and 3 (one-based) over 5 points: 4 type + 32 box + 8 counts + 8
// part starts + 80 points is 132 bytes, or 66 words.
TEST(ShpFormat, PolyLineOfTwoParts) {
  const double x[] = {0, 1, 2, 3, 4}, y[] = {5, -6, 7, 8, 9};
  const int32_t first[] = {1, 3};
  std::string r;
  const ShpBox b = shp_append_record(3, kShapePolyLine, x, y, first, r);
  EXPECT_EQ(shp_content_words(kShapePolyLine, 2, 5), 66);
  ASSERT_EQ(r.size(), 8u + 2 * 66);
  EXPECT_EQ(be32(r, 0), 3);
  EXPECT_EQ(be32(r, 4), 66);
  EXPECT_EQ(le32(r, 8), 3);
  EXPECT_EQ(le64(r, 12), 0.0);   // xmin
  EXPECT_EQ(le64(r, 20), -6.0);  // ymin
  EXPECT_EQ(le64(r, 28), 4.0);   // xmax
  EXPECT_EQ(le64(r, 36), 9.0);   // ymax
  EXPECT_EQ(le32(r, 44), 2);     // parts
  EXPECT_EQ(le32(r, 48), 5);     // points
  // Part starts are written zero-based, so 1 and 3 become 0 and 2.
  EXPECT_EQ(le32(r, 52), 0);
  EXPECT_EQ(le32(r, 56), 2);
  // Points begin at byte 60; the fifth is at 60 + 16 * 4 and holds (4, 9).
  EXPECT_EQ(le64(r, 60 + 16 * 4), 4.0);
  EXPECT_EQ(le64(r, 60 + 16 * 4 + 8), 9.0);
  EXPECT_EQ(b.yMin, -6.0);

  std::string x8;
  // An index entry is the record's offset and content length, both big-endian and counted in
  // words.
  shx_append_entry(50, 66, x8);
  EXPECT_EQ(x8.size(), 8u);
  EXPECT_EQ(be32(x8, 0), 50);
  EXPECT_EQ(be32(x8, 4), 66);
}

// A box is taken from the vertices whose x and y are both finite; the vertices themselves are
// written as given. With no such vertex the box is that of no vertex.
TEST(ShpFormat, BoxesTakeTheFiniteVerticesOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double big = std::numeric_limits<double>::max();
  struct Case {
    const char* name;
    int32_t type;
    std::vector<double> x, y;
    ShpBox box;
  };
  const Case cases[] = {
      {"NaN x", kShapePolyLine, {0, nan, 2}, {0, 9, 1}, {0, 0, 2, 1}},
      {"infinite x", kShapeMultiPoint, {0, inf, -1}, {5, 6, 7}, {-1, 5, 0, 7}},
      {"infinite y first", kShapePolygon, {1, 2, 4}, {-inf, 3, 8}, {2, 3, 4, 8}},
      {"no finite vertex", kShapeMultiPoint, {nan, inf, 1}, {1, 2, nan}, {big, big, -big, -big}},
      {"point with NaN", kShapePoint, {nan}, {4}, {big, big, -big, -big}},
      {"finite point", kShapePoint, {1}, {4}, {1, 4, 1, 4}},
  };
  const int32_t first[] = {1};
  for (const Case& c : cases) {
    // Only PolyLine and Polygon carry part starts; the other types get an empty span.
    const bool parts = c.type == kShapePolyLine || c.type == kShapePolygon;
    std::string r;
    const ShpBox b =
        shp_append_record(1, c.type, c.x, c.y,
                          parts ? std::span<const int32_t>(first) : std::span<const int32_t>(), r);
    EXPECT_EQ(b.xMin, c.box.xMin) << c.name;
    EXPECT_EQ(b.yMin, c.box.yMin) << c.name;
    EXPECT_EQ(b.xMax, c.box.xMax) << c.name;
    EXPECT_EQ(b.yMax, c.box.yMax) << c.name;
    // Vertices start at byte 12 in a Point record, at 48 after the box and count in a MultiPoint,
    // and at 56 after the box, two counts and one part start.
    std::size_t at = 12;  // the point of a Point record
    if (c.type != kShapePoint) {
      EXPECT_EQ(le64(r, 12), c.box.xMin) << c.name;
      EXPECT_EQ(le64(r, 20), c.box.yMin) << c.name;
      EXPECT_EQ(le64(r, 28), c.box.xMax) << c.name;
      EXPECT_EQ(le64(r, 36), c.box.yMax) << c.name;
      at = parts ? 56 : 48;
    }
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      // Comparing bit patterns lets NaN vertices match, since NaN never equals itself.
      EXPECT_EQ(std::bit_cast<uint64_t>(le64(r, at + 16 * i)), std::bit_cast<uint64_t>(c.x[i]))
          << c.name;
      EXPECT_EQ(std::bit_cast<uint64_t>(le64(r, at + 16 * i + 8)), std::bit_cast<uint64_t>(c.y[i]))
          << c.name;
    }
  }
}

// ---- MapInfo Interchange ------------------------------------------------------------------

TEST(MifFormat, FixedFieldsMatchTheFieldLayout) {
  // The values cover signed zeros, tiny values that round to zero, values that round up to an
  // extra digit, huge values, infinity and NaN; append_fixed must match platform::format_f on each
  // at 3 and 6 decimals.
  const double values[] = {312500.25,
                           6250000.5,
                           0.0,
                           -0.0,
                           1e-7,
                           -1e-7,
                           0.5e-6,
                           999999999.9999994,
                           1000000000.0,
                           -99999999.9999994,
                           -100000000.0,
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           123.4565};
  for (const double v : values) {
    for (const int d : {3, 6}) {
      std::string s;
      append_fixed(s, v, 16, d);
      EXPECT_EQ(s, platform::format_f(v, 16, d)) << v;
    }
  }
  std::string s;
  append_fixed(s, 312500.25, 16, 6);
  // At width 16 with 6 decimals, the 13-character number is right-aligned after 3 blanks.
  EXPECT_EQ(s, "   312500.250000");
}

// Names, types and the coordinate system are trimmed; a Char column carries its width in
// parentheses, Float carries none, and the header ends with Data and an empty line.
TEST(MifFormat, HeaderLines) {
  const int32_t widths[] = {20, 0};
  const std::string_view names[] = {"Name    ", "Value"};
  const std::string_view types[] = {"Char  ", "Float"};
  const MifColumns columns{2, widths, names, types};
  EXPECT_EQ(lines_of([&](LineBatch& b) { mif_header_lines("CoordSys Earth   ", columns, b); }),
            "Version 300\n"
            "Charset \"WindowsLatin1\"\n"
            "Delimiter \",\"\n"
            "CoordSys Earth\n"
            "Columns 2\n"
            "  Name Char(20)\n"
            "  Value Float\n"
            "Data\n"
            "\n");
  const MifColumns none{0, {}, {}, {}};
  // An all-blank coordinate system writes an empty line, and no columns give Columns 0.
  EXPECT_EQ(lines_of([&](LineBatch& b) { mif_header_lines("   ", none, b); }),
            "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n\nColumns 0\nData\n\n");
}

TEST(MifFormat, ObjectLines) {
  // Vertex i (one-based) is (i, -i - 0.5).
  std::vector<double> x(10), y(10);
  for (int i = 0; i < 10; ++i) {
    x[i] = i + 1;
    y[i] = -(i + 1) - 0.5;
  }
  // A coordinate line is x then y, each 16 wide with 6 decimals, followed by a newline.
  auto coord = [&](int i) {
    return platform::format_f(x[i - 1], 16, 6) + platform::format_f(y[i - 1], 16, 6) + "\n";
  };
  auto vertices = [&](int a, int b) {
    std::string s;
    for (int i = a; i <= b; ++i) s += coord(i);
    return s;
  };
  const int32_t two[] = {1, 6};
  const int32_t beyond[] = {1, 8};
  const int32_t one[] = {1};
  struct Case {
    MifForm form;
    int32_t nv;
    std::span<const int32_t> parts;
    std::string expected;
  };
  // Line puts both vertices on one line, the first without its newline. The multi-part forms write
  // the part count, then before each part its vertex count: the next start minus this start, or
  // for the last part nv + 1 minus its start. With two parts starting at 1 and 6 over 9 vertices,
  // the counts are 5 and 4. Zero vertices leave an empty line.
  const Case cases[] = {
      {MifForm::Point, 1, {}, "Point " + coord(1)},
      {MifForm::Line, 2, {}, "Line " + coord(1).substr(0, 32) + coord(2)},
      {MifForm::MultiPoint, 3, {}, "MultiPoint 3\n" + vertices(1, 3)},
      {MifForm::MultiPoint, 0, {}, "MultiPoint 0\n\n"},
      {MifForm::Pline, 0, {}, "Pline 0\n\n"},
      {MifForm::Pline, 4, {}, "Pline 4\n" + vertices(1, 4)},
      {MifForm::Region, 5, one, "Region 1\n 5\n" + vertices(1, 5)},
      {MifForm::Region, 9, two, "Region 2\n 5\n" + vertices(1, 5) + " 4\n" + vertices(6, 9)},
      {MifForm::PlineMultiple, 9, two,
       "Pline Multiple 2\n 5\n" + vertices(1, 5) + " 4\n" + vertices(6, 9)},
      // The last part starts after nv: a count of 0 or below and one empty line.
      {MifForm::PlineMultiple, 6, beyond, "Pline Multiple 2\n 7\n" + vertices(1, 7) + " -1\n\n"},
      {MifForm::None, 0, {}, "none\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_of([&](LineBatch& b) { mif_object_lines(c.form, x, y, c.nv, c.parts, "", b); }),
              c.expected);
  }
  // A Text object writes its label with trailing blanks trimmed, then, after four blanks, the
  // coordinates of vertices 2 and 3 at 3 decimals.
  const std::string text = lines_of([&](LineBatch& b) {
    mif_object_lines(MifForm::Text, x, y, 1, {}, R"("ERROR 0001 - x","link"    )", b);
  });
  EXPECT_EQ(text, "Text\n\"ERROR 0001 - x\",\"link\"\n    " + platform::format_f(2, 16, 3) +
                      platform::format_f(-2.5, 16, 3) + platform::format_f(3, 16, 3) +
                      platform::format_f(-3.5, 16, 3) + "\n");
}

// A declared range that runs past the buffer is written only up to the buffer's end, while the
// declared count is still printed.
TEST(MifFormat, VertexRangesStayInsideTheBuffer) {
  const std::vector<double> x(3, 1.0), y(3, 2.0);
  const int32_t parts[] = {2, 50};
  const std::string coord = platform::format_f(1, 16, 6) + platform::format_f(2, 16, 6) + "\n";
  // Part 1 claims vertices 2 to 49; only 2 and 3 exist. The last part has a count of -46.
  EXPECT_EQ(lines_of([&](LineBatch& b) {
              mif_object_lines(MifForm::PlineMultiple, x, y, 3, parts, "", b);
            }),
            "Pline Multiple 2\n 48\n" + coord + coord + " -46\n\n");
}

// Each vertex line is 16 + 16 + 1 = 33 characters, so 100000 vertices plus the count line give n +
// 1 newlines and the size checked below; no vertex is dropped however large the object is.
TEST(MifFormat, LargeObjectsAreWrittenWhole) {
  const int n = 100000;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) x[i] = y[i] = i;
  const std::string s =
      lines_of([&](LineBatch& b) { mif_object_lines(MifForm::Pline, x, y, n, {}, "", b); });
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), n + 1);
  EXPECT_EQ(s.size(), std::string("Pline 100000\n").size() + static_cast<std::size_t>(n) * 33);
}

// ---- QGIS project -------------------------------------------------------------------------

TEST(QgsFormat, Colours) {
  // The first argument selects the form: 3 and 5 give comma lists ending in alpha 255, and 0 gives
  // attributes in the order red, blue, green; the three fractions fill the colour positions in the
  // order given.
  QgsColours c = qgs_colours(3, 0.5, 0.0, 0.2);
  EXPECT_EQ(c.dark, "63,0,25,255");
  EXPECT_EQ(c.light, "153,50,91,255");
  c = qgs_colours(0, 0.5, 0.0, 0.2);
  EXPECT_EQ(c.dark, R"(red="63" blue="0" green="25")");
  EXPECT_EQ(c.light, R"(red="138" blue="25" green="70")");
  c = qgs_colours(5, 0.9999999, 0.9999999, 0.0);
  EXPECT_EQ(c.dark, "125,125,0,255");
  EXPECT_EQ(c.light, "255,255,50,255");
}

TEST(QgsFormat, StylesAndShapes) {
  // A name containing nwk in either case takes the Network style for shape 3 and the Point style
  // for shape 1; grd_check anywhere in the name wins over the shape; other names follow the shape
  // code.
  EXPECT_EQ(qgs_style("pipe_NWK_L", 3), QgsStyle::Network);
  EXPECT_EQ(qgs_style("pipe_nwk", 1), QgsStyle::Point);
  EXPECT_EQ(qgs_style("grd_check_points", 1), QgsStyle::GridCheck);
  EXPECT_EQ(qgs_style("nwk_grd_check", 5), QgsStyle::GridCheck);
  EXPECT_EQ(qgs_style("results", 3), QgsStyle::Line);
  EXPECT_EQ(qgs_style("results", 8), QgsStyle::Plain);
  EXPECT_EQ(qgs_style("results", 5), QgsStyle::Region);
  // qgs_shape returns null for codes it has no entry for, such as 2 and -1.
  EXPECT_EQ(qgs_shape(8)->geometry, "Point");
  EXPECT_EQ(qgs_shape(5)->splitEnding, "_R.shp");
  EXPECT_EQ(qgs_shape(2), nullptr);
  EXPECT_EQ(qgs_shape(-1), nullptr);
  // Identifiers are zero-padded to 17 digits.
  EXPECT_EQ(qgs_identifier(3), "00000000000000003");
  EXPECT_EQ(qgs_identifier(1000), "00000000000001000");
  // Ampersands and angle brackets are escaped, while double quotes are left as they are.
  EXPECT_EQ(qgs_escaped("R&D <1> \"q\""), "R&amp;D &lt;1&gt; \"q\"");
}

// In a Plain block for a point shape, the id, data source and layer name go in as given, and the
// symbol is an empty marker layer.
TEST(QgsFormat, PlainBlockAndCodeZeroBlock) {
  const QgsColours c{"1,2,3,255", "4,5,6,255"};
  EXPECT_EQ(lines_of([&](LineBatch& b) {
              qgs_layer_lines(*qgs_shape(8), QgsStyle::Plain, c, "00000000000000002", "/m/pts.shp",
                              "pts (P)", b);
            }),
            "        <maplayer minimumScale=\"0\" maximumScale=\"1e+08\" geometry=\"Point\" "
            "type=\"vector\" hasScaleBasedVisibilityFlag=\"0\">\n"
            "            <id>00000000000000002</id>\n"
            "            <datasource>/m/pts.shp</datasource>\n"
            "            <layername>pts (P)</layername>\n"
            "            <provider encoding=\"UTF-8\">ogr</provider>\n"
            "            <renderer-v2 symbollevels=\"0\" type=\"singleSymbol\">\n"
            "                <symbols>\n"
            "                    <symbol outputUnit=\"MM\" alpha=\"1\" type=\"marker\" "
            "name=\"0\">\n"
            "                        <layer pass=\"0\" class=\"SimpleMarker\" locked=\"0\">\n"
            "                        </layer>\n"
            "                    </symbol>\n"
            "                </symbols>\n"
            "            </renderer-v2>\n"
            "        </maplayer>\n");
  const QgsColours c0 = qgs_colours(0, 0.5, 0.0, 0.2);
  const std::string block = lines_of([&](LineBatch& b) {
    // Braces in the path and the name are kept as given, not substituted.
    qgs_layer_lines(*qgs_shape(0), QgsStyle::Plain, c0, "00000000000000001", "/m/{name}.mif",
                    "{name} (?)", b);
  });
  EXPECT_NE(block.find("            <datasource>/m/{name}.mif</datasource>\n"), std::string::npos);
  EXPECT_NE(block.find("            <layername>{name} (?)</layername>\n"), std::string::npos);
  // The code 0 colours come out as attribute lines for the outline and the fill.
  EXPECT_NE(block.find("                    <outlinecolor red=\"63\" blue=\"0\" green=\"25\"/>\n"),
            std::string::npos);
  EXPECT_NE(block.find("                    <fillcolor red=\"138\" blue=\"25\" green=\"70\"/>\n"),
            std::string::npos);
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 18);
}

// In the Line style the symbol is indented 19 blanks, its layer 23 and its properties 28.
TEST(QgsFormat, LineStyleIndentation) {
  const QgsColours c{"9,9,9,255", "8,8,8,255"};
  const std::string block = lines_of([&](LineBatch& b) {
    qgs_layer_lines(*qgs_shape(3), QgsStyle::Line, c, "1", "d", "n (L)", b);
  });
  EXPECT_NE(
      block.find("\n" + std::string(19, ' ') +
                 "<symbol outputUnit=\"MM\" alpha=\"1\" type=\"line\" name=\"0\">\n" +
                 std::string(23, ' ') + "<layer pass=\"0\" class=\"SimpleLine\" locked=\"0\">\n"),
      std::string::npos);
  EXPECT_NE(block.find(std::string(28, ' ') + "<prop k=\"color\" v=\"9,9,9,255\"/>\n"),
            std::string::npos);
}

// The title keeps its backslashes as written.
TEST(QgsFormat, HeaderAndLegend) {
  EXPECT_EQ(lines_of([](LineBatch& b) { qgs_header_lines("C:\\runs\\ws", b); }),
            "<qgis projectname=\"ORVANE\" version=\"1.8.0-Lisboa\">\n"
            "    <title>C:\\runs\\ws</title>\n"
            "    <projectlayers layercount=\"?\">\n");
  // Kind -1 layers go in the checked Input Layers group and the others, here -3, in the unchecked
  // Output Layers group; each entry's id is its one-based position in kinds, so 1 and 3 are inputs
  // and 2 is an output.
  const int32_t kinds[] = {-1, -3, -1};
  // Legend entries are indented with three tabs and then blanks.
  const std::string entry_start =
      "\t\t\t        <legendlayer drawingOrder=\"-1\" open=\"true\" checked=\"";
  auto entry = [&](std::string_view checked, std::string_view id) {
    return entry_start + std::string(checked) + "\">\n" +
           "\t\t\t            <filegroup open=\"true\" hidden=\"false\">\n" +
           "\t\t\t                <legendlayerfile isInOverview=\"0\" layerid=\"" +
           std::string(id) + "\" visible=\"0\"/>\n" + "\t\t\t            </filegroup>\n" +
           "\t\t\t        </legendlayer>\n";
  };
  EXPECT_EQ(lines_of([&](LineBatch& b) { qgs_end_lines(kinds, b); }),
            "    </projectlayers>\n"
            "    <legend>\n"
            "        <legendgroup open=\"true\" checked=\"Qt::Checked\" name=\"Input Layers\">\n" +
                entry("Qt::Checked", "00000000000000001") +
                entry("Qt::Checked", "00000000000000003") +
                "        </legendgroup>\n"
                "        <legendgroup open=\"true\" checked=\"Qt::Unchecked\" name=\"Output "
                "Layers\">\n" +
                entry("Qt::Unchecked", "00000000000000002") +
                "        </legendgroup>\n"
                "    </legend>\n"
                "</qgis>\n");
}

}  // namespace
}  // namespace vq2::gis
