#include "platform/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "text/fixed.h"

namespace vq2::platform {

std::string posix_path(std::string_view name) {
  std::string p(stripped(name));
  if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':') p.erase(0, 2);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) {
           return to_upper(p) == to_upper(q);
         });
}

namespace {

// The one entry of the folder whose name equals name in ASCII letter case; empty when there
// is none or more than one.
std::string only_entry_like(const std::string& folder, std::string_view name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  std::string found;
  int matches = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (same_ignoring_case(e->d_name, name) && ++matches == 1) found = e->d_name;
  }
  ::closedir(dir);
  return matches == 1 ? found : std::string();
}

}  // namespace

std::string existing_path(std::string_view name) {
  const std::string path = posix_path(name);
  struct stat st {};
  if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) == 0)
    return path;
  // Component by component: one that does not exist is replaced by its unique match. A
  // match has the same length, so the separators keep their places.
  std::string resolved = path;
  for (std::size_t from = 0; from < resolved.size();) {
    std::size_t to = resolved.find('/', from);
    if (to == std::string::npos) to = resolved.size();
    if (to > from) {
      const std::string prefix = resolved.substr(0, to);
      if (::lstat(prefix.c_str(), &st) != 0) {
        const std::string match = only_entry_like(
            resolved.substr(0, from), std::string_view(resolved).substr(from, to - from));
        if (match.empty()) return path;
        resolved.replace(from, to - from, match);
      }
    }
    from = to + 1;
  }
  return resolved;
}

std::string normalised(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

std::string resolved_path(std::string_view name) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(posix_path(name), ec);
  if (ec) return {};
  std::string r = std::filesystem::weakly_canonical(p, ec).string();
  if (ec) return {};
  if (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

}  // namespace vq2::platform
