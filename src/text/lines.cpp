#include "text/lines.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "files/exits.h"
#include "messages/messages.h"
#include "platform/fields.h"
#include "platform/lasting.h"
#include "platform/unit_service.h"
#include "text/clean.h"

namespace vq2::text {

constinit VariableTable variableTable{};

namespace {

// A guard on the substitutions in one line, far above what any real line needs.
constexpr int kMaxSubstitutions = 10000;

// ---- Bare commands ------------------------------------------------------------------------

// A line without "==" is a command when its upper-cased text contains `text`, does not
// contain `unless` (when given) and contains one of `with` (when given).
struct BareCommand {
  std::string_view text;
  std::string_view unless;
  std::string_view with[2];
};

constexpr BareCommand kBareCommands[] = {
    {"ELSE", "ELSE IF", {}},
    {"END 1D DOMAIN", {}, {}},
    {"END 2D DOMAIN", {}, {}},
    {"END DEFINE", {}, {}},
    {"END IF", {}, {}},
    {"INTERPOLATE Z", {}, {}},
    {"START 1D DOMAIN", {}, {}},
    {"STOP", {}, {}},
    {"PILMO CONTROL FILE", {}, {"AUTO", {}}},
    {"WRITE CHECK FILE", {}, {"ALL", "NONE"}},
    {"OUTPUT FILE", {}, {"ALL", "NONE"}},
};

bool contains(std::string_view s, std::string_view what) {
  return s.find(what) != std::string_view::npos;
}

bool is_bare_command(std::string_view upper) {
  for (const BareCommand& c : kBareCommands) {
    if (!contains(upper, c.text)) continue;
    if (!c.unless.empty() && contains(upper, c.unless)) continue;
    if (c.with[0].empty() || contains(upper, c.with[0]) ||
        (!c.with[1].empty() && contains(upper, c.with[1])))
      return true;
  }
  return false;
}

// ---- Work on line contents ----------------------------------------------------------------

// The work copy of a line: its first 10000 characters.
std::string_view work_part(std::string_view s) { return cut(s, kLineLength); }

void remove_leading_blanks(std::string& s) {
  const std::size_t i = s.find_first_not_of(' ');
  s.erase(0, i == std::string::npos ? s.size() : i);
}

// Composes and issues a control-file error without a position, then ends the run.
[[noreturn]] void fail(std::string_view main_line, std::string_view detail = {}) {
  messages::set_line(1, main_line);
  if (!detail.empty()) messages::set_detail(1, detail);
  messages::issue_without_position();
  files::EXITS();
}

std::string line_detail(std::string_view s) { return "Line: " + std::string(trimmed(s)); }

// The value of the variable whose name (already upper-cased, cut at 100) matches, or null.
// Names compare with trailing blanks ignored.
const char* find_variable(std::string_view name) {
  const std::string_view wanted = trimmed(name);
  const int count = std::min(variableTable.count, VariableTable::kEntries);
  for (int i = 0; i < count; ++i) {
    if (trimmed(std::string_view(variableTable.names[i], VariableTable::kNameLength)) == wanted)
      return variableTable.values[i];
  }
  return nullptr;
}

// A substituted value in the line: the variable and where its text ends now.
struct Expansion {
  std::string name;
  std::size_t end;
};

// Substitutes every "<<NAME>>" of s, searching again from the start after each one so that
// references inside values are substituted in turn. The line stays within `length`.
//
// A reference met inside the text that the substitution of the same variable produced
// (directly or through other variables) would be substituted forever: the run ends with a
// message instead. The expansions that enclose the search position are kept innermost last.
void substitute_variables(std::string& s, std::size_t length) {
  static std::vector<Expansion>& open = lasting<std::vector<Expansion>>();
  open.clear();
  int substitutions = 0;
  for (std::size_t i1 = s.find("<<"); i1 != std::string::npos; i1 = s.find("<<")) {
    const std::size_t i2 = s.find(">>");
    if (i2 == std::string::npos || i2 <= i1 + 2)
      fail(R"(ERROR 0014 - Variable Delimiter ">>" non-existent or before "<<".)", line_detail(s));
    std::string name =
        UPPERCASE(cut(std::string_view(s).substr(i1 + 2, i2 - i1 - 2), VariableTable::kNameLength));
    const char* value = find_variable(name);
    if (value == nullptr)
      fail("ERROR 0015 - Variable \"" + name + "\" not defined.", line_detail(s));

    while (!open.empty() && open.back().end <= i1) open.pop_back();
    const bool recursive =
        std::any_of(open.begin(), open.end(), [&](const Expansion& e) { return e.name == name; });
    if (recursive || ++substitutions > kMaxSubstitutions)
      fail("ERROR 0015 - Variable \"" + name +
               "\" refers to itself, directly or through other variables.",
           line_detail(s));

    const std::string_view v = trimmed(std::string_view(value, VariableTable::kValueLength));
    const std::size_t reference_end = i2 + 2;
    std::string next = s.substr(0, i1);
    next += v;
    next += trimmed(std::string_view(s).substr(reference_end));
    if (next.size() > length) next.resize(length);
    s.swap(next);

    for (Expansion& e : open)
      e.end = e.end >= reference_end ? e.end - reference_end + i1 + v.size() : i1 + v.size();
    open.push_back({std::move(name), i1 + v.size()});
  }
}

// The comment test on the contents s of a line of `length` characters: left-adjusts s, cuts
// its comment, substitutes its variables; true for a blank or comment line.
bool comment_line(std::string& s, std::size_t length) {
  if (s.size() > kLineLength) s.resize(kLineLength);
  remove_leading_blanks(s);
  const bool comment = s.empty() || s.front() == '#' || s.front() == '!';
  const auto mark = std::find_if(s.begin(), s.end(), [](char c) { return c == '#' || c == '!'; });
  s.erase(mark, s.end());
  if (variableTable.count >= 1) substitute_variables(s, length);
  return comment;
}

// Left-adjusts the text in place through its first 10000 characters.
void left_adjust(MutableText t) { put(t, stripped(work_part(view(t)))); }

// The 1-based position of the trimmed flag in the trimmed line, case ignored; 0 when absent.
// A blank flag is found at position 1.
std::size_t flag_position(std::string_view line, std::string_view flag) {
  return index_of(UPPERCASE(work_part(line)), UPPERCASE(work_part(flag)));
}

bool either_flag(std::string_view line, std::string_view first, std::string_view second,
                 std::string_view what) {
  const std::string_view w = trimmed(what);
  const bool a = FLAGEXISTS(line, std::string(first) + std::string(w));
  const bool b = FLAGEXISTS(line, std::string(second) + std::string(w));
  return a || b;
}

// True when the two buffers share memory.
bool overlaps(MutableText a, MutableText b) {
  const std::less<const char*> before;
  return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

}  // namespace

bool add_variable(std::string_view name, std::string_view value) {
  if (variableTable.count < 0) variableTable.count = 0;
  if (variableTable.count >= VariableTable::kEntries) return false;
  const int i = variableTable.count++;
  put(variableTable.names[i], VariableTable::kNameLength,
      UPPERCASE(cut(name, VariableTable::kNameLength)));
  put(variableTable.values[i], VariableTable::kValueLength, value);
  return true;
}

void clear_variables() {
  variableTable.count = 0;
  std::memset(variableTable.names, 0, sizeof variableTable.names);
  std::memset(variableTable.values, 0, sizeof variableTable.values);
}

void SS256(char* out, std::string_view s) { put(out, 256, cut(trimmed(s), 256)); }

bool READLINE(int32_t unit, MutableText line) {
  // Reused between calls: the contents of the line being read. Made at the first call and
  // kept until the library is unloaded, so that a host's exit-time calls find it intact.
  static std::string& text = lasting<std::string>();
  const int status = platform::read_line(unit, text);
  if (status != platform::kOk) {
    const std::string number = platform::format_i(unit, 5);
    if (status == platform::kEnd)
      fail("ERROR 0202 - End-of-file encountered reading text line from file unit number" + number);
    fail("ERROR 0201 - Reading text line from file unit number" + number);
  }
  if (text.size() > line.size()) text.resize(line.size());
  if (text.size() > kLineLength) text.resize(kLineLength);
  std::erase(text, '\t');
  const bool comment = comment_line(text, line.size());
  put(line, text);
  return !comment;
}

bool COMMENTLINE(MutableText line) {
  std::string s(trimmed(work_part(view(line))));
  const bool comment = comment_line(s, line.size());
  put(line, s);
  return comment;
}

bool NUMBERLINE(MutableText line) {
  left_adjust(line);
  if (line.empty() || line[0] == ' ') return true;
  const char c = line[0];
  return is_digit(c) || c == '-' || c == '.';
}

bool POSITIVEINTEGERNUMBER(MutableText s) {
  left_adjust(s);
  const std::string_view v = trimmed(view(s));
  return !v.empty() && std::all_of(v.begin(), v.end(), is_digit);
}

bool BLANK(MutableText s) {
  const std::string r = REMOVETABS(work_part(view(s)));
  put(s, r);
  return is_blank(r);
}

bool FLAGEXISTS(std::string_view line, std::string_view flag) {
  return flag_position(line, flag) != 0;
}

bool FLAGEXISTSRET(std::string_view line, std::string_view flag, MutableText rest) {
  const std::size_t p = flag_position(line, flag);
  if (p == 0) {
    put(rest, "");
    return false;
  }
  const std::size_t from = std::min(line.size(), p - 1 + len_trim(cut(flag, kLineLength)));
  put(rest, std::string(line.substr(from)));
  return true;
}

bool READGIS(std::string_view line, std::string_view what) {
  return either_flag(line, "Read MI ", "Read GIS ", what);
}

bool WRITEGIS(std::string_view line, std::string_view what) {
  return either_flag(line, "Write MI ", "Write GIS ", what);
}

bool READROWCOL(std::string_view line, std::string_view what) {
  return either_flag(line, "Read MID ", "Read RowCol ", what);
}

bool CHECKLINE(std::string_view line, std::string_view keyword, std::string_view delimiter,
               int32_t position, MutableText rest, MutableText command) {
  // The split is defined for positions within the line: others are taken at its ends.
  const std::size_t pos =
      static_cast<std::size_t>(std::clamp<int64_t>(position, 0, static_cast<int64_t>(line.size())));
  std::size_t found = std::string_view::npos;
  if (!is_blank(delimiter)) found = line.find(delimiter);
  std::string_view cmd, rst;
  if (found != std::string_view::npos) {
    cmd = line.substr(0, found);
    rst = line.substr(found + delimiter.size());
  } else if (pos == 0 && !is_blank(delimiter)) {
    cmd = line;
  } else {
    cmd = line.substr(0, pos);
    rst = line.substr(pos);
  }
  const bool any_keyword = trimmed(keyword) == "*";
  const bool accepted = (any_keyword || FLAGEXISTS(cmd, keyword)) &&
                        (!is_blank(cmd) || (found == std::string_view::npos && pos == 0));
  // Both parts are copied before either is written: the outputs may share the line's buffer.
  const std::string command_text(cmd), rest_text(rst);
  put(rest, rest_text);
  put(command, command_text);
  return accepted;
}

bool COMMANDLINE(MutableText line, MutableText value, MutableText command) {
  const std::string_view l = view(line);
  const std::size_t p = l.find("==");
  if (p != std::string_view::npos) {
    if (overlaps(line, command) || overlaps(line, value)) {
      const std::string command_text(l.substr(0, p)), value_text(l.substr(p + 2));
      put(command, command_text);
      put(value, value_text);
    } else {
      put(command, l.substr(0, p));
      put(value, l.substr(p + 2));
    }
    return true;
  }
  const std::string upper = UPPERCASE(work_part(l));
  put(line, upper);
  if (is_bare_command(upper)) {
    put(command, upper);
    put(value, "");
    return true;
  }
  const std::string problem = "Problematic Line: " + upper;
  if ((::DMESSAGES.msgEqualsRequired & 1) != 0) {
    messages::set_line(2, problem);
    fail(R"(ERROR 0060 - Command line is missing "==".)");
  }
  messages::set_line(1, R"(WARNING 0060 - Command line is missing "==".)");
  messages::set_line(2, problem);
  messages::issue_without_position();
  // The whole line is the command (the split of a line without "==" always succeeds).
  CHECKLINE(upper, "*", "==", 0, value, command);
  return true;
}

}  // namespace vq2::text
