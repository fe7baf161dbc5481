/* A C host linked with the static library, its own object before the archive on the link
 * line, that calls the library from its own constructor. Such a constructor runs before any
 * load-time initialiser of the library, so every piece of library state that it reaches must
 * be made at its first use: it must find the settings at their initial values, and what it
 * sets must still hold in main, after the library's objects have been initialised.
 * A failure is printed and ends the process with status 1. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "host_checks.h"
#include "velquin2.h"

/* Texts longer than any short-string buffer, so that each holds heap memory. */
static const struct {
  const char* name;
  const char* value;
} kTexts[] = {
    {"programName", "Floodplain grid preparation started by a constructor"},
    {"simulationName", "early_call_run_with_a_long_simulation_name"},
    {"inputDrive", "D"},
    {"outputDrive", "E"},
    {"supportAddress", "early-call-support@maps.example.test"},
    {"wikiBaseAddress", "https://help.example.test/early/"},
    {"copyRoot", "D:\\mirrors\\checks of calls made before main\\"},
    {"mifTableExt", ".tab"},
    {"refMifCoordSys", "CoordSys Earth Projection 8, 104, \"m\", 153, 0, 0.9996, 500000, 0"},
    {"refPrjLine", "PROJCS[\"EARLY CALL CHECK GRID\",GEOGCS[\"GCS_CHECK\"]]"},
    {"outputMifCoordSys", "CoordSys Earth Projection 1, 104"},
    {"outputPrjText", "PROJCS[\"Early call check grid\",GEOGCS[\"GCS_Check\"]]"},
};
enum { kTextCount = sizeof kTexts / sizeof kTexts[0] };

static void check_text(const char* when, const char* name, const char* want) {
  char out[200];
  memset(out, 0, sizeof out);
  if (VQ2GETTEXT(out, sizeof out, name, strlen(name)) != -1 || !padded_equal(out, sizeof out, want))
    fail(when, name, out, sizeof out);
}

/* Reads every setting back, issues a classified message and formats a number. */
static void check_library(const char* when) {
  int i;
  int32_t copy = 0, block = 0;
  for (i = 0; i < kTextCount; ++i) check_text(when, kTexts[i].name, kTexts[i].value);
  if (VQ2GETLOGICAL("copyInputs", &copy, 10) != -1 || copy != -1) {
    fprintf(stderr, "%s: copyInputs is %d\n", when, (int)copy);
    ++failures;
  }
  if (VQ2GETINTEGER("outputBlockSize", &block, 15) != -1 || block != 4096) {
    fprintf(stderr, "%s: outputBlockSize is %d\n", when, (int)block);
    ++failures;
  }
  {
    static const char line[] = "WARNING 0060 - issued by a constructor";
    const int32_t quiet = -2; /* neither console nor log */
    DMESSAGECLEAR();
    memcpy(DMESSAGES.msgLine[0], line, sizeof line - 1);
    DMESSAGE(&quiet);
    if (DMESSAGES.msgNumber != 60 || DMESSAGES.msgSeverity != 2) {
      fprintf(stderr, "%s: message classified as %d, severity %d\n", when, (int)DMESSAGES.msgNumber,
              (int)DMESSAGES.msgSeverity);
      ++failures;
    }
  }
  {
    char out[12];
    const int32_t value = -20250;
    AINTEGER(out, sizeof out, &value);
    if (!padded_equal(out, sizeof out, "-20250")) fail(when, "AINTEGER", out, sizeof out);
  }
}

/* Runs before the library's own load-time initialisers: the link line puts this object first. */
__attribute__((constructor)) static void early_calls(void) {
  const int32_t on = 1, block = 4096;
  int i;
  check_text("before any setting", "supportAddress", "support@velquin2.org");
  check_text("before any setting", "copyRoot", "");
  for (i = 0; i < kTextCount; ++i)
    if (VQ2SETTEXT(kTexts[i].name, kTexts[i].value, strlen(kTexts[i].name),
                   strlen(kTexts[i].value)) != -1) {
      fprintf(stderr, "setting %s refused\n", kTexts[i].name);
      ++failures;
    }
  if (VQ2SETLOGICAL("copyInputs", &on, 10) != -1 ||
      VQ2SETINTEGER("outputBlockSize", &block, 15) != -1) {
    fprintf(stderr, "a switch was refused\n");
    ++failures;
  }
  check_library("in the constructor");
}

int main(void) {
  check_library("in main");
  if (failures) {
    fprintf(stderr, "%d failure(s)\n", failures);
    return 1;
  }
  printf("calls from a constructor before the library's initialisers passed\n");
  return 0;
}
