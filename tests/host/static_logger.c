/* A shared object that a host is linked with and whose constructor makes the library's first
 * call: a logger that opens its own unit ("A " on /dev/full, so that whatever is written to it
 * is lost) with the open notes off the console. It acts only in a run of a scenario whose name
 * begins with "logger" (glibc hands constructors main's arguments), not in the driver. */
#include <stdint.h>
#include <string.h>

#include "velquin2.h"

__attribute__((visibility("default"))) int32_t static_logger_unit = 0;

__attribute__((constructor)) static void start_logger(int argc, char** argv) {
  static const char kEcho[] = "echoScreen";
  static const char kName[] = "/dev/full";
  const int32_t off = 0;
  const int32_t record_length = 1;
  if (argc != 3 || strncmp(argv[1], "logger", 6) != 0) return;
  VQ2SETLOGICAL(kEcho, &off, strlen(kEcho));
  OPENFREE(&static_logger_unit, "A ", kName, &record_length, 2, strlen(kName));
}
