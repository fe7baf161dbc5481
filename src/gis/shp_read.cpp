// Reading shapefiles: the main header of the .shp and .shx, the record type and counts, and
// the record coordinates. With an index, records are located from their .shx entries and
// read by direct access in 4-byte words; without one the .shp is read as a stream. Counts and
// part starts from the file are checked before they size a read or index an array.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "files/exits.h"
#include "gis/gis.h"
#include "gis/readers.h"
#include "platform/fields.h"
#include "platform/lasting.h"
#include "platform/unit_service.h"
#include "text/numbers.h"

namespace vq2::gis {

const std::array<std::string_view, 33> shpTypeName = {
    "Null Shape",  "Point",      "Unknown",   "Polyline",   "Unknown",     "Polygon", "Unknown",
    "Unknown",     "MultiPoint", "Unknown",   "Unknown",    "PointZ",      "Unknown", "PolyLineZ",
    "Unknown",     "PolygonZ",   "Unknown",   "Unknown",    "MultiPointZ", "Unknown", "Unknown",
    "PointM",      "Unknown",    "PolyLineM", "Unknown",    "PolygonM",    "Unknown", "Unknown",
    "MultiPointM", "Unknown",    "Unknown",   "MultiPatch", "Unknown"};

namespace {

using platform::ByteOrder;
using platform::kEnd;
using platform::kOk;

constexpr int32_t kShapeLimitShown = kMaxParts;  // the limit named in ERROR 0421 and 0422

// The bytes of the current read; made at the first read and kept until the library is
// unloaded, so that a host's exit-time calls find them intact.
std::vector<unsigned char>& record_bytes() {
  static std::vector<unsigned char>& bytes = lasting<std::vector<unsigned char>>();
  return bytes;
}

template <class T>
T decode(const unsigned char* p, ByteOrder order) {
  std::array<unsigned char, sizeof(T)> b;
  std::memcpy(b.data(), p, sizeof(T));
  if ((order == ByteOrder::Little) != (std::endian::native == std::endian::little))
    std::reverse(b.begin(), b.end());
  return std::bit_cast<T>(b);
}

int32_t i32(const unsigned char* p, ByteOrder order) { return decode<int32_t>(p, order); }
double f64(const unsigned char* p, ByteOrder order) { return decode<double>(p, order); }

bool indexed(const ShpState& s) { return s.shxUnitBE > 0; }

// Reads words 4-byte words of the .shp into record_bytes(): with an index by direct access at the
// read position (which then advances), else at the stream position. Returns the status.
int read_words(ShpState& s, int64_t words) {
  const int64_t bytes = words * 4;
  if (words < 0 || bytes > std::numeric_limits<int32_t>::max()) return platform::kBadArgument;
  std::vector<unsigned char>& buffer = record_bytes();
  buffer.resize(static_cast<std::size_t>(bytes));
  if (!indexed(s)) return platform::read_bytes(s.shpUnitLE, buffer.data(), buffer.size());
  if (s.shpReadPos < 1 || s.shpReadPos > std::numeric_limits<int32_t>::max() - words)
    return platform::kBadArgument;
  const int rc = platform::read_direct(s.shpUnitLE, s.shpReadPos, buffer.data(), buffer.size());
  s.shpReadPos += static_cast<int32_t>(words);
  return rc;
}

// Steps over words 4-byte words of the .shp without reading them.
int skip_words(ShpState& s, int64_t words) {
  if (indexed(s)) {
    if (s.shpReadPos > std::numeric_limits<int32_t>::max() - words) return platform::kBadArgument;
    s.shpReadPos += static_cast<int32_t>(words);
    return kOk;
  }
  return platform::seek_unit(s.shpUnitLE, platform::unit_position(s.shpUnitLE) + words * 4);
}

[[noreturn]] void header_fail(int rc) {
  gisFatal(rc == kEnd ? "ERROR 0428 - End of .shp file encountered whilst reading header."
                      : "ERROR 0427 - Reading .shp file header.");
}

// A read that met the end of a file shorter than its header states met a cut, not the end of
// the layer: ERROR 0428 ends the run.
void check_not_cut(int rc, int32_t unit, int32_t lengthWords) {
  if (rc == kEnd) shpCheckFileLength(unit, lengthWords);
}

// A failed read of the type step on the unit: the end of the file met by a stream read, or
// any other.
[[noreturn]] void type_fail(int rc, bool stream, int32_t unit, int32_t lengthWords) {
  check_not_cut(rc, unit, lengthWords);
  gisFatal(stream && rc == kEnd
               ? "ERROR 0425 - End of .shp file encountered whilst reading object type."
               : "ERROR 0424 - Reading .shp file object type.");
}

// The same for a read of the .shp.
[[noreturn]] void type_fail(int rc, const ShpState& s) {
  type_fail(rc, !indexed(s), s.shpUnitLE, s.shpFileLength);
}

[[noreturn]] void coordinate_fail(int rc, const ShpState& s) {
  check_not_cut(rc, s.shpUnitLE, s.shpFileLength);
  gisFatal(!indexed(s) && rc == kEnd
               ? "ERROR 0430 - End of .shp file encountered whilst reading object coordinates."
               : "ERROR 0429 - Reading .shp file object coordinates.");
}

// Counts of the type step, little-endian after the record's box.
int32_t box_and_count(ShpState& s) {
  const int rc = read_words(s, 9);
  if (rc != kOk) type_fail(rc, s);
  const int32_t count = i32(record_bytes().data() + 32, ByteOrder::Little);
  if (count < 0) type_fail(platform::kBadRecord, s);  // a negative count is no record
  return count;
}

// Reads count points into x, y from position 0 on.
void read_points(ShpState& s, int64_t count, double* x, double* y) {
  if (count <= 0) return;
  const int rc = read_words(s, 4 * count);
  if (rc != kOk) coordinate_fail(rc, s);
  const unsigned char* p = record_bytes().data();
  for (int64_t i = 0; i < count; ++i, p += 16) {
    x[i] = f64(p, ByteOrder::Little);
    y[i] = f64(p + 8, ByteOrder::Little);
  }
}

// Passes over count points, the last of them landing in x[0], y[0] (the points are read one
// after the other into the first entries).
void pass_points(ShpState& s, int64_t count, double* x, double* y) {
  if (count <= 0) return;
  const int rc = skip_words(s, 4 * (count - 1));
  if (rc != kOk) coordinate_fail(rc, s);
  read_points(s, 1, x, y);
}

}  // namespace

bool shpCheckNodes(int64_t requested, int32_t limit) {
  if (requested <= limit) return false;
  gisFatal("ERROR 0310 - Exceeded number of allowable nodes in a single .shp polyline or region.",
           "             Requested" + platform::format_i(requested, 8) + "        Limit" +
               platform::format_i(limit, 8));
}

void shpReadHeader(int32_t unit, int32_t& code, int32_t& length, int32_t& version, int32_t& type,
                   double& xmin, double& ymin, double& xmax, double& ymax, bool direct) {
  if (unit < 1) return;
  std::array<unsigned char, 100> h;
  int rc = kOk;
  if (direct) {
    rc = platform::read_direct(unit, 1, h.data(), h.size());
  } else {
    rc = platform::rewind_unit(unit);
    if (rc == kOk) rc = platform::read_bytes(unit, h.data(), h.size());
  }
  if (rc != kOk) header_fail(rc);
  const ByteOrder order = platform::unit_byte_order(unit);
  code = i32(&h[0], order);
  length = i32(&h[24], order);
  version = i32(&h[28], order);
  type = i32(&h[32], order);
  xmin = f64(&h[36], order);
  ymin = f64(&h[44], order);
  xmax = f64(&h[52], order);
  ymax = f64(&h[60], order);
}

void shpCheckFileLength(int32_t unit, int32_t lengthWords) {
  const int64_t expected = 2 * static_cast<int64_t>(lengthWords);
  const int64_t found = platform::unit_size(unit);
  if (found >= expected) return;
  gisFatal("ERROR 0428 - End of .shp file encountered whilst reading header.",
           "               " + platform::unit_name(unit) + " holds " + std::to_string(found) +
               " bytes, its header states " + std::to_string(expected) + ".");
}

bool shpRecordsEnded(const ShpState& s) {
  const int32_t main = indexed(s) ? s.shxUnitBE : s.shpUnitLE;
  if (!platform::at_end(main)) return false;
  shpCheckFileLength(main, indexed(s) ? s.shxFileLength : s.shpFileLength);
  return true;
}

bool shpObjectType(ShpState& s, gisO_& o) {
  if (indexed(s)) {
    std::array<unsigned char, 8> entry;
    const int rc = platform::read_bytes(s.shxUnitBE, entry.data(), entry.size());
    if (rc != kOk) type_fail(rc, true, s.shxUnitBE, s.shxFileLength);
    const int32_t offset = i32(&entry[0], ByteOrder::Big);
    s.shpReadPos = offset / 2 + 1;
  } else {
    s.shpReadPos = -1;
  }
  const int rc = read_words(s, 3);
  if (rc != kOk) type_fail(rc, s);
  const int32_t shapeType = i32(record_bytes().data() + 8, platform::unit_byte_order(s.shpUnitLE));
  s.shpRecordType = shapeType;
  o.nr = 0;
  switch (shapeType) {
    case 0:
      o.isNone = true;
      break;
    case 1:
      o.isPoint = true;
      break;
    case 3: {
      o.ns = box_and_count(s);
      if (o.ns == 1) o.isPline = true;
      if (o.ns >= 2) o.isPlineMultiple = true;
      if (static_cast<int64_t>(o.ns) + 1 > kMaxParts)
        gisFatal("ERROR 0421 - Exceeded maximum number of parts in a .shp polyline.  Limit is " +
                 text::AINTEGER(kShapeLimitShown));
      const int rc2 = read_words(s, static_cast<int64_t>(o.ns) + 1);
      if (rc2 != kOk) type_fail(rc2, s);
      const unsigned char* p = record_bytes().data();
      const int32_t points = i32(p, ByteOrder::Little);
      for (int32_t k = 0; k < o.ns; ++k) o.ir[k] = i32(p + 4 * (k + 1), ByteOrder::Little);
      o.ir[o.ns] = points;
      break;
    }
    case 5:
      o.isRegion = true;
      o.nr = box_and_count(s);
      if (static_cast<int64_t>(o.nr) + 1 > kMaxParts)
        gisFatal(
            "ERROR 0422 - Exceeded maximum number of regions within a .shp region.  Limit is " +
            text::AINTEGER(kShapeLimitShown));
      break;
    case 8:
      o.isMultiPoint = true;
      o.ns = box_and_count(s);
      break;
    default:
      if (shapeType >= 0 && shapeType <= 32)
        gisFatal("ERROR 0423 - Unsupported .shp object type " +
                 std::string(shpTypeName[static_cast<std::size_t>(shapeType)]) + " [" +
                 text::AINTEGER(shapeType) + "].");
      gisFatal("ERROR 0423 - Invalid .shp object type encountered [shpType = " +
               text::AINTEGER(shapeType) + "].");
  }
  assign_text(o.typeName, shpTypeName[static_cast<std::size_t>(shapeType)]);
  return true;
}

bool shpReadObject(ShpState& s, gisO_& o, std::span<double> x, std::span<double> y, int32_t limit,
                   int32_t& n, bool readAll) {
  o.coordOk = false;
  switch (s.shpRecordType) {
    case 0:
      return true;
    case 1:
    case 8:
      read_points(s, 1, x.data(), y.data());
      n = 1;
      break;
    case 3: {
      // Part k of ns runs from ir[k-1] to ir[k]; reads beyond the last part are misuse.
      if (o.nr < 0 || o.nr >= o.ns || o.ns >= kMaxParts)
        files::should_not_be_here(
            with_support("Should not be here [shpReadObject].  Please contact"));
      o.nr += 1;
      const int64_t count = static_cast<int64_t>(o.ir[o.nr]) - o.ir[o.nr - 1];
      if (count < 0) coordinate_fail(platform::kBadRecord, s);
      if (readAll) {
        shpCheckNodes(count, limit);
        read_points(s, count, x.data(), y.data());
      } else {
        pass_points(s, count, x.data(), y.data());
      }
      n = static_cast<int32_t>(count);
      break;
    }
    case 5: {
      int rc = read_words(s, 1);
      if (rc != kOk) coordinate_fail(rc, s);
      const int32_t points = i32(record_bytes().data(), ByteOrder::Little);
      if (points < 0) coordinate_fail(platform::kBadRecord, s);
      n = points;
      const int32_t nr = o.nr;  // 0 to kMaxParts - 1 from the type read
      if (nr < 0 || nr >= kMaxParts)
        files::should_not_be_here(
            with_support("Should not be here [shpReadObject].  Please contact"));
      rc = read_words(s, nr);
      if (rc != kOk) coordinate_fail(rc, s);
      const unsigned char* starts = record_bytes().data();
      for (int32_t k = 0; k < nr; ++k) o.ir[k] = i32(starts + 4 * k, ByteOrder::Little);
      o.ir[nr] = points;
      if (!readAll) {
        int64_t total = 0;
        for (int32_t j = 0; j < nr; ++j) {
          const int64_t c = static_cast<int64_t>(o.ir[j + 1]) - o.ir[j];
          if (c < 0) coordinate_fail(platform::kBadRecord, s);
          total += c;
        }
        pass_points(s, total, x.data(), y.data());
        break;
      }
      shpCheckNodes(static_cast<int64_t>(nr) + points, limit);
      int64_t count = 0;  // n while the rings are read
      for (int32_t j = 0; j < nr; ++j) {
        // A ring needs a vertex to stand for its second one; an empty or reversed ring is
        // a corrupt record.
        const int64_t c = static_cast<int64_t>(o.ir[j + 1]) - o.ir[j];
        if (c < 1) coordinate_fail(platform::kBadRecord, s);
        const int64_t first = count;  // 0-based entry of the ring's first vertex
        count += c + 1;
        shpCheckNodes(count, limit);
        read_points(s, c, x.data() + first, y.data() + first);
        const int64_t second = c >= 2 ? first + 1 : first;
        x[count - 1] = x[second];
        y[count - 1] = y[second];
        o.ir[j] = static_cast<int32_t>(count - 1);
      }
      n = static_cast<int32_t>(count);
      break;
    }
    default:
      files::should_not_be_here(
          with_support("Should not be here [shpReadObject].  Please contact"));
  }
  o.coordOk = true;
  return true;
}

}  // namespace vq2::gis
