// READLINE + COMMANDLINE over a control file of 1 million lines, against plain std::getline
// of the same file in the same run. Prints both times and their ratio.
//
// Usage: readline_bench [lines] [declared line length]   (defaults: 1000000 and 256)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/unit_service.h"
#include "text/lines.h"

namespace {

using Clock = std::chrono::steady_clock;

// A control file with the usual mix: commands with values and comments, comment lines,
// blank lines, indented lines with tabs and bare keywords.
void write_control_file(const std::string& path, long lines) {
  static const char* const kLines[] = {
      "Read GIS Z Shape == gis\\levels.shp ! ground levels from the survey of the reach",
      "! ---------------------------------------------------------------",
      "Grid Spacing == 5.0",
      "",
      "Start 1D Domain",
      "\tSet Zpts == 12.5   # default level",
      "End 1D Domain",
      "Report Interval == 2.5 ! seconds",
      "Report Columns == depth speed level flow",
      "    Report Start == 0.0",
  };
  std::ofstream out(path, std::ios::binary);
  for (long i = 0; i < lines; ++i) out << kLines[i % 10] << "\r\n";
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// std::getline of every line; the byte count keeps the work from being optimised away.
double run_getline(const std::string& path, std::size_t& bytes) {
  const auto start = Clock::now();
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bytes = 0;
  while (std::getline(in, line)) bytes += line.size();
  return seconds_since(start);
}

double run_library(const std::string& path, long lines, std::size_t length, long& commands) {
  const auto start = Clock::now();
  vq2::platform::OpenOptions options;
  options.status = vq2::platform::FileStatus::Old;
  options.action = vq2::platform::FileAction::Read;
  if (vq2::platform::open_unit(11, path, options) != 0) std::exit(1);
  std::string line(length, ' '), value(length, ' '), command(length, ' ');
  commands = 0;
  for (long i = 0; i < lines; ++i) {
    if (!vq2::text::READLINE(11, line)) continue;
    vq2::text::COMMANDLINE(line, value, command);
    commands += command[0] != ' ';
  }
  vq2::platform::close_unit(11);
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::size_t length = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 256;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("vq2_readline_bench_" + std::to_string(::getpid()) + ".txt");
  write_control_file(path.string(), lines);

  double best_peer = 1e30, best_library = 1e30;
  std::size_t bytes = 0;
  long commands = 0;
  for (int round = 0; round < 3; ++round) {
    best_peer = std::min(best_peer, run_getline(path.string(), bytes));
    best_library = std::min(best_library, run_library(path.string(), lines, length, commands));
  }
  std::filesystem::remove(path);

  std::printf("control file: %ld lines, %zu bytes of text, %ld commands\n", lines, bytes, commands);
  std::printf("std::getline:                      %8.1f ms\n", best_peer * 1e3);
  std::printf("READLINE + COMMANDLINE (len %5zu): %8.1f ms\n", length, best_library * 1e3);
  std::printf("ratio to std::getline: %.2f (target: 3 or less)\n", best_library / best_peer);
  return 0;
}
