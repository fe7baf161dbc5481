// Fuzzes the shapefile readers: the input holds a flag byte, the lengths of the .shx and of
// the .dbf (two bytes each, little-endian), the .shx bytes, the .dbf bytes and then the .shp
// bytes. A .dbf length of 0 stands for a well-formed .dbf of one numeric field and 100
// records. The layer is opened with or without its index, its header read, and every record
// found and read section by section with its attribute record, until the layer ends or a
// message ends the run; then it is rewound and read once more. No read may leave the
// caller's arrays or the part list, and the reads must make progress.
//
// Flag byte: bit 0 use the index, bit 1 read all vertices, bit 2 a capacity of 8 instead of
// 100000.
#include <cstdint>
#include <string>

#include "files_support.h"

namespace {

// A .dbf with one numeric field of width 5 and 100 records numbered 1 to 100.
const std::string& numbered_dbf() {
  static const std::string d = [] {
    constexpr int kRecords = 100;
    std::string s = {3, 126, 12, 13, kRecords, 0, 0, 0, 65, 0, 6, 0};
    s.append(20, '\0');
    s += std::string("ID") + std::string(9, '\0') + "N";
    s.append(4, '\0');
    s.push_back(5);
    s.append(15, '\0');
    s.push_back(13);
    for (int i = 1; i <= kRecords; ++i) {
      const std::string number = std::to_string(i);
      s += ' ' + std::string(5 - number.size(), ' ') + number;
    }
    s.push_back(26);
    return s;
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vq2;
  using namespace vq2::gis;
  if (size < 5 || size > 400000) return 0;
  const uint8_t flags = data[0];
  const std::string_view all(reinterpret_cast<const char*>(data + 5), size - 5);
  const std::size_t shxLength = std::min<std::size_t>(data[1] | (data[2] << 8), all.size());
  const std::size_t dbfLength =
      std::min<std::size_t>(data[3] | (data[4] << 8), all.size() - shxLength);
  const std::string_view shx = all.substr(0, shxLength);
  const std::string_view dbf = all.substr(shxLength, dbfLength);
  const std::string_view shp = all.substr(shxLength + dbfLength);
  fuzz::write_file("f.shp", shp);
  fuzz::remove_file("f.shx");
  if (flags & 1) fuzz::write_file("f.shx", shx);
  fuzz::write_file("f.dbf", dbfLength > 0 ? dbf : std::string_view(numbered_dbf()));
  static gisO_ object;
  const int32_t capacity = (flags & 4) ? 8 : kMaxVertices;
  fuzz::run([&] {
    const int32_t id = gisOpenLayer(fuzz::file("f.shp"), "", "I ", false);
    gisReadHeader(id);
    std::string line(300, ' ');
    const MutableText record(line.data(), line.size());
    for (int pass = 0; pass < 2; ++pass) {
      // Every record takes at least 12 bytes of the .shp or 8 of the .shx and a byte of the
      // .dbf, and every section read either reads points or steps a part cursor bounded by
      // the part list.
      int64_t budget = static_cast<int64_t>(size + numbered_dbf().size()) + 2 * kMaxParts + 100;
      while (!layers[id - 1].layerEOF && gisObjectType(id, object)) {
        fuzz::check(--budget > 0);
        fuzz::check(object.ns >= 0 && object.nr >= 0 && object.nr < kMaxParts);
        fuzz::read_sections(id, object, capacity, (flags & 2) != 0, budget);
        if (!gisReadRecord(id, object, record)) fuzz::check(is_blank(line));
      }
      gisGotoBeginningOfData(id);
    }
  });
  return 0;
}
