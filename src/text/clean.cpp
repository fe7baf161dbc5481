#include "text/clean.h"

#include <algorithm>

#include "text/fixed.h"

namespace vq2::text {

namespace {

// The character filters share one walk: the input from its first character to its last
// non-blank one (trailing blanks are never processed), each character kept, changed,
// doubled or dropped by the rule.
template <class Rule>
std::string filter(std::string_view s, Rule rule) {
  const std::string_view body = trimmed(s);
  std::string r;
  r.reserve(body.size());
  for (const char c : body) rule(c, r);
  return r;
}

constexpr bool is_alphanumeric(char c) noexcept { return is_letter(c) || is_digit(c); }

// Upper-cased copy of the first n characters of s.
std::string upper_copy(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = to_upper(c);
  return r;
}

// The text a loose comparison works on: a 1000-character copy without quotes and tabs,
// left-adjusted and trimmed, upper-cased when case is ignored.
std::string prepared(std::string_view s, bool ignore_case) {
  std::string r = REMOVETABS(REMOVEQUOTES(cut(s, kNameLength)));
  std::string_view v = stripped(r);
  return ignore_case ? upper_copy(v) : std::string(v);
}

// Where the find text of REPLACE / REPLACEALL occurs: searched in an upper-cased copy of the
// first 10000 characters of the line; the find text is upper-cased and trimmed. Returns the
// 0-based position or npos. A blank find text is found at the start.
std::size_t find_from(std::string_view upper_line, std::string_view upper_find, std::size_t from) {
  if (from > upper_line.size()) return std::string_view::npos;
  return upper_line.find(upper_find, from);
}

}  // namespace

std::string TRIMF(std::string_view s) { return std::string(stripped(s)); }

std::string UPPERCASE(std::string_view s) { return upper_copy(trimmed(s)); }

std::string LOWERCASE(std::string_view s) {
  std::string r(trimmed(s));
  for (char& c : r) c = to_lower(c);
  return r;
}

std::string REMOVETABS(std::string_view s) {
  return filter(s, [](char c, std::string& r) {
    if (c != '\t') r.push_back(c);
  });
}

std::string REMOVESPACES(std::string_view s) {
  return filter(s, [](char c, std::string& r) {
    if (c != ' ') r.push_back(c);
  });
}

std::string REMOVEQUOTES(std::string_view s) {
  return filter(s, [](char c, std::string& r) {
    if (c != '"' && c != '\'') r.push_back(c);
  });
}

std::string ALPHANUMERICONLY(std::string_view s, char replacement) {
  std::string r = filter(s, [replacement](char c, std::string& out) {
    if (is_alphanumeric(c))
      out.push_back(c);
    else if (replacement != '\0')
      out.push_back(replacement);
  });
  return is_blank(r) ? std::string("X") : r;
}

std::string ALPHANUMERICONLY(std::string_view s, std::string_view replacement) {
  return ALPHANUMERICONLY(s, replacement.empty() ? '\0' : replacement.front());
}

std::string CLEANATTRIBUTENAME(std::string_view s) {
  std::string r = filter(s, [](char c, std::string& out) {
    if (is_alphanumeric(c) || c == '_') out.push_back(c);
  });
  return r.empty() ? std::string("X") : r;
}

std::string DOUBLEQUOTE(std::string_view s) {
  return filter(s, [](char c, std::string& r) {
    r.push_back(c);
    if (c == '"') r.push_back(c);
  });
}

std::string SPACETOUNDERSCORE(std::string_view s) {
  if (is_blank(s)) return "Blank";
  return filter(s, [](char c, std::string& r) { r.push_back(c == ' ' ? '_' : c); });
}

std::string REPLACE(std::string_view line, std::string_view find, std::string_view replacement) {
  const std::string upper_line = upper_copy(cut(line, kLineLength));
  const std::string upper_find = upper_copy(trimmed(find));
  const std::size_t p = find_from(upper_line, upper_find, 0);
  if (p == std::string_view::npos) return std::string(line);
  std::string r;
  const std::string_view rep = trimmed(replacement);
  r.reserve(line.size() + rep.size());
  r.append(line.substr(0, p));
  r.append(rep);
  r.append(line.substr(p + upper_find.size()));
  return r;
}

std::string REPLACEALL(std::string_view line, std::string_view find, std::string_view replacement,
                       std::size_t result_length) {
  const std::string upper_find = upper_copy(trimmed(find));
  const std::string_view rep = trimmed(replacement);
  // A blank find text stands in front of every text: it is replaced once, at the start.
  if (upper_find.empty()) return padded(REPLACE(line, find, replacement), result_length);

  std::string r = padded(line, result_length);
  // The search covers the first 10000 characters of the result; an upper-cased copy of that
  // window is kept in step with the result.
  const std::size_t window = std::min(result_length, kLineLength);
  std::string upper = upper_copy(std::string_view(r).substr(0, window));
  const std::size_t flen = upper_find.size();

  // When the replacement holds the find text, searching again from the start would find it
  // forever: the search then resumes after the inserted text. Otherwise every search starts
  // at the beginning, so an occurrence formed where the inserted text meets its neighbours
  // is replaced too. The text before p - flen + 1 is unchanged and held no occurrence, so
  // the search from there finds what a search from the beginning would.
  const bool resume_after = upper_copy(rep).find(upper_find) != std::string::npos;

  // A guard against rewriting cycles, far above what any line of 10000 characters needs.
  constexpr std::size_t kMaxReplacements = 1000000;
  std::size_t from = 0;
  for (std::size_t count = 0; count < kMaxReplacements; ++count) {
    const std::size_t p = find_from(upper, upper_find, from);
    if (p == std::string::npos) break;
    r.replace(p, flen, rep);
    r.resize(result_length, ' ');
    // Everything from p on has moved: refresh that part of the upper-cased window.
    for (std::size_t i = p; i < window; ++i) upper[i] = to_upper(r[i]);
    from = resume_after ? p + rep.size() : (p + 1 >= flen ? p + 1 - flen : 0);
  }
  return r;
}

bool ASAME(std::string_view a, std::string_view b) {
  return prepared(a, true) == prepared(b, true);
}

bool ASAMECS(std::string_view a, std::string_view b) {
  return prepared(a, false) == prepared(b, false);
}

}  // namespace vq2::text
