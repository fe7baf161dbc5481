/*
 * Encodes shapefile headers, records and index entries as byte strings appended to a caller's
 * buffer, with no file access. Small helpers write 32-bit integers in either byte order and
 * doubles little-endian, and the public encoders put them together in the field order of the
 * format. shp_append_record takes its stated content length from shp_content_words, so the bytes
 * written match that length only while both switch on the same shape types. The per-record boxes
 * can be merged with shp_widen into a header box.
 */
#include "gis/shp_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace vq2::gis {

namespace {

// Byte i of the value goes to position i for little-endian or 3 - i for big-endian; 9994 (0x270A)
// gives 00 00 27 0A big-endian.
void append_u32(std::string& out, uint32_t v, bool big) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[big ? 3 - i : i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
  out.append(b, 4);
}
// A negative value is written as its two's-complement bit pattern, so -1 becomes FF FF FF FF.
void append_i32_be(std::string& out, int32_t v) { append_u32(out, static_cast<uint32_t>(v), true); }
void append_i32_le(std::string& out, int32_t v) {
  append_u32(out, static_cast<uint32_t>(v), false);
}
// bit_cast keeps the IEEE bit pattern of the double, which is then written least significant byte
// first.
void append_f64_le(std::string& out, double v) {
  const uint64_t u = std::bit_cast<uint64_t>(v);
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xFFu);
  out.append(b, 8);
}
void append_box(std::string& out, const ShpBox& box) {
  append_f64_le(out, box.xMin);
  append_f64_le(out, box.yMin);
  append_f64_le(out, box.xMax);
  append_f64_le(out, box.yMax);
}
// Resizes once and fills 16 bytes per point, x then y; pairs beyond the shorter span are dropped.
void append_points(std::string& out, std::span<const double> x, std::span<const double> y) {
  const std::size_t n = std::min(x.size(), y.size());
  const std::size_t start = out.size();
  out.resize(start + 16 * n);
  char* p = out.data() + start;
  for (std::size_t i = 0; i < n; ++i) {
    const uint64_t ux = std::bit_cast<uint64_t>(x[i]);
    const uint64_t uy = std::bit_cast<uint64_t>(y[i]);
    for (int k = 0; k < 8; ++k) {
      p[k] = static_cast<char>((ux >> (8 * k)) & 0xFFu);
      p[8 + k] = static_cast<char>((uy >> (8 * k)) & 0xFFu);
    }
    p += 16;
  }
}

}  // namespace

ShpBox shp_points_box(std::span<const double> x, std::span<const double> y) {
  constexpr double big = std::numeric_limits<double>::max();
  // Starting from the inverted extreme box lets the first finite point set all four bounds.
  ShpBox b{big, big, -big, -big};
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A vertex without a finite x and y has no place to widen the box by.
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
    b.xMin = std::min(b.xMin, x[i]);
    b.xMax = std::max(b.xMax, x[i]);
    b.yMin = std::min(b.yMin, y[i]);
    b.yMax = std::max(b.yMax, y[i]);
  }
  return b;
}

// Widening by the box of no point changes nothing, since its minima are the largest double and its
// maxima the negative of that.
void shp_widen(ShpBox& box, const ShpBox& other) {
  box.xMin = std::min(box.xMin, other.xMin);
  box.yMin = std::min(box.yMin, other.yMin);
  box.xMax = std::max(box.xMax, other.xMax);
  box.yMax = std::max(box.yMax, other.yMax);
}

// 28 bytes of big-endian integers, 8 of little-endian integers and 64 of doubles make the 100-byte
// header.
std::string shp_main_header(int32_t fileLengthWords, int32_t shapeType, const ShpBox& box) {
  std::string out;
  out.reserve(100);
  append_i32_be(out, kShpFileCode);
  for (int i = 0; i < 5; ++i) append_i32_be(out, 0);
  append_i32_be(out, fileLengthWords);
  append_i32_le(out, kShpVersion);
  append_i32_le(out, shapeType);
  append_box(out, box);
  for (int i = 0; i < 4; ++i) append_f64_le(out, 0.0);
  return out;
}

// Counts the words after the 8-byte record header; a PolyLine with 2 parts and 5 points needs 22 +
// 4 + 40 = 66 words. Any other type gets 2 words, the type field alone.
int64_t shp_content_words(int32_t shapeType, int64_t nParts, int64_t nPoints) {
  switch (shapeType) {
    case kShapePoint:
      return 10;
    case kShapeMultiPoint:
      return 20 + 8 * nPoints;
    case kShapePolyLine:
    case kShapePolygon:
      return 22 + 2 * nParts + 8 * nPoints;
    default:
      return 2;
  }
}

ShpBox shp_append_record(int32_t recordNumber, int32_t shapeType, std::span<const double> x,
                         std::span<const double> y, std::span<const int32_t> partFirst,
                         std::string& out) {
  const std::size_t nv = std::min(x.size(), y.size());
  const bool parts = shapeType == kShapePolyLine || shapeType == kShapePolygon;
  const int64_t words = shp_content_words(shapeType, static_cast<int64_t>(partFirst.size()),
                                          static_cast<int64_t>(nv));
  // Reserves 8 bytes for the record header plus 2 bytes per content word.
  out.reserve(out.size() + 8 + 2 * static_cast<std::size_t>(words));
  append_i32_be(out, recordNumber);
  append_i32_be(out, static_cast<int32_t>(words));
  append_i32_le(out, shapeType);
  // Types 0 and any unlisted type return this empty box unchanged.
  ShpBox box = shp_points_box({}, {});
  switch (shapeType) {
    case kShapePoint: {
      // With no point given, a Point record is still written, at (0, 0).
      const double px = nv > 0 ? x[0] : 0.0;
      const double py = nv > 0 ? y[0] : 0.0;
      append_f64_le(out, px);
      append_f64_le(out, py);
      box = shp_points_box(std::span<const double>(&px, 1), std::span<const double>(&py, 1));
      break;
    }
    case kShapeMultiPoint:
    case kShapePolyLine:
    case kShapePolygon:
      box = shp_points_box(x.first(nv), y.first(nv));
      append_box(out, box);
      if (parts) append_i32_le(out, static_cast<int32_t>(partFirst.size()));
      append_i32_le(out, static_cast<int32_t>(nv));
      // The 1-based part starts become 0-based, so partFirst {1, 4} is written as 0 and 3.
      if (parts)
        for (const int32_t first : partFirst)
          append_u32(out, static_cast<uint32_t>(first) - 1u, false);
      append_points(out, x.first(nv), y.first(nv));
      break;
    default:
      break;
  }
  return box;
}

// For the first record after the 100-byte header, the offset is 50 words (kShpHeaderWords).
void shx_append_entry(int32_t offsetWords, int32_t contentWords, std::string& out) {
  append_i32_be(out, offsetWords);
  append_i32_be(out, contentWords);
}

}  // namespace vq2::gis
