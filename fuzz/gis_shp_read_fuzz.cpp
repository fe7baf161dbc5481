// Fuzzes the shapefile readers: the input holds a flag byte, the length of the .shx (two
// bytes, little-endian), the .shx bytes and then the .shp bytes. The layer is opened with or
// without its index, its header read, and every record found and read section by section,
// until the layer ends or a message ends the run; then it is rewound and read once more. No
// read may leave the caller's arrays or the part list, and the reads must make progress.
//
// Flag byte: bit 0 use the index, bit 1 read all vertices, bit 2 a capacity of 8 instead of
// 100000.
#include <cstdint>
#include <string>
#include <vector>

#include "files_support.h"

namespace {

// A .dbf with one numeric field and no records.
std::string small_dbf() {
  std::string d = {3, 126, 12, 13, 0, 0, 0, 0, 65, 0, 5, 0};
  d.append(20, '\0');
  d += std::string("ID") + std::string(9, '\0') + "N";
  d.append(4, '\0');
  d.push_back(4);
  d.append(15, '\0');
  d.push_back(13);
  d.push_back(26);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vq2;
  using namespace vq2::gis;
  if (size < 3 || size > 400000) return 0;
  const uint8_t flags = data[0];
  const std::size_t shxLength = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
  const std::string_view shx(reinterpret_cast<const char*>(data + 3), shxLength);
  const std::string_view shp(reinterpret_cast<const char*>(data + 3 + shxLength),
                             size - 3 - shxLength);
  fuzz::write_file("f.shp", shp);
  fuzz::remove_file("f.shx");
  if (flags & 1) fuzz::write_file("f.shx", shx);
  fuzz::write_file("f.dbf", small_dbf());
  static std::vector<double> x(kMaxVertices), y(kMaxVertices);
  static gisO_ object;
  const int32_t capacity = (flags & 4) ? 8 : kMaxVertices;
  fuzz::run([&] {
    const int32_t id = gisOpenLayer(fuzz::file("f.shp"), "", "I ", false);
    gisReadHeader(id);
    for (int pass = 0; pass < 2; ++pass) {
      // Every record takes at least 12 bytes of the .shp or 8 of the .shx, and every section
      // read either reads points or steps a part cursor bounded by the part list.
      int64_t budget = static_cast<int64_t>(size) + 2 * kMaxParts + 100;
      while (!layers[id - 1].layerEOF && gisObjectType(id, object)) {
        fuzz::check(--budget > 0);
        fuzz::check(object.ns >= 0 && object.nr >= 0 && object.nr < kMaxParts);
        for (int32_t s = 0; s < object.ns; ++s) {
          fuzz::check(--budget > 0);
          int32_t n = 0;
          double rx = 0, ry = 0, a = 0, l = 0;
          gisReadObject(id, object, x, y, capacity, n, rx, ry, a, l, (flags & 2) != 0);
          if (flags & 2) fuzz::check(n <= capacity);
        }
      }
      gisGotoBeginningOfData(id);
    }
  });
  return 0;
}
