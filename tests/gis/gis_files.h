// Test files of GIS layers written byte by byte: shapefile .shp/.shx pairs, dBASE tables,
// and a fixture that initialises the module and opens layers quietly.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/units.h"
#include "gis/gis.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"

namespace vq2::gis::test_files {

inline void put_be32(std::string& s, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((u >> shift) & 0xFF));
}
inline void put_le32(std::string& s, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int shift = 0; shift <= 24; shift += 8) s.push_back(static_cast<char>((u >> shift) & 0xFF));
}
inline void put_le64(std::string& s, double d) {
  const auto u = std::bit_cast<uint64_t>(d);
  for (int shift = 0; shift <= 56; shift += 8) s.push_back(static_cast<char>((u >> shift) & 0xFF));
}

// One shapefile record: its type, part starts (types 3 and 5) and points.
struct Shape {
  int32_t type = 0;
  std::vector<int32_t> parts;
  std::vector<std::pair<double, double>> points;
};

// The content of a record (little-endian, after its 8-byte header).
inline std::string content(const Shape& s) {
  std::string c;
  put_le32(c, s.type);
  if (s.type == 1) {
    put_le64(c, s.points.at(0).first);
    put_le64(c, s.points.at(0).second);
    return c;
  }
  if (s.type == 0) return c;
  for (int i = 0; i < 4; ++i) put_le64(c, 0.0);  // the box is not read
  if (s.type == 3 || s.type == 5) {
    put_le32(c, static_cast<int32_t>(s.parts.size()));
    put_le32(c, static_cast<int32_t>(s.points.size()));
    for (int32_t p : s.parts) put_le32(c, p);
  } else {
    put_le32(c, static_cast<int32_t>(s.points.size()));
  }
  for (const auto& [x, y] : s.points) {
    put_le64(c, x);
    put_le64(c, y);
  }
  return c;
}

inline std::string main_header(int32_t lengthWords, int32_t type, double x0 = 1, double y0 = 2,
                               double x1 = 3, double y1 = 4) {
  std::string h;
  put_be32(h, 9994);
  for (int i = 0; i < 5; ++i) put_be32(h, 0);
  put_be32(h, lengthWords);
  put_le32(h, 1000);
  put_le32(h, type);
  for (double d : {x0, y0, x1, y1, 0.0, 0.0, 0.0, 0.0}) put_le64(h, d);
  return h;
}

// The .shp and .shx bytes of the records under a header of the given type.
inline std::pair<std::string, std::string> shapefile(const std::vector<Shape>& shapes,
                                                     int32_t headerType) {
  std::string records, index;
  int32_t number = 0;
  for (const Shape& s : shapes) {
    const std::string c = content(s);
    put_be32(index, static_cast<int32_t>((100 + records.size()) / 2));
    put_be32(index, static_cast<int32_t>(c.size() / 2));
    put_be32(records, ++number);
    put_be32(records, static_cast<int32_t>(c.size() / 2));
    records += c;
  }
  return {main_header(static_cast<int32_t>((100 + records.size()) / 2), headerType) + records,
          main_header(static_cast<int32_t>((100 + index.size()) / 2), headerType) + index};
}

struct Field {
  std::string name;  // up to 11 bytes, NUL-filled
  char type;
  int length;
  int decimals = 0;
};

// A dBASE table: header, descriptors, terminator, the extra header bytes, the records as
// given (each with its lead byte) and, when asked, the end marker. The header length field
// counts the extra bytes unless headerLength (0 or more) is given.
inline std::string dbf(const std::vector<Field>& fields, const std::vector<std::string>& records,
                       int32_t headerCount, bool endMarker = true,
                       const std::string& extraHeader = {}, int32_t headerLength = -1) {
  std::string d;
  d.push_back(3);
  d.push_back(126);
  d.push_back(12);
  d.push_back(13);
  put_le32(d, headerCount);
  int recordLength = 1;
  for (const Field& f : fields) recordLength += f.length;
  if (headerLength < 0)
    headerLength = static_cast<int32_t>(32 * fields.size() + 33 + extraHeader.size());
  d.push_back(static_cast<char>(headerLength & 0xFF));
  d.push_back(static_cast<char>(headerLength >> 8));
  d.push_back(static_cast<char>(recordLength & 0xFF));
  d.push_back(static_cast<char>(recordLength >> 8));
  d.append(20, '\0');
  for (const Field& f : fields) {
    std::string name = f.name;
    name.resize(11, '\0');
    d += name;
    d.push_back(f.type);
    d.append(4, '\0');
    d.push_back(static_cast<char>(f.length));
    d.push_back(static_cast<char>(f.decimals));
    d.append(14, '\0');
  }
  d.push_back(13);
  d += extraHeader;
  for (const std::string& r : records) d += r;
  if (endMarker) d.push_back(26);
  return d;
}

// The console text up to and including the expected text of a run that ended through the
// exit routine.
inline void expect_fatal(const test::ChildResult& c, const std::string& expected) {
  EXPECT_TRUE(c.exited);
  EXPECT_NE(c.status, 0);
  EXPECT_EQ(c.out.substr(0, expected.size()), expected) << c.out;
}

// A run that ended through the exit routine after printing the message (its lines) after an
// empty line.
inline void expect_message(const test::ChildResult& c, const std::string& message) {
  EXPECT_TRUE(c.exited);
  EXPECT_NE(c.status, 0);
  const std::size_t at = c.out.find("\n" + message + "\n");
  EXPECT_NE(at, std::string::npos) << c.out;
  if (at != std::string::npos) {
    EXPECT_TRUE(at == 0 || c.out[at - 1] == '\n') << c.out;
  }
}

// Initialises the module for each test, with the file units' open and close notes off so
// that the console holds the GIS module's own lines.
class GisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files::echoScreen = false;
    files::promptOnExit = false;
    gisInitialise(0, "", "", "");
  }
  // A layer the test left open is closed while its files still exist, so that a later test
  // in the same process does not find it open.
  void TearDown() override {
    for (int32_t id = 1; id <= kMaxLayers; ++id) {
      if (!layers[static_cast<std::size_t>(id - 1)].layerOpen) continue;
      int32_t closing = id;
      gisCloseLayer(closing);
    }
  }
  std::string write(const std::string& name, const std::string& bytes) {
    return dir_.write(name, bytes);
  }
  std::string path(const std::string& name) const { return dir_.file(name); }
  test::TempDir dir_;
};

}  // namespace vq2::gis::test_files
