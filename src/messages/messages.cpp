#include "messages/messages.h"

#include <cmath>
#include <string>

#include "gis/gis.h"
#include "gis/write.h"
#include "messages/config.h"
#include "platform/console.h"
#include "platform/fields.h"
#include "platform/unit_service.h"
#include "text/clean.h"
#include "text/fixed.h"
#include "text/numbers.h"

namespace vq2::messages {

namespace {

VQ2_DMESSAGES& rec() noexcept { return ::DMESSAGES; }

constexpr double kUnset = -99999.0;
constexpr std::size_t kCsvTextLength = 1000;  // each quoted text of a CSV line

// Counters wrap around instead of overflowing when a host stores a huge value in them.
void bump(int32_t& counter) noexcept {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}

template <std::size_t N>
std::string_view member(const char (&m)[N]) noexcept {
  return {m, N};
}
template <std::size_t N>
void set_member(char (&m)[N], std::string_view text) noexcept {
  put(m, N, text);
}
template <std::size_t N>
bool all_nul(const char (&m)[N]) noexcept {
  for (const char c : m)
    if (c != '\0') return false;
  return true;
}

std::string_view line(int index) noexcept { return member(rec().msgLine[index - 1]); }

// ---- Classification -----------------------------------------------------------------------

struct Severity {
  std::string_view word;
  int32_t code;
  int32_t VQ2_DMESSAGES::*count;    // counted by both issuing routines, or null
  int32_t VQ2_DMESSAGES::*countXY;  // counted by DMESSAGEXY, or null
  bool checksLayer;                 // drawn in the checks layer instead of the messages layer
  std::string_view fontClause;
};

// In the order in which DMESSAGE compares the first word.
constexpr Severity kSeverities[] = {
    {"ERROR", 1, &VQ2_DMESSAGES::msgErrorCount, &VQ2_DMESSAGES::msgErrorCountXY, false,
     R"(Font ("Arial",257,0,16711935,0))"},
    {"WARNING", 2, &VQ2_DMESSAGES::msgWarningCount, &VQ2_DMESSAGES::msgWarningCountXY, false,
     R"(Font ("Arial",257,0,16776960,0))"},
    {"CHECK", 3, &VQ2_DMESSAGES::msgCheckCount, &VQ2_DMESSAGES::msgCheckCountXY, true,
     R"(Font ("Arial",257,0,255,16777215))"},
    {"UNSTABLE", 4, nullptr, nullptr, false, R"(Font ("Arial",257,0,16711935,0))"},
};
constexpr std::string_view kOtherFontClause = R"(Font ("Arial",257,0,53248,16777215))";

// The severity whose word begins the main line, or null. The words do not begin one another,
// so the order of comparison does not change the outcome.
const Severity* severity_of_main_line() noexcept {
  const std::string_view l1 = line(1);
  for (const Severity& s : kSeverities)
    if (l1.starts_with(s.word)) return &s;
  return nullptr;
}

// The number stands in the six characters after the word: the blank after it and the next
// five characters, read as one integer in a free-form read; 0 when that read fails.
int32_t number_after(const Severity& s) {
  platform::ListReader reader(line(1).substr(s.word.size(), 6));
  int32_t n = 0;
  return reader.read(n) ? n : 0;
}

// Sets msgNumber and msgSeverity from the main line and counts the message; the located
// routine also counts it in the XY counters. Returns the severity found, or null.
const Severity* classify(bool count_xy) {
  VQ2_DMESSAGES& r = rec();
  r.msgNumber = 0;
  r.msgSeverity = 0;
  const Severity* s = severity_of_main_line();
  if (s == nullptr) return nullptr;
  r.msgSeverity = s->code;
  if (s->count != nullptr) bump(r.*(s->count));
  if (count_xy && s->countXY != nullptr) bump(r.*(s->countXY));
  r.msgNumber = number_after(*s);
  return s;
}

void set_wiki_link() {
  VQ2_DMESSAGES& r = rec();
  if (r.msgNumber < 1) {
    set_member(r.msgWikiLink, "");
    return;
  }
  set_member(r.msgWikiLink, wikiBaseAddress() + "index.php?title=ORVANE_Message_" +
                                text::AINTEGERPREC0(r.msgNumber, 4));
}

// msgLine(4): the detail lines that are not blank, trimmed, joined by "; ".
void set_detail_summary() {
  VQ2_DMESSAGES& r = rec();
  std::string summary;
  const std::string_view details[] = {member(r.msgDetail1), member(r.msgDetail2),
                                      member(r.msgDetail3)};
  bool first = true;
  for (const std::string_view d : details) {
    if (!is_blank(d)) {
      if (!first) {
        summary.resize(len_trim(summary));
        summary += "; ";
      }
      summary += trimmed(d);
    }
    first = false;
  }
  set_member(r.msgLine[3], summary);
}

// ---- Output -------------------------------------------------------------------------------

// The log and the messages CSV file, units the host opened. A write to one of them that fails
// does not stop the run, but it is not lost without a word either: the first failure is
// reported on the console, naming the file; what the unit could not write is given up, and
// the file receives nothing more while it stays open on that unit. A file opened on the unit
// afterwards, the same one included, is written again (and reported again if it fails).
struct MessageFile {
  std::string_view description;  // the file, as the report names it
  std::string_view consequence;  // what the report says happens to later messages
  int32_t failedUnit = 0;
  uint64_t failedOpen = 0;  // which open of failedUnit failed (0: the unit was not open)
};
constinit MessageFile g_log{"the log file", "Later messages are shown on the console only.", 0, 0};
constinit MessageFile g_csv{"the messages CSV file", "Later messages are not written to it.", 0,
                            0};

bool usable(const MessageFile& f, int32_t unit) {
  return unit >= 1 && !(unit == f.failedUnit && platform::unit_serial(unit) == f.failedOpen);
}

// Reports a failed write or flush of the file once and gives the file up.
void give_up(MessageFile& f, int32_t unit, int status) {
  f.failedUnit = unit;
  f.failedOpen = platform::unit_serial(unit);
  platform::discard_output(unit);
  // A unit that is not open has no name: the report names the unit instead.
  const std::string name = platform::unit_name(unit);
  const std::string file = name.empty() ? " on unit " + std::to_string(unit)
                                        : " \"" + name + "\"";
  platform::console::write("Unable to write to " + std::string(f.description) + file + ": " +
                           platform::status_text(status) + ".  " + std::string(f.consequence));
}

// One line to the file, unless it was given up. A write that lands in part gives the file up
// too: the give-up report is its report.
void write_to(MessageFile& f, int32_t unit, std::string_view text) {
  if (!usable(f, unit)) return;
  const platform::UnreportedPartialWrites reported_here(unit);
  if (const int rc = platform::write_text(unit, text)) give_up(f, unit, rc);
}

// Writes out what the unit holds, unless the file was given up.
void flush_to(MessageFile& f, int32_t unit) {
  if (!usable(f, unit)) return;
  const platform::UnreportedPartialWrites reported_here(unit);
  if (const int rc = platform::flush_unit(unit)) give_up(f, unit, rc);
}

// s cut to at most n characters without splitting a doubled quote, so that the text stays
// readable between quotes.
std::string cut_pairs(std::string s, std::size_t n) {
  if (s.size() > n) {
    // The text before the cut holds whole pairs only when the run of quotes ending at the
    // cut has even length.
    std::size_t run = 0;
    while (run < n && s[n - 1 - run] == '"') ++run;
    if (run % 2 == 1) --n;
    s.resize(n);
  }
  return s;
}

// A text for a quoted CSV field: double quotes doubled, trailing blanks dropped, cut at 1000
// characters. The cut never splits a doubled quote, so the field stays readable.
std::string csv_text(std::string_view s) { return cut_pairs(text::DOUBLEQUOTE(s), kCsvTextLength); }

void append_quoted(std::string& out, std::string_view s) {
  out += ",\"";
  out += csv_text(s);
  out += '"';
}

std::string csv_line() {
  const VQ2_DMESSAGES& r = rec();
  std::string out = platform::format_i(r.msgNumber, 5, 4);
  out += ',';
  out += platform::format_i(r.msgSeverity, 2);
  out += ',';
  out += platform::format_f(r.msgX, 16, 3);
  out += ',';
  out += platform::format_f(r.msgY, 16, 3);
  std::string message(trimmed(line(1)));
  message += "  ";
  message += stripped(cut(line(2), kCsvTextLength));
  message += "  ";
  message += stripped(cut(line(3), kCsvTextLength));
  append_quoted(out, message);
  append_quoted(out, member(r.msgDetail1));
  append_quoted(out, member(r.msgDetail2));
  append_quoted(out, member(r.msgDetail3));
  append_quoted(out, member(r.msgWikiLink));
  return out;
}

// The lines of the message as printed: the first line (with its prefix), then each of
// msgLine(2) to (4) that is not blank, trimmed.
std::string first_line() {
  const std::string_view prefix = member(rec().msgPrefix);
  if (is_blank(prefix)) return std::string(trimmed(line(1)));
  std::string s(trimmed(prefix));
  s += ' ';
  s += trimmed(line(1));
  return s;
}

void print(int32_t n) {
  const VQ2_DMESSAGES& r = rec();
  const bool console = n >= 0;
  const bool log = n >= -1 && r.msgLogUnit >= 1;
  if (!console && !log) return;

  std::string lines[3];  // continuation lines that are printed
  int count = 0;
  for (int i = 2; i <= 4; ++i)
    if (!is_blank(line(i))) lines[count++] = std::string(trimmed(line(i)));
  const std::string_view link = trimmed(member(r.msgWikiLink));
  const int32_t unit = r.msgLogUnit;

  auto empty_lines = [n](auto&& write) {
    for (int32_t i = 0; i < n; ++i) write(std::string_view(""));
  };
  auto to_console = [](std::string_view s) { platform::console::write(s); };
  auto to_log = [unit](std::string_view s) { write_to(g_log, unit, s); };

  if ((r.msgOneLine & 1) != 0) {
    std::string one = first_line();
    for (int i = 0; i < count; ++i) (one += "  ") += lines[i];
    if (console) {
      empty_lines(to_console);
      to_console(one);
    }
    if (log) {
      empty_lines(to_log);
      if (!link.empty()) (one += "  ") += link;
      to_log(one);
    }
  } else {
    const std::string first = first_line();
    if (console) {
      empty_lines(to_console);
      to_console(first);
      for (int i = 0; i < count; ++i) to_console(lines[i]);
    }
    if (log) {
      empty_lines(to_log);
      to_log(first);
      for (int i = 0; i < count; ++i) to_log(lines[i]);
      if (!link.empty()) to_log("Wiki Link: " + std::string(link));
    }
  }
  if (log) flush_to(g_log, unit);
}

// ---- Drawing ------------------------------------------------------------------------------

// The object record of the drawn messages.
gis::gisO_ g_feature;

// Draws the message as a Text feature into the target message layer: the label text, the
// text box and, on a MapInfo layer, the label style; then the attribute record of the text
// and the link. On any other layer the message becomes a one-line message. The texts are cut
// to the attribute line so that their closing quotes and the link field always fit.
void draw_message_feature(int32_t layer, std::string_view font_clause, double x, double y) {
  VQ2_DMESSAGES& r = rec();
  gis::gisClearObject(g_feature);
  g_feature.isText = true;
  gis::gisVertexBuffer.nv = 1;
  gis::GisLayer* target = layer >= 1 && layer <= gis::kMaxLayers
                              ? &gis::layers[static_cast<std::size_t>(layer - 1)]
                              : nullptr;
  const bool mif = target != nullptr && target->layerKind == gis::kMifLayer;
  if (!mif) r.msgOneLine = -1;
  const bool one_line = (r.msgOneLine & 1) != 0;

  std::string texts[4];
  int count = 0;
  texts[count++] = csv_text(line(1));
  for (int i = 2; i <= 4; ++i)
    if (!is_blank(line(i))) texts[count++] = csv_text(line(i));
  auto joined = [&](std::string_view separator) {
    std::string s = texts[0];
    for (int i = 1; i < count; ++i) (s += separator) += texts[i];
    return s;
  };
  const std::string label = joined(one_line ? "  " : "\\n");
  const int lines = one_line ? 1 : count;
  gis::assign_text(gis::gisDataLine, '"' + cut_pairs(label, gis::kDataLine - 2) + '"');

  if (mif) {
    gis::assign_text(target->header.mifStyleLine1, "    " + std::string(font_clause));
    gis::assign_text(
        target->header.mifStyleLine2,
        "    Label Line Arrow " + platform::format_f(x, 16, 3) + platform::format_f(y, 16, 3));
  }
  const double h = r.msgTextHeight;
  const double w = r.msgBoxWidth;
  auto& vx = gis::gisVertexBuffer.vertexX;
  auto& vy = gis::gisVertexBuffer.vertexY;
  vx[0] = x;
  vy[0] = y;
  vx[1] = x + h;
  vy[1] = y - h * 0.5 * lines;
  vx[2] = x + h + w;
  vy[2] = y + h * 0.5 * lines;
  gis::gisWriteObject(layer, g_feature);

  const std::string link =
      r.msgNumber >= 1 ? cut_pairs(text::DOUBLEQUOTE(member(r.msgWikiLink)), gis::kDataLine / 2)
                       : std::string();
  const std::string text = lines > 1 ? joined("  ") : label;
  gis::assign_text(gis::gisDataLine,
                   '"' + cut_pairs(text, gis::kDataLine - 5 - link.size()) + "\",\"" + link + '"');
  gis::gisWriteRecord(layer, g_feature);
  r.msgX = x;
  r.msgY = y;
}

// ---- First use ----------------------------------------------------------------------------

// The record is zero-filled at load, and NUL characters are not blanks. The first issuing
// call blanks every text member that still holds only NUL characters, so that a host that
// did not clear the record first still gets classified messages; text a host wrote is kept.
void blank_unwritten_members() {
  static bool done = false;
  if (done) return;
  done = true;
  VQ2_DMESSAGES& r = rec();
  auto blank = [](auto& m) {
    if (all_nul(m)) set_member(m, "");
  };
  for (auto& l : r.msgLine) blank(l);
  blank(r.msgPrefix);
  blank(r.msgDetail1);
  blank(r.msgDetail2);
  blank(r.msgDetail3);
  blank(r.msgWikiLink);
}

}  // namespace

void DMESSAGE(int32_t n) {
  blank_unwritten_members();
  VQ2_DMESSAGES& r = rec();
  if (is_blank(member(r.msgPrefix))) {
    classify(false);
    set_wiki_link();
  }
  if (r.msgSeverity != 0 && usable(g_csv, r.msgCsvUnit)) {
    write_to(g_csv, r.msgCsvUnit, csv_line());
    flush_to(g_csv, r.msgCsvUnit);
  }
  set_detail_summary();
  print(n);
  DMESSAGECLEAR();
}

void DMESSAGEXY(int32_t n, double x, double& y) {
  blank_unwritten_members();
  VQ2_DMESSAGES& r = rec();
  const double dx = x - r.msgX0;
  const double dy = y - r.msgY0;
  // A position less than 1.0 from the origin of the column counts as none, and so does one
  // that is not finite: no map shows it there. Such a message is placed as one given at the
  // origin.
  const bool finite = std::isfinite(x) && std::isfinite(y);
  const bool located = finite && !(std::sqrt(dx * dx + dy * dy) < 1.0);
  if (!finite) x = r.msgX0;
  bool drawn = located || r.msgDY > 0.0;
  if (located) set_member(r.msgPrefix, "XY:");

  const Severity* s = classify(true);
  const int32_t layer = (s != nullptr && !s->checksLayer) ? r.msgLayerID : r.msgCheckLayerID;
  const std::string_view font_clause = s != nullptr ? s->fontClause : kOtherFontClause;

  if (!located) {
    if (r.msgSeverity >= 1 && r.msgSeverity <= 3) {
      bump(r.msgNoXYCount);
      y = r.msgY0 - r.msgNoXYCount * r.msgDY;
      set_member(r.msgPrefix, "NoXY:");
    } else {
      drawn = false;
    }
  }
  set_wiki_link();
  set_detail_summary();
  if (drawn) draw_message_feature(layer, font_clause, x, y);

  if (n == -99) {
    DMESSAGECLEAR();
  } else {
    DMESSAGE(n);
  }
}

void DMESSAGECLEAR() {
  VQ2_DMESSAGES& r = rec();
  for (auto& l : r.msgLine) set_member(l, "");
  set_member(r.msgPrefix, "");
  set_member(r.msgDetail1, "");
  set_member(r.msgDetail2, "");
  set_member(r.msgDetail3, "");
  set_member(r.msgWikiLink, "");
  r.msgX = kUnset;
  r.msgY = kUnset;
  r.msgOneLine = 0;
}

void DMESSAGERESETCOUNTERS() {
  VQ2_DMESSAGES& r = rec();
  r.msgErrorCount = r.msgWarningCount = r.msgCheckCount = 0;
  r.msgErrorCountXY = r.msgWarningCountXY = r.msgCheckCountXY = 0;
}

void DLINE(int32_t unit) {
  static constexpr std::string_view rule =
      "________________________________________________________________________________";
  static_assert(rule.size() == 80);
  platform::console::write("");
  platform::console::write(rule);
  if (unit == rec().msgLogUnit) {
    write_to(g_log, unit, "");
    write_to(g_log, unit, rule);
    flush_to(g_log, unit);
  } else if (unit >= 1) {
    platform::write_text(unit, "");
    platform::write_text(unit, rule);
    platform::flush_unit(unit);
  }
}

void set_line(int index, std::string_view text) {
  if (index >= 1 && index <= 4) set_member(rec().msgLine[index - 1], text);
}

void set_detail(int index, std::string_view text) {
  VQ2_DMESSAGES& r = rec();
  switch (index) {
    case 1:
      set_member(r.msgDetail1, text);
      break;
    case 2:
      set_member(r.msgDetail2, text);
      break;
    case 3:
      set_member(r.msgDetail3, text);
      break;
    default:
      break;
  }
}

void issue_without_position() {
  const double x0 = rec().msgX0;
  double y0 = rec().msgY0;
  DMESSAGEXY(1, x0, y0);
}

void readMessagesCsv(int32_t unit) {
  std::string text;
  for (;;) {
    if (platform::at_end(unit)) return;
    bool ok = platform::read_line(unit, text) == platform::kOk;
    if (ok) {
      platform::ListReader reader(text);
      int32_t number = 0, severity = 0;
      double x = 0.0, y = 0.0;
      std::string message, detail;
      ok = reader.read(number) && reader.read(severity) && reader.read(x) && reader.read(y) &&
           reader.read(message) && reader.read(detail);
      if (ok) {
        set_line(1, message);
        set_detail(1, detail);
      }
    }
    const double x0 = rec().msgX0;
    double y0 = rec().msgY0;
    if (!ok) {
      set_line(1, "WARNING 0300 - Problem with reading messages.csv file - please contact " +
                      supportAddress() + ".");
      set_line(2, std::string(15, ' ') +
                      "Some or all non-spatial messages may not appear in _messages GIS layer.");
      DMESSAGEXY(1, x0, y0);
      return;
    }
    DMESSAGEXY(-99, x0, y0);
  }
}

}  // namespace vq2::messages
