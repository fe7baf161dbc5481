// Fuzzes the reading of a control file as a host reads it: the input (after one flag byte) is
// written as a file, opened through the file units and read line by line with READLINE until
// the end of the file ends the run (as in a host that does not count the lines first) or a
// message ends it earlier. Every line with content goes to NUMBERLINE and is split by
// COMMANDLINE; its value goes to NUMBERLINE and to the value extractors, with a keyword, a
// field number and a conversion that the command picks.
//
// Without variables every line must come back as the file holds it: cut at the declared
// length, without tabs, left-adjusted, its comment cut. With variables (some referring to
// others, some to themselves) no reference may be left. The run may end only where a routine
// ends it by design: READLINE at the end of the file or on a broken or unknown reference,
// COMMANDLINE on a line without "==" under the strict switch, an extractor on a keyword
// without "=" or a value that is no number.
//
// Flag byte: bits 0-2 the declared length of the line, value and command buffers (0, 1, 7,
// 40, 256, 1000, 10000 or 12000), bit 3 variables defined, bit 4 the strict "==" switch,
// bits 5-7 the first keyword.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files_support.h"
#include "text/fixed.h"
#include "text/lines.h"
#include "text/values.h"
#include "velquin2.h"

namespace {

using namespace vq2;

using fuzz::check;

// Names and values of the variables: plain ones, one holding a command, references to
// others, and references back to themselves.
struct Variable {
  std::string_view name, value;
};
constexpr Variable kVariables[] = {
    {"DIR", "c:\\data   "},     {"Y", "<<DIR>>\\y"},       {"EMPTY", ""},
    {"TWICE", "<<DIR>>+<<Y>>"}, {"Zpts", "Set Zpts == 5"}, {"LOOP", "x<<LOOP2>>"},
    {"LOOP2", "<<loop>>"},      {"LONG NAME", " x y "},
};

constexpr std::string_view kKeywords[] = {"", "depth", "name", "flag", "x", "cells", "zpts", "="};

constexpr std::size_t kLengths[] = {0, 1, 7, 40, 256, 1000, 10000, 12000};

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = to_upper(c);
  return r;
}
std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = to_lower(c);
  return r;
}
MutableText io(std::string& s) { return MutableText(s.data(), s.size()); }

// The lines of the file as the line reader takes them: split at line feeds, an unterminated
// last line included, one carriage return before the line feed dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(std::min(nl + 1, text.size()));
  }
  return lines;
}

// A line of the file as READLINE gives it without variables, in a buffer of length
// characters; comment tells whether it counts as a blank or comment line.
std::string read_as(std::string_view record, std::size_t length, bool& comment) {
  std::string s(cut(record, std::min(length, kLineLength)));
  std::erase(s, '\t');
  s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  comment = s.empty() || s.front() == '#' || s.front() == '!';
  s.resize(std::min(s.find_first_of("#!"), s.size()));
  return padded(s, length);
}

// NUMBERLINE on a copy of s: the copy is left-adjusted, and the result follows its first
// character.
void number_line(std::string_view s) {
  std::string t(s);
  const bool number = text::NUMBERLINE(io(t));
  check(t == padded(stripped(cut(s, kLineLength)), s.size()));
  const char c = t.empty() ? ' ' : t.front();
  check(number == (c == ' ' || is_digit(c) || c == '-' || c == '.'));
}

// The value extractors on a command value: text and the rest of the line, and for some
// commands an integer or a real. The length of the command picks the keyword, the field
// number and the conversion, so that an input decides them line by line.
void extract(std::string_view value, std::string_view command, unsigned first_keyword) {
  const std::size_t pick = trimmed(command).size();
  const std::string_view keyword = kKeywords[(first_keyword + pick) % std::size(kKeywords)];
  const auto n = static_cast<int32_t>(pick % 4);
  const std::string low = lower(value);
  const std::string s = text::EXTRACTSTRING(value, low, keyword, n);
  check(s.find_first_of("\"'") == std::string::npos && (s.empty() || s.front() != ' '));
  const std::string rem = text::EXTRACTSTRINGREM(value, low, keyword, n);
  check(rem.starts_with(s) || s.empty());
  if (pick / 4 % 3 == 1) {
    const int32_t v = text::EXTRACTINTEGER(value, low, keyword, n, -7);
    if (is_blank(s)) check(v == -7);
  } else if (pick / 4 % 3 == 2) {
    const double v = text::EXTRACTREAL(value, low, keyword, n, 0.5);
    check(std::isfinite(v));
    if (is_blank(s)) check(v == 0.5);
  }
}

enum class Stage { Open, Read, Command, Extract };

int32_t define_variables() {
  text::clear_variables();
  for (const Variable& v : kVariables) check(text::add_variable(v.name, v.value));
  return text::variableTable.count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > 100000) return 0;
  const uint8_t flags = data[0];
  const std::size_t length = kLengths[flags & 7];
  const bool variables = (flags & 8) != 0;
  const bool strict = (flags & 16) != 0;
  const unsigned first_keyword = flags >> 5;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::write_file("control.txt", file);
  const std::vector<std::string_view> records = lines_of(file);

  // The table is filled once; a count of 0 turns the substitution off.
  static const int32_t defined = define_variables();
  std::string line(length, ' '), value(length, ' '), command(length, ' ');
  Stage stage = Stage::Open;
  std::size_t read = 0;  // lines read
  bool had_equals = false;
  const auto read_to_the_end = [&] {
    text::variableTable.count = variables ? defined : 0;
    ::DMESSAGES.msgEqualsRequired = strict ? -1 : 0;
    int32_t unit = 0;
    files::OPENFREE(unit, "I ", fuzz::file("control.txt"), 0);
    for (;;) {
      stage = Stage::Read;
      const bool content = text::READLINE(unit, io(line));
      check(++read <= records.size() && line.size() == length);
      if (variables) {
        check(trimmed(line).find("<<") == std::string_view::npos);
        check(content || is_blank(line));
      } else {
        bool comment = false;
        check(line == read_as(records[read - 1], length, comment) && content == !comment);
      }
      if (!content) continue;
      number_line(line);

      stage = Stage::Command;
      const std::string before = line;
      const std::size_t p = before.find("==");
      had_equals = p != std::string::npos;
      check(text::COMMANDLINE(io(line), io(value), io(command)));
      if (had_equals) {
        check(line == before && command == padded(std::string_view(before).substr(0, p), length) &&
              value == padded(std::string_view(before).substr(p + 2), length));
      } else {
        check(line == padded(upper(cut(before, kLineLength)), length) && command == line &&
              is_blank(value));
      }

      stage = Stage::Extract;
      number_line(value);
      extract(value, command, first_keyword);
    }
  };
  check(fuzz::run(read_to_the_end, false));
  // What ended the run.
  switch (stage) {
    case Stage::Open:
      check(false);
      break;
    case Stage::Read:  // the end of the file, or a reference
      check(variables || read == records.size());
      break;
    case Stage::Command:
      check(strict && !had_equals);
      break;
    case Stage::Extract:
      break;
  }
  return 0;
}
