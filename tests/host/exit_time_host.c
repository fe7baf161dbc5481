/* A C host whose own exit-time code calls the library. One handler is registered with atexit
 * before the library is loaded with dlopen, so it runs after the library's static destructors
 * would have run; it must still find the settings and the message state as the run left them.
 * The library's end-of-process close of the file units runs after every exit handler of the
 * host, so this handler, and another one registered after the load, still write to the log.
 * main returns normally (no EXITS, no dlclose). A failure is printed and ends the process
 * with status 1; under AddressSanitizer a read of freed memory is reported as well. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "host_checks.h"
#include "velquin2.h"

typedef int32_t (*set_text_fn)(const char*, const char*, size_t, size_t);
typedef int32_t (*get_text_fn)(char*, size_t, const char*, size_t);
typedef void (*message_fn)(const int32_t*);
typedef void (*clear_fn)(void);
typedef void (*ainteger_fn)(char*, size_t, const int32_t*);
typedef void (*openfree_fn)(int32_t*, const char*, const char*, const int32_t*, size_t, size_t);

static set_text_fn set_text;
static get_text_fn get_text;
static message_fn dmessage;
static clear_fn dmessage_clear;
static ainteger_fn ainteger;
static VQ2_DMESSAGES* rec;
static char log_dir[32];
static char log_name[64];

/* Text settings longer than any short-string buffer, so that each holds heap memory. */
static const struct {
  const char* name;
  const char* value;
} kTexts[] = {
    {"programName", "Floodplain grid preparation for the late exit check"},
    {"simulationName", "late_exit_run_with_a_long_simulation_name"},
    {"supportAddress", "late-exit-support@maps.example.test"},
    {"wikiBaseAddress", "https://help.example.test/w/"},
    {"copyRoot", "D:\\mirrors\\late exit checks\\"},
    {"refMifCoordSys", "CoordSys Earth Projection 8, 104, \"m\", 153, 0, 0.9996, 500000, 0"},
    {"outputPrjText", "PROJCS[\"Late exit check grid\",GEOGCS[\"GCS_Check\"]]"},
};
enum { kTextCount = sizeof kTexts / sizeof kTexts[0] };

/* Reads every text setting back, issues a classified message (its wiki link is built from the
 * wikiBaseAddress setting, then cleared with the message) and formats a number. */
static void check_library(const char* when) {
  char out[200];
  int i;
  for (i = 0; i < kTextCount; ++i) {
    memset(out, 0, sizeof out);
    if (get_text(out, sizeof out, kTexts[i].name, strlen(kTexts[i].name)) != -1 ||
        !padded_equal(out, sizeof out, kTexts[i].value))
      fail(when, kTexts[i].name, out, sizeof out);
  }

  {
    static const char line[] = "WARNING 0060 - issued while the host ends";
    const int32_t quiet = -2; /* neither console nor log */
    dmessage_clear();
    memcpy(rec->msgLine[0], line, sizeof line - 1);
    dmessage(&quiet);
    if (rec->msgNumber != 60 || rec->msgSeverity != 2) {
      fprintf(stderr, "%s: message classified as %d, severity %d\n", when, (int)rec->msgNumber,
              (int)rec->msgSeverity);
      ++failures;
    }
  }

  {
    const int32_t value = -20250;
    memset(out, 0, sizeof out);
    ainteger(out, 12, &value);
    if (!padded_equal(out, 12, "-20250")) fail(when, "AINTEGER", out, 12);
  }
}

/* A message to the console and the log. */
static void log_message(const char* text) {
  const int32_t printed = 0;
  dmessage_clear();
  memcpy(rec->msgLine[0], text, strlen(text));
  dmessage(&printed);
}

static int log_holds(const char* text) {
  char buf[4096];
  size_t n;
  FILE* f = fopen(log_name, "r");
  if (!f) return 0;
  n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = '\0';
  return strstr(buf, text) != NULL;
}

/* Registered after the load: runs while the process ends, before the library closes its
 * units, so the log is still open. */
static void before_close(void) { log_message("CHECK 0001 - from a handler run before the close"); }

/* Runs after main has returned, once the library's static destructors would have run, and
 * still before the library closes its units: the log holds every message so far, and a
 * message now lands in it too. */
static void at_exit(void) {
  check_library("at exit");
  if (!log_holds("WARNING 0061 - in main\n") ||
      !log_holds("CHECK 0001 - from a handler run before the close\n")) {
    fprintf(stderr, "the log lost a message\n");
    ++failures;
  }
  log_message("CHECK 0002 - from the handler registered before the load");
  if (!log_holds("CHECK 0002 - from the handler registered before the load\n")) {
    fprintf(stderr, "the last message did not reach the log\n");
    ++failures;
  }
  unlink(log_name);
  rmdir(log_dir);
  fflush(stderr);
  if (failures) {
    fprintf(stderr, "%d failure(s)\n", failures);
    _exit(1);
  }
  printf("exit-time calls passed\n");
}

static void* sym(void* lib, const char* name) {
  void* p = dlsym(lib, name);
  if (!p) {
    fprintf(stderr, "missing symbol %s\n", name);
    exit(1);
  }
  return p;
}

int main(int argc, char** argv) {
  void* lib;
  int i;
  if (argc < 2) return 2;
  /* Before the library is loaded: its static destructors are registered later, so they
   * would run first. */
  if (atexit(at_exit) != 0) return 1;
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  set_text = (set_text_fn)sym(lib, "VQ2SETTEXT");
  get_text = (get_text_fn)sym(lib, "VQ2GETTEXT");
  dmessage = (message_fn)sym(lib, "DMESSAGE");
  dmessage_clear = (clear_fn)sym(lib, "DMESSAGECLEAR");
  ainteger = (ainteger_fn)sym(lib, "AINTEGER");
  rec = (VQ2_DMESSAGES*)sym(lib, "DMESSAGES");

  for (i = 0; i < kTextCount; ++i)
    if (set_text(kTexts[i].name, kTexts[i].value, strlen(kTexts[i].name),
                 strlen(kTexts[i].value)) != -1) {
      fprintf(stderr, "setting %s refused\n", kTexts[i].name);
      return 1;
    }
  check_library("in main");
  if (failures) return 1;

  {
    openfree_fn openfree = (openfree_fn)sym(lib, "OPENFREE");
    const int32_t length = 1;
    int32_t unit = 0;
    strcpy(log_dir, "/tmp/vq2-exit-XXXXXX");
    if (!mkdtemp(log_dir)) return 1;
    snprintf(log_name, sizeof log_name, "%s/run.log", log_dir);
    openfree(&unit, "A ", log_name, &length, 2, strlen(log_name));
    rec->msgLogUnit = unit;
    log_message("WARNING 0061 - in main");
  }
  if (atexit(before_close) != 0) return 1;
  /* The library stays loaded: the handlers call it after main. */
  return 0;
}
