// Shared by the fuzz targets that read files: the input becomes files in a temporary folder,
// and the reads run with the end of the run caught (ends_run), since most malformed files end
// the run (a message and the exit routine) by design. Every run starts from fresh unit tables
// and a freshly initialised GIS module.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/units.h"
#include "fuzz_support.h"
#include "gis/gis.h"
#include "platform/unit_service.h"

namespace vq2::fuzz {

// The folder of the input files, removed when the program ends: in memory where the system
// offers a memory file system, since a file that is rewritten on disk for every input may
// wait for the disk on each rewrite.
inline std::filesystem::path memory_or_temp_folder() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

inline const std::string& folder() {
  static const struct Folder {
    std::filesystem::path path =
        memory_or_temp_folder() / ("vq2_fuzz_files_" + std::to_string(getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } f;
  static const std::string s = f.path.string();
  return s;
}

inline std::string file(std::string_view name) { return folder() + "/" + std::string(name); }

inline void write_file(std::string_view name, std::string_view bytes) {
  FILE* f = std::fopen(file(name).c_str(), "wb");
  check(f != nullptr);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline void remove_file(std::string_view name) {
  std::error_code ec;
  std::filesystem::remove(file(name), ec);
}

// Runs body on fresh unit tables, and a freshly initialised GIS module unless gis is false;
// true when it ended the run.
template <class Body>
bool run(Body body, bool gis = true) {
  platform::close_all_units();
  files::INITUNITS(0);
  files::echoScreen = false;
  files::echoLog = false;
  if (gis) gis::gisInitialise(0, "", "", "");
  const bool ended = ends_run(body);
  platform::close_all_units();
  return ended;
}

// Reads every section of the object that gisObjectType found last, each read counted
// against the budget; with all vertices read, none may lie beyond the capacity.
inline void read_sections(int32_t id, gis::gisO_& object, int32_t capacity, bool readAll,
                          int64_t& budget) {
  static std::vector<double> x(gis::kMaxVertices), y(gis::kMaxVertices);
  for (int32_t s = 0; s < object.ns; ++s) {
    check(--budget > 0);
    int32_t n = 0;
    double rx = 0, ry = 0, a = 0, l = 0;
    gis::gisReadObject(id, object, x, y, capacity, n, rx, ry, a, l, readAll);
    if (readAll) check(n <= capacity);
  }
}

}  // namespace vq2::fuzz
