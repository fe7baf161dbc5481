// MapInfo Interchange output: the lines of the .mif header and of one object, as the
// system writes them. The routines that write them to a layer's .mif are in mif_write.cpp;
// these builders touch no file and no module state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gis/line_batch.h"

namespace vq2::gis {

// Appends the value in the layout Fw.d (right-adjusted in w characters, asterisks when it
// does not fit), as platform::format_f writes it.
void append_fixed(std::string& out, double value, int w, int d);

// The header lines: version, charset, delimiter, the CoordSys line, the column count and
// one line per column ("  name type(width)", the width only when 1 or more), "Data" and an
// empty line. Names and types are written without trailing blanks. The count is written as
// given; the columns listed are the first count entries of the spans, as far as they reach.
struct MifColumns {
  int32_t count;
  std::span<const int32_t> width;
  std::span<const std::string_view> name;
  std::span<const std::string_view> type;
};
void mif_header_lines(std::string_view coordSys, const MifColumns& columns, LineBatch& out);

// The object forms, in the order in which the object writer tests the kind flags.
enum class MifForm { Point, MultiPoint, Line, Pline, PlineMultiple, Region, Text, None };

// The lines of one object. x and y hold the vertex buffer (vertex i at index i - 1) and nv
// the vertex count; partFirst holds the 1-based first vertex of each part (Pline Multiple
// and Region with two or more parts); text is the attribute line written by a Text object.
// A vertex range that is empty is written as one empty line; a range never reads beyond the
// buffer.
void mif_object_lines(MifForm form, std::span<const double> x, std::span<const double> y,
                      int32_t nv, std::span<const int32_t> partFirst, std::string_view text,
                      LineBatch& out);

}  // namespace vq2::gis
