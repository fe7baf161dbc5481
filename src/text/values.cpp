#include "text/values.h"

#include "files/exits.h"
#include "messages/messages.h"
#include "platform/fields.h"
#include "text/clean.h"

namespace vq2::text {

namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr bool is_quote(char c) noexcept { return c == '"' || c == '\''; }

// Where the value of a keyword or field n starts in its line.
struct ValueStart {
  bool found = false;       // false: there is no value (blank result)
  bool by_keyword = false;  // found after the keyword, not as field n
  std::string_view text;    // from the value on to the end of the line, trimmed
  std::size_t length = 0;   // the value alone: the characters before its ending comma
};

[[noreturn]] void no_equals_sign(std::string_view keyword) {
  messages::set_line(1, std::string("ERROR 0203 - No \"=\" sign found after keyword \"")
                            .append(trimmed(keyword))
                            .append("\"."));
  messages::issue_without_position();
  files::EXITS();
}

[[noreturn]] void not_a_number(std::string_view line, std::string_view keyword, int32_t n,
                               std::string_view value, std::string_view kind) {
  std::string text = "ERROR 0010 - Could not convert \"";
  text.append(trimmed(value))
      .append("\" in column")
      .append(platform::format_i(n, 3))
      .append(" in line below to ")
      .append(kind)
      .append(" value for the ")
      .append(trimmed(keyword))
      .append(" field.");
  messages::set_line(1, text);
  messages::set_detail(1, std::string("Line = ").append(trimmed(line)));
  messages::issue_without_position();
  files::EXITS();
}

// The shared start of EXTRACTSTRING and EXTRACTSTRINGREM. Both lines are worked in their
// first kLineLength characters; a keyword position found in lower_line is applied to line.
ValueStart locate(std::string_view line, std::string_view lower_line, std::string_view keyword,
                  int32_t n) {
  const std::string_view l = cut(line, kLineLength);
  const std::string key = LOWERCASE(keyword);
  const std::size_t at = key.empty() ? npos : cut(lower_line, kLineLength).find(key);
  ValueStart v;
  if (at != npos) {
    const std::string_view after = l.substr(std::min(at + key.size(), l.size()));
    const std::size_t equals = after.find('=');
    if (equals == npos) no_equals_sign(keyword);
    v.found = true;
    v.by_keyword = true;
    v.text = trimmed(after.substr(equals + 1));
  } else {
    if (n < 1) return v;
    std::string_view rest = trimmed(l);
    for (int32_t k = 1; k < n; ++k) {
      const std::size_t c = NEXTCOMMA(rest);
      if (c == 0) return v;  // fewer than n fields
      rest = rest.substr(c);
    }
    v.found = true;
    v.text = rest;
  }
  const std::size_t c = NEXTCOMMA(v.text);
  v.length = c > 0 ? c - 1 : v.text.size();
  return v;
}

// A value as the extractors return it: without quote characters, left-adjusted.
std::string unquoted(std::string_view s) { return TRIMF(REMOVEQUOTES(s)); }

}  // namespace

std::size_t NEXTCOMMA(std::string_view s) {
  const std::string_view t = trimmed(s);
  bool inside = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (is_quote(c)) {
      if (inside && i + 1 < t.size() && t[i + 1] == c)
        ++i;  // a doubled quote inside quotes
      else
        inside = !inside;
    } else if (c == ',' && !inside) {
      return i + 1;
    }
  }
  return 0;
}

std::string EXTRACTWORD(MutableText line) {
  const std::string_view l = trimmed(view(line));
  bool inside = false;
  std::size_t i = 0;
  for (; i < l.size(); ++i) {
    const char c = l[i];
    if (is_quote(c)) {
      if (inside && i + 1 < l.size() && l[i + 1] == c)
        ++i;
      else
        inside = !inside;
    } else if (c == ' ' && !inside) {
      break;
    }
  }
  std::string word(cut(unquoted(l.substr(0, i)), kNameLength));
  // l ends with a non-blank character, so a blank found lies before the end.
  const std::string rest =
      i < l.size() ? std::string(cut(TRIMF(l.substr(i + 1)), kNameLength)) : std::string();
  put(line, rest);
  return word;
}

std::string EXTRACTSTRING(std::string_view line, std::string_view lower_line,
                          std::string_view keyword, int32_t n) {
  const ValueStart v = locate(line, lower_line, keyword, n);
  return v.found ? unquoted(v.text.substr(0, v.length)) : std::string();
}

std::string EXTRACTSTRINGREM(std::string_view line, std::string_view lower_line,
                             std::string_view keyword, int32_t n) {
  const ValueStart v = locate(line, lower_line, keyword, n);
  // An empty field n gives nothing, even when later fields follow.
  if (!v.found || (!v.by_keyword && v.length == 0)) return std::string();
  return unquoted(v.text);
}

int32_t EXTRACTINTEGER(std::string_view line, std::string_view lower_line, std::string_view keyword,
                       int32_t n, int32_t default_value) {
  const std::string s(cut(EXTRACTSTRING(line, lower_line, keyword, n), kLineLength));
  if (is_blank(s)) return default_value;
  // The free-form read rejects what is no integer value at all; the field read then takes
  // the whole value with blanks inside ignored ("4 2" is 42).
  int32_t first = 0;
  int32_t value = 0;
  if (!platform::ListReader(s).read(first) || !platform::read_i(s, value))
    not_a_number(line, keyword, n, s, "an integer");
  return value;
}

double EXTRACTREAL(std::string_view line, std::string_view lower_line, std::string_view keyword,
                   int32_t n, double default_value) {
  const std::string s(cut(EXTRACTSTRING(line, lower_line, keyword, n), kLineLength));
  if (is_blank(s)) return default_value;
  double value = 0.0;
  if (!platform::read_f(s, 0, value)) not_a_number(line, keyword, n, s, "a real");
  return value;
}

int32_t CSVCOLUMN(std::string_view header, std::string_view name, int32_t default_value) {
  const std::string w(cut(REMOVETABS(header), kCsvLength));
  std::string_view rest = trimmed(w);
  int32_t column = 0;
  while (!rest.empty()) {
    ++column;
    const std::size_t comma = rest.find(',');
    if (ASAME(rest.substr(0, comma), name)) return column;
    if (comma == npos) break;
    rest = rest.substr(comma + 1);
  }
  return default_value;
}

bool CSVVALUE(std::string_view line, int32_t column, double& value) {
  value = 0.0;
  std::string_view w = cut(trimmed(line), kCsvLength);
  for (int32_t k = 1; k < column; ++k) {
    const std::size_t comma = w.find(',');
    if (comma == npos) return false;
    w = w.substr(comma + 1);
  }
  const std::string_view field = trimmed(w.substr(0, w.find(',')));
  double v = 0.0;
  if (is_blank(field) || !platform::read_f(field, 0, v)) return false;
  value = v;
  return true;
}

}  // namespace vq2::text
