// Fuzzes the dBASE reader: the input (after one byte giving the length of the caller's line)
// is the .dbf of an attribute-only layer. Its header is read and its records one by one until
// the end marker, the end of the file or a message ends the run. Every record read takes at
// least its lead byte, so the reads must end within the file's size.
#include <cstdint>
#include <string>

#include "files_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vq2;
  using namespace vq2::gis;
  if (size < 1 || size > 400000) return 0;
  fuzz::write_file("f.dbf", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  std::string line(static_cast<std::size_t>(data[0]) * 8, '#');
  static gisO_ object;
  fuzz::run([&] {
    const int32_t id = gisOpenLayer(fuzz::file("f.dbf"), "", "I ", true);
    gisReadHeader(id);
    int64_t budget = static_cast<int64_t>(size) + 2;
    while (!layers[id - 1].layerEOF) {
      fuzz::check(--budget > 0);
      gisReadRecord(id, object, MutableText(line.data(), line.size()));
    }
  });
  return 0;
}
