// Fuzzes the MapInfo Interchange readers. After one flag byte the input is split at its first
// two NUL bytes into the .mif file, the .mid file and a projection file (absent without a
// second NUL). The reference CoordSys may be read from the projection file; then the layer is
// opened (the projection check), its header read, and every object found and read section by
// section with its attribute line, which is split into its comma-separated fields, until the
// layer ends or a message ends the run; the .mid records are counted; then the header searches
// run on the same .mif and its header is copied. Nothing may read out of bounds, and the reads
// must make progress.
//
// Flag byte: bit 0 read all vertices, bit 1 a capacity of 8 instead of 100000, bits 2-3 the
// level of ignored-object reports, bit 4 the reference CoordSys read from the projection file,
// bit 5 a projection or ignored object is an error, bit 6 the objects read again after a
// rewind to the data, bit 7 each attribute line read before the object's sections (as the
// grid assignment reads them) instead of after them.
#include <algorithm>
#include <cstdint>
#include <string>

#include "files_support.h"
#include "text/fixed.h"
#include "text/values.h"

namespace {

using namespace vq2;
using namespace vq2::gis;

// The number of records of a .mid as the record reader sees them: its lines (an unterminated
// last line counts), a line joined on to the record before it while that record holds an odd
// number of double quotes, a record left open at the end counted.
int32_t records_of(std::string_view text) {
  int32_t records = 0;
  bool open = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (!open) ++records;
    if (std::count(text.begin() + at, text.begin() + end, '"') % 2 != 0) open = !open;
    at = end + 1;
  }
  return records;
}

// The attribute line split as a host splits it: one value per column, by position.
void split_record(std::string_view record, int32_t columns) {
  std::string lower(record);
  for (char& c : lower) c = to_lower(c);
  for (int32_t i = 1; i <= std::min(columns, 16); ++i) {
    const std::string value = text::EXTRACTSTRING(record, lower, "", i);
    fuzz::check(value.size() <= record.size());
    fuzz::check(value.find_first_of("\"'") == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > 200000) return 0;
  const uint8_t flags = data[0];
  const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t z1 = std::min(all.find('\0'), all.size());
  const std::string_view rest = all.substr(std::min(z1 + 1, all.size()));
  const std::size_t z2 = rest.find('\0');
  const std::string_view mif = all.substr(0, z1);
  const std::string_view mid = rest.substr(0, std::min(z2, rest.size()));
  fuzz::write_file("f.mif", mif);
  fuzz::write_file("f.mid", mid);
  if (z2 != std::string_view::npos)
    fuzz::write_file("p.mif", rest.substr(z2 + 1));
  else
    fuzz::remove_file("p.mif");

  static gisO_ object;
  const int32_t capacity = (flags & 2) ? 8 : kMaxVertices;
  fuzz::run([&] {
    ignoredObjectLevel = (flags >> 2) & 3;
    projectionIsError = ignoredObjectIsError = (flags & 32) != 0;
    if (flags & 16) refMifCoordSys() = mifCleanCoordSys(mifReadCoordSysLine(fuzz::file("p.mif")));
    const int32_t id = gisOpenLayer(fuzz::file("f.mif"), "", "I ", false);
    gisReadHeader(id);
    const int32_t columns = gisNumberAttributes(id);
    std::string line(300, ' ');
    const auto read_record = [&] {
      fuzz::check(gisReadRecord(id, object, MutableText(line.data(), line.size())));
      split_record(line, columns);
    };
    for (int pass = (flags & 64) ? 0 : 1; pass < 2; ++pass) {
      // Each object read consumes a line of the file or ends the run: a bound on the calls.
      int64_t budget = 4 * static_cast<int64_t>(size) + 100;
      while (!layers[id - 1].layerEOF && gisObjectType(id, object)) {
        fuzz::check(--budget > 0);
        if (flags & 128) read_record();
        fuzz::read_sections(id, object, capacity, (flags & 1) != 0, budget);
        if (!(flags & 128)) read_record();
      }
      if (pass == 0) gisGotoBeginningOfData(id);
    }
    fuzz::check(gisNumberRecords(id) == records_of(mid));
  });
  const auto header_searches = [&] {
    int32_t unit = 0;
    files::OPENFREE(unit, "I ", fuzz::file("f.mif"), 80);
    mifFindCoordSysLine(unit);
    int32_t columns = 0;
    if (mifFindColumns(unit, columns) && columns > 0) {
      MifColumnDefinition d;
      for (int32_t i = 0; i < std::min(columns, 300); ++i) mifReadColumnDefinition(unit, d);
    }
    mifFindDataLine(unit);
    int32_t copy = 0;
    files::OPENFREE(copy, "O ", fuzz::file("copy.mif"), 80);
    mifCopyHeader(unit, copy);
  };
  fuzz::run(header_searches, false);
  return 0;
}
