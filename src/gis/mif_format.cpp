/*
 * Builds MapInfo Interchange text line by line into a LineBatch, which decides when the text is
 * actually written. append_fixed formats each coordinate as a fixed-width field. vertex_lines and
 * part_lines turn 1-based vertex ranges into one coordinate line per vertex. mif_object_lines
 * chooses the keyword and count lines for each form and then calls these helpers.
 */
#include "gis/mif_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/fields.h"
#include "text/fixed.h"
#include "text/numbers.h"

namespace vq2::gis {

namespace {

// A line of a word and a count, such as "Pline 5" or " 4".
void count_line(LineBatch& out, std::string_view word, int64_t count) {
  std::string& l = out.open_line();
  l += word;
  l += text::AINTEGER8(count);
  out.end_line();
}

void append_coordinates(std::string& out, std::span<const double> x, std::span<const double> y,
                        int64_t i) {
  append_fixed(out, x[static_cast<std::size_t>(i - 1)], 16, 6);
  append_fixed(out, y[static_cast<std::size_t>(i - 1)], 16, 6);
}

// One coordinate line for each vertex a to b, or one empty line when b is below a. The
// range is cut to the buffer.
void vertex_lines(std::span<const double> x, std::span<const double> y, int64_t a, int64_t b,
                  LineBatch& out) {
  if (b < a) {
    out.line("");
    return;
  }
  // Both ends are clamped so that nothing is read outside either buffer: with b 10, x of size 8
  // and y of size 7, the loop stops at vertex 7, and a start of 0 begins at vertex 1.
  const int64_t last = std::min<int64_t>(b, static_cast<int64_t>(std::min(x.size(), y.size())));
  for (int64_t i = std::max<int64_t>(a, 1); i <= last; ++i) {
    append_coordinates(out.open_line(), x, y, i);
    out.end_line();
  }
}

// The parts of a Pline Multiple or of a Region of two or more rings: per part a blank and
// its vertex count, then its vertex lines.
void part_lines(std::span<const double> x, std::span<const double> y, int32_t nv,
                std::span<const int32_t> partFirst, LineBatch& out) {
  const std::size_t nr = partFirst.size();
  for (std::size_t k = 0; k < nr; ++k) {
    const int64_t first = partFirst[k];
    // A part ends one vertex before the next part begins, and the last part ends at nv: partFirst
    // {1, 5} with nv 9 gives parts 1..4 (count 4) and 5..9 (count 5).
    const int64_t last = k + 1 < nr ? int64_t{partFirst[k + 1]} - 1 : int64_t{nv};
    count_line(out, " ", last - first + 1);
    vertex_lines(x, y, first, last, out);
  }
}

}  // namespace

void append_fixed(std::string& out, double value, int w, int d) {
  char buf[64];
  // This fast path handles only finite values below 1e40 with at least one decimal; anything else,
  // or a failed conversion, goes to platform::format_f.
  if (std::isfinite(value) && std::fabs(value) < 1e40) {
    const auto [end, ec] = platform::fixed_chars(buf, buf + sizeof buf, value, d);
    if (ec == std::errc() && d > 0) {
      const auto n = static_cast<std::size_t>(end - buf);
      const auto field = static_cast<std::size_t>(w);
      // The value is right-adjusted in the field: -1234.5 with d 6 becomes "-1234.500000", 12
      // characters, padded by 4 blanks to w 16. Text longer than w becomes w asterisks.
      if (n > field) {
        out.append(field, '*');
      } else {
        out.append(field - n, ' ');
        out.append(buf, n);
      }
      return;
    }
  }
  out += platform::format_f(value, w, d);
}

void mif_header_lines(std::string_view coordSys, const MifColumns& columns, LineBatch& out) {
  out.line("Version 300");
  out.line("Charset \"WindowsLatin1\"");
  out.line("Delimiter \",\"");
  out.line(coordSys);
  count_line(out, "Columns ", columns.count);
  // A negative count lists no columns, and a count of 5 with only 3 names lists 3 columns, even
  // though the count line still says 5.
  const std::size_t listed =
      std::min({static_cast<std::size_t>(std::max(columns.count, 0)), columns.width.size(),
                columns.name.size(), columns.type.size()});
  for (std::size_t k = 0; k < listed; ++k) {
    std::string& l = out.open_line();
    l += "  ";
    l += trimmed(columns.name[k]);
    l += ' ';
    l += trimmed(columns.type[k]);
    // A width of 0 or below is written without parentheses, leaving just the name and type.
    if (columns.width[k] >= 1) {
      l += '(';
      l += text::AINTEGER(columns.width[k]);
      l += ')';
    }
    out.end_line();
  }
  out.line("Data");
  out.line("");
}

void mif_object_lines(MifForm form, std::span<const double> x, std::span<const double> y,
                      int32_t nv, std::span<const int32_t> partFirst, std::string_view text,
                      LineBatch& out) {
  switch (form) {
    case MifForm::Point: {
      std::string& l = out.open_line();
      l += "Point ";
      // A Point writes only vertex 1, and a Line writes vertices 1 and 2, both on the keyword line
      // itself.
      append_coordinates(l, x, y, 1);
      out.end_line();
      break;
    }
    case MifForm::MultiPoint:
      count_line(out, "MultiPoint ", nv);
      vertex_lines(x, y, 1, nv, out);
      break;
    case MifForm::Line: {
      std::string& l = out.open_line();
      l += "Line ";
      append_coordinates(l, x, y, 1);
      append_coordinates(l, x, y, 2);
      out.end_line();
      break;
    }
    case MifForm::Pline:
      count_line(out, "Pline ", nv);
      vertex_lines(x, y, 1, nv, out);
      break;
    case MifForm::PlineMultiple:
      count_line(out, "Pline Multiple ", static_cast<int64_t>(partFirst.size()));
      part_lines(x, y, nv, partFirst, out);
      break;
    case MifForm::Region:
      // A region with fewer than two parts is written as a single ring covering vertices 1 to nv,
      // whatever partFirst holds.
      if (partFirst.size() >= 2) {
        count_line(out, "Region ", static_cast<int64_t>(partFirst.size()));
        part_lines(x, y, nv, partFirst, out);
      } else {
        out.line("Region 1");
        count_line(out, " ", nv);
        vertex_lines(x, y, 1, nv, out);
      }
      break;
    case MifForm::Text: {
      out.line("Text");
      out.line(text);
      std::string& l = out.open_line();
      l += "    ";
      // These are 0-based indices, so the Text line uses vertices 2 and 3, written with 3 decimals
      // instead of 6.
      append_fixed(l, x[1], 16, 3);
      append_fixed(l, y[1], 16, 3);
      append_fixed(l, x[2], 16, 3);
      append_fixed(l, y[2], 16, 3);
      out.end_line();
      break;
    }
    case MifForm::None:
      out.line("none");
      break;
  }
}

}  // namespace vq2::gis
