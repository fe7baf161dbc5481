// Reading MapInfo Interchange layers: the .mif header, the object-type search, the object
// coordinates, and the small header searches (CoordSys, Columns, Data, header copy).
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <string>

#include "files/exits.h"
#include "files/notes.h"
#include "files/units.h"
#include "gis/gis.h"
#include "gis/readers.h"
#include "platform/console.h"
#include "platform/fields.h"
#include "platform/lasting.h"
#include "platform/system.h"
#include "platform/unit_service.h"
#include "text/clean.h"
#include "text/lines.h"
#include "text/numbers.h"

namespace vq2::gis {

namespace {

using platform::kEnd;
using platform::kOk;

constexpr std::string_view kDefaultCoordSys =
    "CoordSys NonEarth Units \"m\" Bounds(-9999999, -9999999) (9999999, 9999999)";

// Work line of the .mif readers, the value lines of the coordinate reads and the scratch
// record of the region reader's look-ahead. The value line is made at its first use and kept
// until the library is unloaded, so that a host's exit-time calls find it intact.
Text<kGisLine> g_line;
std::string& value_line() {
  static std::string& line = lasting<std::string>();
  return line;
}
gisO_ g_scratch;

// ---- Object keywords ----------------------------------------------------------------------

enum class Kind {
  Point,
  PlineMultiple,
  Pline,
  Line,
  Region,
  MultiPoint,
  None,
  Rect,
  RoundRect,
  Text,
  Arc,
  Ellipse,
  Collection
};

struct Keyword {
  std::string_view text;
  Kind kind;
};

// Tried in this order; the first that the token begins with wins.
constexpr Keyword kKeywords[] = {
    {"POINT", Kind::Point},
    {"PLINE MULTIPLE", Kind::PlineMultiple},
    {"PLINE", Kind::Pline},
    {"LINE", Kind::Line},
    {"REGION", Kind::Region},
    {"MULTIPOINT", Kind::MultiPoint},
    {"NONE", Kind::None},
    {"RECT", Kind::Rect},
    {"ROUNDRECT", Kind::RoundRect},
    {"TEXT", Kind::Text},
    {"ARC", Kind::Arc},
    {"ELLIPSE", Kind::Ellipse},
    {"COLLECTION", Kind::Collection},
};

constexpr int32_t kMaxPolygons = kMaxParts;

void set_flag(gisO_& o, Kind kind) {
  switch (kind) {
    case Kind::Point:
      o.isPoint = true;
      break;
    case Kind::PlineMultiple:
      o.isPlineMultiple = true;
      break;
    case Kind::Pline:
      o.isPline = true;
      break;
    case Kind::Line:
      o.isLine = true;
      break;
    case Kind::Region:
      o.isRegion = true;
      break;
    case Kind::MultiPoint:
      o.isMultiPoint = true;
      break;
    case Kind::None:
      o.isNone = true;
      break;
    case Kind::Rect:
      o.isRect = true;
      break;
    case Kind::RoundRect:
      o.isRoundRect = true;
      break;
    case Kind::Text:
      o.isText = true;
      break;
    case Kind::Arc:
      o.isArc = true;
      break;
    case Kind::Ellipse:
      o.isEllipse = true;
      break;
    case Kind::Collection:
      break;
  }
}

bool any_object(const gisO_& o) {
  return o.isNone || o.isPoint || o.isLine || o.isArc || o.isPline || o.isPlineMultiple ||
         o.isRegion || o.isEllipse || o.isRect || o.isRoundRect || o.isText || o.isMultiPoint;
}

// The cursor (0-based here) and the token of the line being examined.
struct Scan {
  std::size_t cursor = 0;
  std::array<char, 16> token{};
  std::size_t tokenLength = 0;
};

void build_token(std::string_view line, Scan& s) {
  const std::string_view t = trimmed(cut(line.substr(std::min(s.cursor, line.size())), 16));
  s.tokenLength = t.size();
  for (std::size_t i = 0; i < t.size(); ++i) s.token[i] = to_upper(t[i]);
}

bool token_begins(const Scan& s, std::string_view keyword) {
  return s.tokenLength >= keyword.size() && s.token[0] == keyword[0] &&
         std::memcmp(s.token.data(), keyword.data(), keyword.size()) == 0;
}

// The comparison step of the type search: on a match the cursor moves past the keyword and
// typeName becomes the keyword.
bool mifMatchKeyword(Scan& s, std::string_view keyword, gisO_& o) {
  if (!token_begins(s, keyword)) return false;
  s.cursor += keyword.size();
  assign_text(o.typeName, keyword);
  return true;
}

std::string_view after_cursor(std::string_view line, std::size_t cursor) {
  return cursor < line.size() ? line.substr(cursor) : std::string_view();
}

// A count read free-form from the keyword line after the keyword.
int32_t keyword_count(std::string_view line, std::size_t cursor) {
  int32_t v = 0;
  platform::ListReader r(trimmed(after_cursor(line, cursor)));
  if (!r.read(v)) gisFatal("ERROR 0321 - Reading .mif file object type.");
  return v;
}

// A region's CENTER line met by the look-ahead.
struct CenterCapture {
  bool taken = false;
  double x = 0.0, y = 0.0;
};

void take_center(std::string_view line, std::size_t cursor, CenterCapture& c) {
  platform::ListReader r(after_cursor(line, cursor));
  if (!r.read(c.x) || !r.read(c.y))
    gisFatal("ERROR 0308 - Reading .mif file.  Check file format is not corrupted.");
  c.taken = true;
}

// The type search on the work line. With a capture, the first CENTER line examined before
// the object keyword line gives the center.
bool search_object(int32_t unit, gisO_& o, Scan& s, CenterCapture* capture) {
  s.cursor = 0;
  bool found = false;
  const std::string_view line = text_view(g_line);
  if (platform::at_end(unit)) blank_text(g_line);  // no line examined: a blank one
  while (!found && !platform::at_end(unit)) {
    const int rc = platform::read_line(unit, text_span(g_line));
    if (rc == kEnd)
      gisFatal("ERROR 0322 - End of .mif file encountered whilst reading object type.");
    if (rc != kOk) gisFatal("ERROR 0321 - Reading .mif file object type.");
    s.cursor = 0;
    const std::size_t lt = len_trim(line);
    while ((line[s.cursor] == ' ' || line[s.cursor] == '\t') && s.cursor + 1 < lt) ++s.cursor;
    build_token(line, s);
    for (const Keyword& k : kKeywords) {
      if (!mifMatchKeyword(s, k.text, o)) continue;
      if (k.kind == Kind::Collection)
        gisFatal(
            "ERROR 0303 - MIF \"Collection\" objects not supported.  Delete or disaggregate "
            "object.");
      set_flag(o, k.kind);
      break;
    }
    if (o.isMultiPoint || o.isPlineMultiple) {
      o.ns = keyword_count(line, s.cursor);
    } else if (o.isRegion) {
      o.nr = keyword_count(line, s.cursor);
      if (o.nr > kMaxPolygons)
        gisFatal("ERROR 0304 - Exceeded maximum number of polygons in region below of " +
                     text::AINTEGER(kMaxPolygons),
                 trimmed(line));
    }
    o.hasCenter = mifMatchKeyword(s, "CENTER", o);
    if (o.hasCenter && capture != nullptr && !capture->taken) take_center(line, s.cursor, *capture);
    found = any_object(o);
  }
  return found;
}

// ---- Coordinates --------------------------------------------------------------------------

[[noreturn]] void corrupt() {
  gisFatal("ERROR 0308 - Reading .mif file.  Check file format is not corrupted.");
}
[[noreturn]] void unexpected_end() {
  gisFatal("ERROR 0309 - Unexpected end of .mif file encountered.");
}

// The next line of the unit as text; the end of the file gives ERROR 0309.
void next_line(int32_t unit, std::string& line) {
  const int rc = platform::read_line(unit, line);
  if (rc == kEnd) unexpected_end();
  if (rc != kOk) corrupt();
}

// Values read free-form from the file, starting on the next line: a line with fewer values
// than asked lets the read go on to the following lines; values after the last asked are
// ignored.
// The common coordinate line, plain decimal numbers separated by blanks, read directly:
// std::from_chars rounds correctly like the free-form read, and takes the same numbers.
// False (nothing stored) for any other line, which goes to the free-form read.
bool plain_values(std::string_view line, std::span<double> v, std::size_t& got) {
  std::array<double, 4> parsed;
  std::size_t count = 0;
  std::size_t i = 0;
  while (got + count < v.size() && count < parsed.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ') {
      const char c = line[j];
      if (!is_digit(c) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') return false;
      ++j;
    }
    if (line[i] == '+') return false;  // from_chars takes no leading plus
    const auto [end, ec] = std::from_chars(line.data() + i, line.data() + j, parsed[count]);
    if (ec != std::errc() || end != line.data() + j) return false;
    ++count;
    i = j;
  }
  for (std::size_t k = 0; k < count; ++k) v[got++] = parsed[k];
  return true;
}

void read_values(int32_t unit, std::span<double> v) {
  std::string& line = value_line();
  std::size_t got = 0;
  while (got < v.size()) {
    next_line(unit, line);
    if (v.size() <= 4 && plain_values(line, v, got)) continue;
    platform::ListReader r(line);
    while (got < v.size() && !r.at_end())
      if (!r.read(v[got++])) corrupt();
  }
}

void read_point(int32_t unit, double& x, double& y) {
  std::array<double, 2> v;
  read_values(unit, v);
  x = v[0];
  y = v[1];
}

// Values read free-form from a text: a missing value is ERROR 0309, an unreadable one 0308.
// The blanks that pad the text are no values: the read starts on the text without them, and
// plain numbers are read directly.
void read_from_text(std::string_view text, std::span<double> v) {
  text = trimmed(text);
  std::size_t got = 0;
  if (v.size() <= 4 && plain_values(text, v, got) && got == v.size()) return;
  platform::ListReader r(text);
  for (double& d : v) {
    if (r.at_end()) unexpected_end();
    if (!r.read(d)) corrupt();
  }
}

int32_t count_from_text(std::string_view text) {
  platform::ListReader r(trimmed(text));
  int32_t c = 0;
  if (r.at_end()) unexpected_end();
  if (!r.read(c)) corrupt();
  if (c < 0) corrupt();
  return c;
}

void skip_lines(int32_t unit, int64_t count) {
  std::string& line = value_line();
  for (int64_t i = 0; i < count; ++i) next_line(unit, line);
}

// The points of a PLINE section: all of them, or only the first with the rest passed over.
void read_section(int32_t unit, int32_t count, std::span<double> x, std::span<double> y,
                  int32_t limit, bool readAll) {
  if (readAll) {
    mifCheckNodes(count, limit);
    for (int32_t i = 0; i < count; ++i) read_point(unit, x[i], y[i]);
  } else if (count > 0) {
    read_point(unit, x[0], y[0]);
    skip_lines(unit, count - 1);
  }
}

// ---- Header searches ------------------------------------------------------------------------

enum class Found { Yes, End, Failed };

// The shared search loop: reads lines into buf until one matches. Lines that do not match are
// handed to each_line. rc receives the status of a failed read.
Found search_line(int32_t unit, MutableText buf,
                  const std::function<bool(std::string_view)>& matches, int& rc,
                  const std::function<void(std::string_view)>& each_line = {}) {
  bool have = false;
  for (;;) {
    if (have && matches(view(buf))) return Found::Yes;
    if (have && each_line) each_line(view(buf));
    if (platform::at_end(unit)) return Found::End;
    rc = platform::read_line(unit, buf);
    if (rc != kOk) return Found::Failed;
    have = true;
  }
}

// The search for a line that contains the keyword, in any case, anywhere.
Found search_keyword(int32_t unit, MutableText buf, std::string_view keyword, int& rc,
                     const std::function<void(std::string_view)>& each_line = {}) {
  return search_line(
      unit, buf, [keyword](std::string_view line) { return text::FLAGEXISTS(line, keyword); }, rc,
      each_line);
}

// The Data line: its first word, after blanks and tabs, is Data in any case. A column named
// Metadata, DataSource or Has_Data merely contains the letters and is not it.
bool is_data_line(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::size_t j = i;
  while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
  return equal_ignoring_case(line.substr(i, j - i), "DATA");
}

constexpr std::string_view kDataMissing =
    "ERROR 0313 - Could not find start of \"Data\" block in .mif file.";

}  // namespace

bool mifCheckNodes(int64_t requested, int32_t limit) {
  if (requested <= limit) return false;
  gisFatal("ERROR 0310 - Exceeded number of allowable nodes in a single polyline or region.",
           "             Requested" + platform::format_i(requested, 8) + "        Limit" +
               platform::format_i(limit, 8));
}

// ---- Header -----------------------------------------------------------------------------------

void mifReadHeader(GisLayerHeader& h) {
  const int32_t unit = h.mifUnit;
  if (unit < 1) return;
  platform::rewind_unit(unit);
  const std::string_view line = text_view(g_line);
  assign_text(g_line, "XXX");
  while (!text::FLAGEXISTS(line, "Columns") && !platform::at_end(unit)) {
    if (platform::read_line(unit, text_span(g_line)) != kOk)
      gisFatal("ERROR 0315 - Could not find start of attribute definitions in .mif file");
  }
  int32_t count = 0;
  platform::ListReader counter(line.substr(7));
  if (!counter.read(count))
    gisFatal("ERROR 0314 - Could not read number of attributes in .mif file");
  if (count < 1) gisFatal("ERROR 0319 - No attributes specified in .mif file.");
  if (count > kMifAttributes)
    gisFatal("ERROR 0314 - Could not read number of attributes in .mif file",
             "               " + text::AINTEGER(count) + " attributes given, the limit is " +
                 text::AINTEGER(kMifAttributes) + ".");
  h.mifNAttributes = count;
  std::string listing = text::AINTEGER(count) + " MIF Fields: Name [#/Type]: ";
  for (int32_t i = 0; i < count; ++i) {
    if (platform::read_line(unit, text_span(g_line)) != kOk)
      gisFatal("ERROR 0316 - Could not read attribute definitions in .mif file");
    assign_text(g_line, text::TRIMF(line));
    const std::size_t p = index_of(line, " ");
    assign_text(h.mifAttributeName[i], p > 1 ? line.substr(0, p - 1) : std::string_view());
    assign_text(h.mifAttributeType[i], trimmed(line.substr(p)));
    listing += trimmed(text_view(h.mifAttributeName[i]));
    listing += " [";
    listing += text::AINTEGER(i + 1);
    listing += '/';
    listing += trimmed(text_view(h.mifAttributeType[i]));
    listing += "]  ";
  }
  platform::console::write(listing);
  files::log_text(gisLogUnit, listing);
  int rc = kOk;
  if (search_line(unit, text_span(g_line), is_data_line, rc) != Found::Yes) gisFatal(kDataMissing);
}

// ---- Objects ----------------------------------------------------------------------------------

bool mifObjectType(int32_t unit, MutableText line, MutableText rest, gisO_& object) {
  Scan s;
  const bool found = search_object(unit, object, s, nullptr);
  const std::string_view work = text_view(g_line);
  put(line, work);
  put(rest, after_cursor(work, s.cursor));
  return found;
}

bool mifReadObject(int32_t unit, MutableText rest, gisO_& o, std::span<double> x,
                   std::span<double> y, int32_t limit, int32_t& n, bool& noCenter, double& refX,
                   double& refY, bool readAll) {
  o.coordOk = false;
  const std::string_view restText = view(rest);
  if (o.isMultiPoint) {
    read_point(unit, x[0], y[0]);
    n = 1;
  } else if (o.isPoint) {
    std::array<double, 2> v;
    if (!is_blank(restText))
      read_from_text(restText, v);
    else
      read_point(unit, v[0], v[1]);
    x[0] = v[0];
    y[0] = v[1];
    n = 1;
  } else if (o.isLine || o.isRect || o.isRoundRect) {
    n = 2;
    std::array<double, 4> v;
    read_from_text(restText, v);
    x[0] = v[0];
    y[0] = v[1];
    x[1] = v[2];
    y[1] = v[3];
  } else if (o.isEllipse || o.isArc) {
    n = 0;
    return true;
  } else if (o.isPline) {
    const int32_t count = count_from_text(restText);
    n = count;
    read_section(unit, count, x, y, limit, readAll);
  } else if (o.isPlineMultiple) {
    std::string& line = value_line();
    next_line(unit, line);
    put(rest, line);
    const int32_t count = count_from_text(line);
    n = count;
    read_section(unit, count, x, y, limit, readAll);
  } else if (o.isRegion) {
    if (o.nr > kMaxPolygons)
      files::should_not_be_here(
          with_support("Should not be here [mifReadObject] - please contact"));
    int64_t total = 0;  // n while the rings are read
    int32_t start = 1;  // first entry of the ring
    std::string& line = value_line();
    for (int32_t j = 1; j <= o.nr; ++j) {
      next_line(unit, line);
      put(rest, line);
      const int32_t c = count_from_text(line);
      total += static_cast<int64_t>(c) + 1;
      if (readAll) {
        mifCheckNodes(total, limit);
        // A ring needs a vertex to stand for its second one; an empty ring is corrupt.
        if (c < 1) corrupt();
        const auto end = static_cast<int32_t>(total);
        for (int32_t i = start; i <= end - 1; ++i) read_point(unit, x[i - 1], y[i - 1]);
        const int32_t second = c >= 2 ? start + 1 : start;
        x[end - 1] = x[second - 1];
        y[end - 1] = y[second - 1];
        o.ir[j - 1] = end - 1;
        start = end + 1;
      } else if (j == 1 && c > 0) {
        read_point(unit, x[0], y[0]);
        skip_lines(unit, c - 1);
      } else {
        skip_lines(unit, c);
      }
    }
    if (total < 5) gisFatal("ERROR 0318 - Less than 5 points for Region object in mif file.");
    n = static_cast<int32_t>(total);
    // Look ahead past the region's own lines (style lines, CENTER) to the next object, then
    // step back so that the next type search reads that keyword line again.
    gisClearObject(g_scratch);
    Scan s;
    CenterCapture center;
    search_object(unit, g_scratch, s, &center);
    put(rest, after_cursor(text_view(g_line), s.cursor));
    platform::backspace_unit(unit);
    if (center.taken) {
      refX = center.x;
      refY = center.y;
      noCenter = false;
    }
  } else {
    return true;  // NONE and TEXT: no coordinates
  }
  o.coordOk = true;
  return true;
}

int mifReadMidRecord(int32_t unit, std::string& record, std::size_t keep) {
  int rc = platform::read_line(unit, record);
  if (rc != kOk) return rc;
  auto quotes = std::count(record.begin(), record.end(), '"');
  // A line joined on to the record; made at the first use and kept until the library is
  // unloaded.
  static std::string& continuation = lasting<std::string>();
  while (quotes % 2 != 0) {
    rc = platform::read_line(unit, continuation);
    if (rc == kEnd) return kMidOpenQuote;
    if (rc != kOk) return rc;
    quotes += std::count(continuation.begin(), continuation.end(), '"');
    if (record.size() < keep) {
      record += ' ';
      record += continuation;
    }
  }
  return kOk;
}

void mifCheckMidRecords(int32_t midUnit, int64_t objects) {
  if (midUnit < 1) return;
  const int64_t position = platform::unit_position(midUnit);
  platform::rewind_unit(midUnit);
  int64_t read = 0, records = 0;
  std::string& line = value_line();
  // A record that cannot be read ends the count; the record reads report it. A record of
  // several lines holds a quote, so its first line tells whether it is blank.
  while (!platform::at_end(midUnit)) {
    const int rc = mifReadMidRecord(midUnit, line, 0);
    if (rc != kOk && rc != kMidOpenQuote) break;
    ++read;
    if (!is_blank(line)) records = read;
  }
  platform::seek_unit(midUnit, position);
  if (records <= objects) return;
  gisFatal("ERROR 0309 - Unexpected end of .mif file encountered.",
           "               Objects in the .mif file: " + std::to_string(objects) +
               ", records in the .mid file: " + std::to_string(records) + ".");
}

// ---- Header searches ----------------------------------------------------------------------------

std::string mifCleanCoordSys(std::string_view text) {
  std::string s = text::UPPERCASE(trimmed(text));
  s = text::REMOVESPACES(s);
  s = text::REMOVETABS(s);
  s = text::REMOVEQUOTES(s);
  s = text::TRIMF(s);
  return std::string(trimmed(cut(s, kGisLine)));
}

std::string mifFindCoordSysLine(int32_t unit) {
  int rc = kOk;
  switch (search_keyword(unit, text_span(g_line), "CoordSys", rc)) {
    case Found::Yes:
      return std::string(trimmed(text_view(g_line)));
    case Found::End:
      return std::string();
    case Found::Failed:
      gisSetMessage("WARNING 0306 - Problems finding CoordSys line in .mif file.");
      gisWriteMessage(1);
      return std::string();
  }
  return std::string();
}

std::string mifReadCoordSysLine(std::string_view fileName) {
  const std::string name(trimmed(text::TRIMF(fileName)));
  if (!platform::file_exists(name)) {
    platform::console::write("");
    gisSetMessage("WARNING 0307 - No MapInfo Projection or mif header file " + name + " found.",
                  "               Non-Earth Coordinates will be used.  [mifReadCoordSysLine]");
    gisWriteMessage(1);
    files::PAUSES();
    return std::string(kDefaultCoordSys);
  }
  int32_t unit = 0;
  files::OPENFREE(unit, "I ", name, 1);
  int rc = kOk;
  const Found f = search_keyword(unit, text_span(g_line), "CoordSys", rc);
  files::CLOSER(unit);
  if (f == Found::Yes) return std::string(trimmed(text_view(g_line)));
  if (f == Found::Failed) {
    gisSetMessage("WARNING 0312 - Problems finding CoordSys line in .mif file");
    gisWriteMessage(1);
    files::PAUSES();
  }
  return std::string(kDefaultCoordSys);
}

void mifFindDataLine(int32_t unit) {
  if (unit < 1) return;
  platform::rewind_unit(unit);
  Text<100> buf;
  int rc = kOk;
  if (search_line(unit, text_span(buf), is_data_line, rc) != Found::Yes) gisFatal(kDataMissing);
}

bool mifFindColumns(int32_t unit, int32_t& columns) {
  platform::rewind_unit(unit);
  Text<100> buf;
  int rc = kOk;
  if (search_keyword(unit, text_span(buf), "Columns", rc) != Found::Yes) {
    gisSetMessage("WARNING 0315 - Problems finding start of attribute definitions in .mif file");
    gisWriteMessage(1);
    files::PAUSES();
    return false;
  }
  platform::ListReader r(text_view(buf).substr(7));
  if (!r.read(columns)) {
    gisSetMessage("WARNING 0314 - Problems reading number of attributes in .mif file");
    gisWriteMessage(1);
    files::PAUSES();
    return false;
  }
  return true;
}

void mifReadColumnDefinition(int32_t unit, MifColumnDefinition& definition) {
  if (platform::read_line(unit, text_span(g_line)) != kOk)
    gisFatal("ERROR 0316 - Could not read attribute definitions in .mif file");
  const std::string_view line = text_view(g_line);
  assign_text(g_line, text::TRIMF(line));
  const std::size_t p = index_of(line, " ");
  if (p == 0) {
    blank_text(definition.name);
    assign_text(definition.type, line);
    return;
  }
  assign_text(definition.name, line.substr(0, p - 1));
  assign_text(definition.type, trimmed(line.substr(p)));
}

void mifCopyHeader(int32_t sourceUnit, int32_t targetUnit) {
  platform::console::write("Copying header info from file unit " +
                           std::string(trimmed(cut(text::AINTEGER(sourceUnit), 8))) + " to " +
                           std::string(trimmed(cut(text::AINTEGER(targetUnit), 8))) + "...");
  platform::rewind_unit(sourceUnit);
  int rc = kOk;
  const Found f =
      search_keyword(sourceUnit, text_span(g_line), "Columns", rc, [&](std::string_view line) {
        if (platform::write_text(targetUnit, trimmed(line)) != kOk)
          gisFatal("ERROR 0301 - Writing data (mifCopyHeader)");
      });
  if (f == Found::Failed)
    gisFatal(rc == kEnd ? "ERROR 0302 - End of File encountered (mifCopyHeader)"
                        : "ERROR 0301 - Reading data (mifCopyHeader)");
}

}  // namespace vq2::gis
