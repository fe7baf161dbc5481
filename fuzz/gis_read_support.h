// Shared by the GIS reader fuzz targets: the input becomes layer files in a temporary
// folder, and the reads run with the end of the run turned into an exception, since most
// malformed files end the run (a message and the exit routine) by design. Every run starts
// from fresh unit tables and a freshly initialised GIS module.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/units.h"
#include "fuzz_support.h"
#include "gis/gis.h"
#include "platform/system.h"
#include "platform/units.h"

namespace vq2::fuzz {

struct EndOfRun {
  int status;
};

[[noreturn]] inline void throw_end(int status) { throw EndOfRun{status}; }

// The folder of the input files, removed when the program ends.
inline const std::string& folder() {
  static const struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vq2_gis_read_fuzz_" + std::to_string(getpid()));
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

// Runs body on a fresh module; an end of the run inside it is an ordinary outcome.
template <class Body>
void run(Body body) {
  static const bool prepared = [] {
    check(std::freopen("/dev/null", "w", stdout) != nullptr);
    check(std::freopen("/dev/null", "r", stdin) != nullptr);
    platform::set_end_process_hook(throw_end);
    return true;
  }();
  (void)prepared;
  platform::close_all_units();
  files::INITUNITS(0);
  files::echoScreen = false;
  files::echoLog = false;
  files::promptOnExit = false;
  gis::gisInitialise(0, "", "", "");
  try {
    body();
  } catch (const EndOfRun&) {
  }
  platform::close_all_units();
}

}  // namespace vq2::fuzz
