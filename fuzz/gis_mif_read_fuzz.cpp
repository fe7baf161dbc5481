// Fuzzes the MapInfo Interchange readers: the input (after one flag byte) is the .mif file
// of a layer whose .mid holds 64 lines. The layer is opened, its header read, and every object
// is found and read section by section with its attribute line, until the layer ends or a
// message ends the run; then the header searches run on the same file. Nothing may read out
// of bounds, and the reads must make progress.
//
// Flag byte: bit 0 read all vertices, bit 1 a capacity of 8 instead of 100000, bits 2-3 the
// level of ignored-object reports, bit 4 a reference CoordSys line (projection check).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "files_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vq2;
  using namespace vq2::gis;
  if (size < 1 || size > 200000) return 0;
  const uint8_t flags = data[0];
  const std::string_view mif(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::write_file("f.mif", mif);
  std::string mid;
  for (int i = 0; i < 64; ++i) mid += "1,\"a\"\n";
  fuzz::write_file("f.mid", mid);
  static std::vector<double> x(kMaxVertices), y(kMaxVertices);
  static gisO_ object;
  const int32_t capacity = (flags & 2) ? 8 : kMaxVertices;
  fuzz::run([&] {
    ignoredObjectLevel = (flags >> 2) & 3;
    if (flags & 16) refMifCoordSys = "COORDSYSEARTHPROJECTION1,0";
    const int32_t id = gisOpenLayer(fuzz::file("f.mif"), "", "I ", false);
    gisReadHeader(id);
    // Each object read consumes a line of the file or ends the run: a bound on the calls.
    int64_t budget = 4 * static_cast<int64_t>(size) + 100;
    std::string line(200, ' ');
    while (!layers[id - 1].layerEOF && gisObjectType(id, object)) {
      fuzz::check(--budget > 0);
      for (int32_t s = 0; s < object.ns; ++s) {
        fuzz::check(--budget > 0);
        int32_t n = 0;
        double rx = 0, ry = 0, a = 0, l = 0;
        gisReadObject(id, object, x, y, capacity, n, rx, ry, a, l, (flags & 1) != 0);
        if (flags & 1) fuzz::check(n <= capacity);
      }
      gisReadRecord(id, object, MutableText(line.data(), line.size()));
    }
  });
  fuzz::run([&] {
    int32_t unit = 0;
    files::OPENFREE(unit, "I ", fuzz::file("f.mif"), 80);
    mifFindCoordSysLine(unit);
    int32_t columns = 0;
    if (mifFindColumns(unit, columns) && columns > 0) {
      MifColumnDefinition d;
      for (int32_t i = 0; i < std::min(columns, 300); ++i) mifReadColumnDefinition(unit, d);
    }
    mifFindDataLine(unit);
  });
  return 0;
}
