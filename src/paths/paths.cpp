#include "paths/paths.h"

#include <vector>

#include "text/clean.h"

namespace vq2::paths {

bool forwardSlashSwitch = false;

namespace {

constexpr std::string_view kSeparators = "\\/";
constexpr std::size_t npos = std::string_view::npos;

// 1-based position of the last separator of either kind, 0 when there is none.
std::size_t last_separator(std::string_view p) noexcept {
  const std::size_t i = p.find_last_of(kSeparators);
  return i == npos ? 0 : i + 1;
}

// 1-based position of the last occurrence of c, 0 when there is none.
std::size_t last_of(std::string_view p, char c) noexcept {
  const std::size_t i = p.rfind(c);
  return i == npos ? 0 : i + 1;
}

// The work copy of a path: left-adjusted, cut at the name length, without trailing blanks.
std::string work_copy(std::string_view path) {
  return std::string(trimmed(cut(without_leading(path), kNameLength)));
}

// A built text kept as a work text: cut at the name length, without trailing blanks.
std::string fit_work(std::string_view s) { return std::string(trimmed(cut(s, kNameLength))); }

// Characters first to last (1-based, inclusive) of p; empty when last < first.
std::string_view chars(std::string_view p, std::size_t first, std::size_t last) noexcept {
  return last < first ? std::string_view() : p.substr(first - 1, last - first + 1);
}

// The backslash to forward-slash rule of CORRECTSLASH on a text: a share keeps its leading
// pair.
void turn_slashes(std::span<char> s) noexcept {
  const std::size_t from = (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') ? 2 : 0;
  for (std::size_t i = from; i < s.size(); ++i)
    if (s[i] == '\\') s[i] = '/';
}

// CORRECTSLASH of a work text.
std::string correct_slash(std::string_view path) {
  std::string w = work_copy(path);
  if (forwardSlashSwitch) turn_slashes(w);
  return w;
}

// Collapses every run of backslashes into one, unless the first pair begins at the first
// or second character (a share, or a path whose pairs are deliberate).
void collapse_backslash_pairs(std::string& w) {
  const std::size_t first = w.find("\\\\");
  if (first == npos || first <= 1) return;
  std::string r;
  r.reserve(w.size());
  for (char c : w)
    if (!(c == '\\' && !r.empty() && r.back() == '\\')) r += c;
  w = std::move(r);
}

// Length of the root of a path with backslash separators: the part that a ".." step never
// climbs over. It is "\\server\share\" for a share, else an optional drive ("C:", or the
// first step up to its last ":") followed by an optional "\".
std::size_t root_length(std::string_view w) noexcept {
  if (w.starts_with("\\\\")) {
    std::size_t end = w.find('\\', 2);             // after the server
    if (end != npos) end = w.find('\\', end + 1);  // after the share
    return end == npos ? w.size() : end + 1;
  }
  std::size_t n = 0;
  const std::size_t colon = w.substr(0, w.find('\\')).rfind(':');
  if (colon != npos) n = colon + 1;
  if (n < w.size() && w[n] == '\\') ++n;
  return n;
}

// Resolves the "." and ".." steps that a backslash follows. A "." step after a separator
// goes; a ".." step cancels the step before it when that is a name (not ".", not "..", not
// the root); otherwise the ".." stays. The last step, with no separator after it, stays as
// written.
void resolve_steps(std::string& w) {
  const std::size_t root = root_length(w);
  const std::string_view rest = std::string_view(w).substr(root);
  const bool root_ends_with_separator = root > 0 && w[root - 1] == '\\';

  std::vector<std::string_view> kept;
  std::size_t start = 0;
  for (std::size_t sep = rest.find('\\'); sep != npos; sep = rest.find('\\', start)) {
    const std::string_view step = rest.substr(start, sep - start);
    const bool after_separator = start > 0 || root_ends_with_separator;
    if (step == "." && after_separator) {
      // the current folder: nothing to keep
    } else if (step == ".." && !kept.empty() && kept.back() != ".." && kept.back() != ".") {
      kept.pop_back();
    } else {
      kept.push_back(step);
    }
    start = sep + 1;
  }

  std::string r(w, 0, root);
  for (std::string_view step : kept) {
    r += step;
    r += '\\';
  }
  r += rest.substr(start);
  w = std::move(r);
}

}  // namespace

void CHANGEDRIVE(MutableText path, std::string_view drive) {
  if (is_blank(drive) || path.size() < 2 || path[1] != ':') return;
  path[0] = drive[0];
}

std::string DOSPATH(std::string_view path) {
  std::string r(trimmed(path));
  for (char& c : r)
    if (c == '/') c = '\\';
  return r;
}

bool DRIVEFOLDER(MutableText path) {
  bool relative = true;
  std::string w = work_copy(view(path));
  if (const std::size_t i = w.find(':'); i != npos) {
    std::string drive = w.substr(0, i);
    for (char& c : drive) c = to_upper(c);
    w = std::string(cut(drive + " Drive" + w.substr(i + 1), kNameLength));
    relative = false;
  }
  if (w.starts_with("\\\\") || w.starts_with("//")) {
    w = std::string(cut("URL\\" + w.substr(2), kNameLength));
    relative = false;
  }
  put(path, w);
  return relative;
}

std::string REMOVEDOTDOT(std::string_view path) {
  std::string w = DOSPATH(work_copy(path));
  collapse_backslash_pairs(w);
  resolve_steps(w);
  return correct_slash(w);
}

std::string ADDFOLDER(std::string_view folder, std::string_view file) {
  std::string joined;
  if (is_blank(file)) {
    joined = is_blank(folder) ? "." : work_copy(folder);
  } else if (is_blank(folder) || file.find(':') != npos || file.find("\\\\") != npos) {
    joined = work_copy(file);
  } else {
    const std::string_view f = trimmed(folder);
    joined = std::string(cut(f, kNameLength));
    if (kSeparators.find(f.back()) == npos) joined += '\\';
    joined += work_copy(file);
  }
  return REMOVEDOTDOT(joined);  // which ends with CORRECTSLASH
}

// ".ext": from the last "." to the end, when that "." follows the last separator.
std::string FILEEXTKC(std::string_view path) {
  const std::string_view p = trimmed(path);
  const std::size_t dot = last_of(p, '.');
  return dot > last_separator(p) ? std::string(p.substr(dot - 1)) : std::string();
}

std::string FILEEXT(std::string_view path) { return text::LOWERCASE(FILEEXTKC(path)); }

// The name between the last separator and the last "." after it. A "." right after the
// separator starts the name itself (".hidden"); standing alone, such a name is all
// extension and the name is blank.
std::string FILENAME(std::string_view path) {
  const std::string_view p = trimmed(path);
  const std::size_t sep = last_separator(p);
  const std::size_t dot = last_of(p, '.');
  if (sep > 0) return std::string(chars(p, sep + 1, dot > sep + 1 ? dot - 1 : p.size()));
  if (dot >= 2) return std::string(chars(p, 1, dot - 1));
  if (dot == 1) return std::string();
  return std::string(p);
}

std::string FILENAMEEXT(std::string_view path) {
  const std::string_view p = trimmed(path);
  return std::string(p.substr(last_separator(p)));
}

// "_suffix": the name from its last "_", in lower case.
std::string FILE___EXT(std::string_view path) {
  const std::string name = fit_work(FILENAME(path));
  const std::size_t u = last_of(name, '_');
  return u > 0 ? text::LOWERCASE(std::string_view(name).substr(u - 1)) : std::string();
}

std::string FILENAMENO_(std::string_view path) {
  const std::string name = fit_work(FILENAME(path));
  const std::size_t u = last_of(name, '_');
  if (u == 0) return name;
  return std::string(chars(name, 1, u - 1));
}

std::string FILENAMEPATH(std::string_view path) {
  const std::string_view p = trimmed(path);
  const std::size_t dot = last_of(p, '.');
  if (dot >= 2 && dot > last_separator(p)) return std::string(chars(p, 1, dot - 1));
  return std::string(p);
}

std::string FILENAMEPATHNO_(std::string_view path) {
  const std::string p = fit_work(FILENAMEPATH(path));
  const std::size_t u = last_of(p, '_');
  if (u >= 2 && u > last_separator(p)) return std::string(chars(p, 1, u - 1));
  return p;
}

std::string FILEFOLDERPATH(std::string_view path) {
  const std::string_view p = trimmed(path);
  return std::string(p.substr(0, last_separator(p)));
}

std::string CLEANPATH(MutableText path) {
  const std::string w = work_copy(view(path));
  // A kind of separator whose pair begins the path keeps all its pairs; every run of the
  // other kind shrinks to one character.
  const bool keep_backslash_pairs = w.starts_with("\\\\");
  const bool keep_slash_pairs = w.starts_with("//");
  std::string r;
  r.reserve(w.size());
  for (char c : w) {
    const bool collapse = (c == '\\' && !keep_backslash_pairs) || (c == '/' && !keep_slash_pairs);
    if (!(collapse && !r.empty() && r.back() == c)) r += c;
  }
  put(path, r);
  return r;
}

std::string CORRECTSLASH(MutableText path) {
  if (!forwardSlashSwitch) return work_copy(view(path));
  put(path, std::string(without_leading(view(path))));
  turn_slashes(path);
  return work_copy(view(path));
}

}  // namespace vq2::paths
