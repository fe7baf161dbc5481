#include "platform/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/names.h"
#include "platform/unit_service.h"
#include "text/fixed.h"

namespace fs = std::filesystem;

namespace vq2::platform {

std::optional<int64_t> modification_time(std::string_view name) {
  flush_file(name);  // a file open for output here is dated by its last write
  struct stat st {};
  if (::stat(existing_path(name).c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool file_exists(std::string_view name) {
  std::error_code ec;
  return fs::exists(existing_path(name), ec);
}

std::string full_path(std::string_view name) {
  std::error_code ec;
  fs::path p = fs::absolute(posix_path(name), ec);
  if (ec) return std::string(trimmed(name));
  return p.lexically_normal().string();
}

Date current_date() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

void sleep_seconds(int seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

namespace {
// splitmix64: small, fast and the same on every platform, so seeded runs repeat exactly.
uint64_t g_random_state = 0x853c49e6748fea9bULL;
}  // namespace

void seed_random(uint64_t seed) { g_random_state = seed; }

double uniform_random() {
  uint64_t z = (g_random_state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

bool make_folders(std::string_view folder) {
  const std::string p = posix_path(folder);
  if (p.empty()) return false;
  std::error_code ec;
  fs::create_directories(p, ec);
  return fs::is_directory(p, ec);
}

namespace {
// A file name matched by "base.*" as the Windows command interpreter matches it: the base
// itself or the base with any extension, letter case ignored.
bool matches_base(std::string_view name, std::string_view base) {
  return name.size() >= base.size() && equal_ignoring_case(name.substr(0, base.size()), base) &&
         (name.size() == base.size() || name[base.size()] == '.');
}

// True when the target exists and is one of the kept files: the same path and the same file.
bool is_kept(const fs::path& target, const KeptFiles& keep) {
  struct stat st {};
  if (keep.empty() || ::stat(target.c_str(), &st) != 0) return false;
  return keep.contains({normalised(target.string()),
                        {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}});
}
}  // namespace

bool copy_files(std::string_view source, std::string_view target_folder, const KeptFiles& keep) {
  const fs::path src(posix_path(source));
  const fs::path dst(posix_path(target_folder));
  std::error_code ec;
  const std::string leaf = src.filename().string();
  constexpr std::string_view kAllExtensions = ".*";
  // A file open for output here is copied with everything written through its units.
  if (leaf.size() <= kAllExtensions.size() || !leaf.ends_with(kAllExtensions)) {
    if (is_kept(dst / src.filename(), keep)) return true;
    flush_file(src.string());
    fs::copy_file(src, dst / src.filename(), fs::copy_options::overwrite_existing, ec);
    return !ec;
  }
  const std::string_view base = std::string_view(leaf).substr(0, leaf.size() - 2);
  const fs::path folder = src.has_parent_path() ? src.parent_path() : fs::path(".");
  fs::directory_iterator it(folder, ec);
  bool ok = !ec;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!matches_base(name, base)) continue;
    std::error_code fe;
    if (!it->is_regular_file(fe) || is_kept(dst / name, keep)) continue;
    flush_file(it->path().string());
    fs::copy_file(it->path(), dst / name, fs::copy_options::overwrite_existing, fe);
    if (fe) ok = false;
  }
  return ok && !ec;
}

}  // namespace vq2::platform
