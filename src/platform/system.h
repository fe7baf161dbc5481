// Operating-system services: file status, paths, date, pause, random numbers, folders and
// copies, and the end of the process. Names are Windows-style and mapped by posix_path.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/process_end.h"
#include "platform/unit_service.h"

namespace vq2::platform {

// Modification time of the file in nanoseconds since the epoch; nothing when the status
// cannot be read (missing file, no access). A file open here has its buffered output written
// first, so that the time is that of its last write.
std::optional<int64_t> modification_time(std::string_view name);
bool file_exists(std::string_view name);

// Full path of the name: its POSIX path (posix_path) resolved against the current folder and
// cleaned of "." and ".." steps, for example "/work/run/a.mif" for "..\run\a.mif" in
// "/work/model". The library's path routines take "/" as a separator like "\". A name that
// cannot be resolved (a blank one) is returned without its trailing blanks.
std::string full_path(std::string_view name);

struct Date {
  int year, month, day;
};
Date current_date();

// Pauses the calling thread for whole seconds (0 or less returns at once).
void sleep_seconds(int seconds);

// Uniform random numbers in [0, 1), from a generator that can be seeded for repeatable runs.
void seed_random(uint64_t seed);
double uniform_random();

// Creates the folder and every missing parent. True when the folder exists afterwards.
bool make_folders(std::string_view folder);

// A file that copies must not replace: its normalised full path (normalised(posix_path(name)))
// and its identity, taken when it was opened.
struct KeptFile {
  std::string path;
  FileIdentity identity;
  friend auto operator<=>(const KeptFile&, const KeptFile&) = default;
};
using KeptFiles = std::set<KeptFile>;

// Copies a file into a folder (keeping its name), replacing a file of that name there.
// source may end in the wildcard pattern "base.*": then every file of the source folder
// named base or base.<anything>, letter case ignored, is copied. True when everything matched
// was copied (no match copies nothing and is not a failure); false when the source folder
// cannot be read or a copy fails. A source open here is copied with its buffered output.
// A target that exists and is one of the kept files, by its normalised full path and its
// identity both, is passed over: it is not written, and that is not a failure. A file that
// has a kept file's identity under another path (a link, or a file that took over the
// identity of a deleted one) is written.
bool copy_files(std::string_view source, std::string_view target_folder,
                const KeptFiles& keep = {});

}  // namespace vq2::platform
