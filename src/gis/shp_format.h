// Shapefile output: the 100-byte main header of the .shp and .shx, and the records of the
// shape types the system writes (0 Null, 1 Point, 3 PolyLine, 5 Polygon, 8 MultiPoint), as
// bytes in the byte order each field has in the published format. The routines that write
// them to a layer's files are in shp_write.cpp; these encoders touch no file and no module
// state.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vq2::gis {

inline constexpr int32_t kShpFileCode = 9994;
inline constexpr int32_t kShpVersion = 1000;
inline constexpr int32_t kShpHeaderWords = 50;  // the main header in 16-bit words

inline constexpr int32_t kShapeNull = 0;
inline constexpr int32_t kShapePoint = 1;
inline constexpr int32_t kShapePolyLine = 3;
inline constexpr int32_t kShapePolygon = 5;
inline constexpr int32_t kShapeMultiPoint = 8;

struct ShpBox {
  double xMin, yMin, xMax, yMax;
};

// The box of the points: the least and greatest x and y of the points whose x and y are
// both finite; with no such point the least values are the largest finite double and the
// greatest its negative (the box of no point, which widens nothing).
ShpBox shp_points_box(std::span<const double> x, std::span<const double> y);

// Widens box by other: each minimum the lesser, each maximum the greater of the two.
void shp_widen(ShpBox& box, const ShpBox& other);

// The main header: file code, five zeros and the file length (16-bit words), big-endian;
// version, shape type, the box and four zero reals (Z and M ranges), little-endian.
std::string shp_main_header(int32_t fileLengthWords, int32_t shapeType, const ShpBox& box);

// Content length in 16-bit words of a record of the shape type with nParts parts and
// nPoints points (the parts count only for types 3 and 5, the points for 3, 5 and 8).
int64_t shp_content_words(int32_t shapeType, int64_t nParts, int64_t nPoints);

// Appends one .shp record: the big-endian record header (number, content length in words)
// and the little-endian content. The points are x[i], y[i] (type 1 writes the first only);
// for types 3 and 5 partFirst holds the 1-based index of each part's first vertex, written
// as the 0-based start partFirst[k] - 1. The points are written as given. Returns the
// object's box (shp_points_box): of the point for type 1, of the points for types 3, 5 and
// 8, the empty box of no point for type 0.
ShpBox shp_append_record(int32_t recordNumber, int32_t shapeType, std::span<const double> x,
                         std::span<const double> y, std::span<const int32_t> partFirst,
                         std::string& out);

// Appends one .shx entry: the record's offset and content length in words, big-endian.
void shx_append_entry(int32_t offsetWords, int32_t contentWords, std::string& out);

}  // namespace vq2::gis
