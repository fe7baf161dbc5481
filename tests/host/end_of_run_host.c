/* How a run ends, seen by a C host through the public header: the end-of-process close of
 * the units, a run ended from the host's exit handlers, output that cannot be written at the
 * end, the unload, and calls made before main.
 *
 * One source, built three ways: linked with the shared library, loaded with dlopen
 * (VQ2_HOST_DLOPEN, the library's path in VQ2_HOST_LIBRARY) and linked with the static
 * archive. Each executable is its own driver:
 *   host <scenario>           runs the scenario in the current folder; main returns its status
 *   host --check <scenario>   runs "host <scenario>" in a new temporary folder, its console
 *                             captured, and checks the console lines, the exit status and the
 *                             files; status 0 when all hold. */
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/* The routines this host calls, as members of vq2 (host_library.h). */
/* clang-format off */
#define ROUTINES(X) \
  X(VQ2SETLOGICAL) X(VQ2SETINTEGER) X(OPENFREE) X(OPENFILE) X(CLOSER) X(EXITS) X(DLINE) \
  X(READLINE) X(DMESSAGE) X(DMESSAGECLEAR)
/* clang-format on */

#include "host_library.h"

/* ---- What the scenarios write and expect ------------------------------------------------- */

/* The log with a held note, on disk: the rule and the empty line before the note. */
static const char kLogKept[] = RULE "\n";
#define LOG_KEPT_BYTES (sizeof kLogKept - 1)

static const char kLog[] = "run.log";
static const char kOut[] = "out.txt";
static const char kData[] = "data.txt";
static const char kMarker[] = "marker.txt";
static const int32_t kOwnUnit = 60; /* a unit of the host's choice, outside the slot tables */

#define CLOSING_NOTE "Closing note from the host's exit handler"
static const char kReadError[] = "NoXY: ERROR 0201 - Reading text line from file unit number   77";
static const char kGisLine[] = "Closing any unclosed GIS layers...";
static const char kNoPromptLine[] = "PROCESS EXITING WITHOUT PROMPT";

/* The report of the log's held line that cannot be written; the log is on unit 10, the
 * first dynamic slot. */
static const char kLogReport[] = "Unable to write file \"run.log\" on unit 10: File too large";

/* True when the file holds exactly these bytes; else the difference is printed. */
static int file_holds(const char* path, const char* bytes, size_t size) {
  char got[4096];
  size_t n = 0;
  FILE* f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "%s: missing\n", path);
    return 0;
  }
  n = fread(got, 1, sizeof got, f);
  fclose(f);
  if (n == size && memcmp(got, bytes, size) == 0) return 1;
  fprintf(stderr, "%s: %zu bytes%s \"%.*s\", expected %zu bytes \"%.*s\"\n", path, n,
          n == sizeof got ? " or more" : "", (int)n, got, size, (int)size, bytes);
  return 0;
}

/* ---- The child: a host that ends its run ------------------------------------------------ */

static int32_t log_unit;
static int32_t out_unit;

static void set_integer(const char* name, int32_t value) {
  vq2.VQ2SETINTEGER(name, &value, strlen(name));
}

/* OPENFILE on the unit, its notes going to the log unit. */
static void open_file(int32_t unit, const char* kind, const char* name, int32_t log) {
  const int32_t unused = 0;
  char padded[64];
  memset(padded, ' ', sizeof padded);
  memcpy(padded, name, strlen(name));
  vq2.OPENFILE(&unit, padded, &unused, kind, " ", &unused, &log, sizeof padded, strlen(kind), 1);
}

static void register_handler(void (*handler)(void)) {
  if (atexit(handler) != 0) {
    fprintf(stderr, "atexit refused\n");
    exit(2);
  }
}

static void write_file(const char* name, const char* text, int times) {
  FILE* f = fopen(name, "w");
  int i;
  if (!f) exit(2);
  for (i = 0; i < times; ++i) fputs(text, f);
  if (fclose(f) != 0) exit(2);
}

/* From now on the log cannot grow: a write beyond its present size fails (EFBIG). */
static void forbid_log_growth(void) {
  struct stat st;
  struct rlimit limit;
  signal(SIGXFSZ, SIG_IGN);
  if (stat(kLog, &st) != 0 || getrlimit(RLIMIT_FSIZE, &limit) != 0) exit(2);
  limit.rlim_cur = (rlim_t)st.st_size;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) exit(2);
}

/* The log as the setting logUnit, holding the rule on disk and, waiting in its unit, the
 * open note of an "IO" open, whose line stays open until the next text ends it. */
static void open_log_with_held_note(void) {
  set_logical("echoScreen", 0);
  set_logical("promptOnExit", 0);
  log_unit = open_free("A ", kLog);
  set_integer("logUnit", log_unit);
  vq2.DLINE(&log_unit);
  open_file(kOwnUnit, "IO", "io.txt", log_unit);
}

/* The log as the message log, and an output. */
static void open_log_and_output(void) {
  set_logical("echoScreen", 0);
  log_unit = open_free("A ", kLog);
  vq2.DMESSAGECLEAR();
  vq2.messages->msgLogUnit = log_unit;
  out_unit = open_free("O ", kOut);
}

/* data.txt of 1000 bytes, opened "S " (kept, cut at its close after the furthest byte
 * written) on the unit outside the slot tables, with the rule written over its start. */
static void overwrite_data_file(void) {
  write_file(kData, "xxxxxxxxx\n", 100);
  set_logical("echoScreen", 0);
  set_logical("promptOnExit", 0);
  open_file(kOwnUnit, "S ", kData, 0);
  vq2.DLINE(&kOwnUnit);
}

/* Exit handlers. */
static void write_closing_note(void) {
  const int32_t log_only = -1;
  vq2.DMESSAGECLEAR();
  memcpy(vq2.messages->msgLine[0], CLOSING_NOTE, strlen(CLOSING_NOTE));
  vq2.DMESSAGE(&log_only);
  vq2.DLINE(&out_unit);
}

static void end_again(void) { vq2.EXITS(); }

static void end_with_unwritable_log(void) {
  forbid_log_growth();
  vq2.EXITS();
}

static void read_unopened_unit(void) {
  const int32_t unit = 77;
  char line[80];
  vq2.READLINE(&unit, line, sizeof line);
}

static void leave_marker(void) { write_file(kMarker, "ran\n", 1); }

/* The scenarios; each returns main's status. */
static int unwritable_at_end(void) {
  load_library();
  open_log_with_held_note();
  forbid_log_growth();
  return 0;
}

static int handlers_find_units(void) {
  register_handler(write_closing_note);
  load_library();
  open_log_and_output();
  return 0;
}

static int handlers_find_units_after_call(void) {
  load_library();
  open_log_and_output();
  register_handler(write_closing_note);
  return 0;
}

static int second_exits_cuts(void) {
  load_library();
  overwrite_data_file();
  register_handler(end_again);
  vq2.EXITS();
  return 0;
}

static int run_ends_in_handler(void) {
  register_handler(leave_marker);
  register_handler(read_unopened_unit);
  load_library();
  overwrite_data_file();
  return 0;
}

static int run_ends_in_handler_after_call(void) {
  register_handler(leave_marker);
  load_library();
  overwrite_data_file();
  register_handler(read_unopened_unit);
  return 0;
}

static int second_end_held_line(void) {
  load_library();
  open_log_with_held_note();
  /* Without a log copy of EXITS's closing lines, which would end the held note. */
  set_logical("echoLog", 0);
  set_logical("skipCloseOnExit", 1);
  register_handler(end_with_unwritable_log);
  vq2.EXITS();
  return 0;
}

#ifdef VQ2_HOST_DLOPEN
static const char kHostGoesOn[] = "The host goes on after the unload";

static int dlclose_reports(void) {
  load_library();
  open_log_with_held_note();
  forbid_log_growth();
  if (dlclose(library) != 0) return 2;
  printf("%s\n", kHostGoesOn);
  return 0;
}
#else
static const char kCtor[] = "ctor.txt";

/* Runs before main, before or after the library's own initialisers as the link orders them.
 * glibc hands constructors main's arguments. */
__attribute__((constructor)) static void write_before_main(int argc, char** argv) {
  int32_t unit;
  if (argc != 2 || strcmp(argv[1], "constructor_calls") != 0) return;
  set_logical("echoScreen", 0);
  unit = open_free("O ", kCtor);
  vq2.DLINE(&unit);
  vq2.CLOSER(&unit);
}

static int constructor_calls(void) { return file_holds(kCtor, kRule, RULE_BYTES) ? 0 : 1; }

/* A destructor function of the program, run as the process ends: for a program linked with
 * the library, before the library closes its units. */
static int write_from_destructor = 0;

__attribute__((destructor)) static void write_after_main(void) {
  if (write_from_destructor) vq2.DLINE(&out_unit);
}

static int destructor_finds_units(void) {
  load_library();
  open_log_and_output();
  write_from_destructor = 1;
  return 0;
}
#endif

/* ---- The driver: runs a scenario and checks what it left --------------------------------- */

/* Room for the console of a run, its NUL included. */
enum { kConsoleRoom = 1 << 16 };

static void expect_file(const struct Outcome* o, const char* name, const char* bytes, size_t size) {
  if (!file_holds(in_folder(o, name), bytes, size)) ++failures;
}

/* The console holds the line exactly this many times. */
static void expect_line(const struct Outcome* o, const char* line, int times) {
  const size_t n = strlen(line);
  const char* p = o->console;
  int count = 0;
  while (*p) {
    const char* end = strchr(p, '\n');
    const size_t len = end ? (size_t)(end - p) : strlen(p);
    if (len == n && memcmp(p, line, n) == 0) ++count;
    p += len + (end != NULL);
  }
  if (count != times) fail("console: \"%s\" %d times, expected %d", line, count, times);
}

/* The console ends with these lines: nothing follows them. */
static void expect_last_lines(const struct Outcome* o, const char* first, const char* second) {
  char tail[512];
  const size_t n = (size_t)snprintf(tail, sizeof tail, "%s\n%s\n", first, second);
  if (o->console_size < n || memcmp(o->console + o->console_size - n, tail, n) != 0)
    fail("console: does not end with \"%s\" and \"%s\"", first, second);
}

static void check_unwritable_at_end(const struct Outcome* o) {
  expect_line(o, kLogReport, 1);
  expect_exit(o, 1);
  expect_file(o, kLog, kLogKept, LOG_KEPT_BYTES);
}

static void check_handlers_find_units(const struct Outcome* o) {
  expect_exit(o, 0);
  expect_file(o, kLog, CLOSING_NOTE "\n", strlen(CLOSING_NOTE "\n"));
  expect_file(o, kOut, kRule, RULE_BYTES);
}

static void check_second_exits_cuts(const struct Outcome* o) {
  expect_line(o, kGisLine, 1);
  expect_line(o, kNoPromptLine, 1);
  expect_exit(o, 1);
  expect_file(o, kData, kRule, RULE_BYTES);
}

/* The handler's end of the run prints its message and ends the process at once: no EXITS,
 * no later handler. */
static void check_run_ends_in_handler(const struct Outcome* o) {
  expect_last_lines(o, "", kReadError);
  expect_line(o, kGisLine, 0);
  expect_line(o, kNoPromptLine, 0);
  expect_exit(o, 1);
  expect_file(o, kData, kRule, RULE_BYTES);
  expect_no_file(o, kMarker);
}

/* A handler registered after the first call ends the run as main would: EXITS in full. */
static void check_run_ends_in_handler_after_call(const struct Outcome* o) {
  expect_line(o, kReadError, 1);
  expect_line(o, kGisLine, 1);
  expect_line(o, kNoPromptLine, 1);
  expect_exit(o, 1);
  expect_file(o, kData, kRule, RULE_BYTES);
}

static void check_second_end_held_line(const struct Outcome* o) {
  expect_line(o, kLogReport, 1);
  expect_exit(o, 1);
  expect_file(o, kLog, kLogKept, LOG_KEPT_BYTES);
}

#ifdef VQ2_HOST_DLOPEN
static void check_dlclose_reports(const struct Outcome* o) {
  expect_last_lines(o, kLogReport, kHostGoesOn);
  expect_line(o, kLogReport, 1);
  expect_exit(o, 0);
  expect_file(o, kLog, kLogKept, LOG_KEPT_BYTES);
}
#else
static void check_constructor_calls(const struct Outcome* o) {
  expect_exit(o, 0);
  expect_file(o, kCtor, kRule, RULE_BYTES);
}

static void check_destructor_finds_units(const struct Outcome* o) {
  expect_exit(o, 0);
  expect_file(o, kOut, kRule, RULE_BYTES);
}
#endif

static const struct Scenario {
  const char* name;
  int (*run)(void);                             /* in the child */
  void (*check)(const struct Outcome* outcome); /* in the driver */
} kScenarios[] = {
    {"unwritable_at_end", unwritable_at_end, check_unwritable_at_end},
    {"handlers_find_units", handlers_find_units, check_handlers_find_units},
    {"handlers_find_units_after_call", handlers_find_units_after_call, check_handlers_find_units},
    {"second_exits_cuts", second_exits_cuts, check_second_exits_cuts},
    {"run_ends_in_handler", run_ends_in_handler, check_run_ends_in_handler},
    {"run_ends_in_handler_after_call", run_ends_in_handler_after_call,
     check_run_ends_in_handler_after_call},
    {"second_end_held_line", second_end_held_line, check_second_end_held_line},
#ifdef VQ2_HOST_DLOPEN
    {"dlclose_reports", dlclose_reports, check_dlclose_reports},
#else
    {"constructor_calls", constructor_calls, check_constructor_calls},
    {"destructor_finds_units", destructor_finds_units, check_destructor_finds_units},
#endif
};

/* Runs this program on the scenario in the outcome's folder, its console read through a
 * pipe, its input empty (a question ends the run instead of waiting). */
static int run_child(const char* scenario, struct Outcome* o) {
  const size_t room = kConsoleRoom - 1;
  ssize_t n;
  int fds[2];
  pid_t pid;
  if (pipe(fds) != 0) return 0;
  fflush(NULL);
  pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) exec_in_folder(o, fds, "end_of_run_host", scenario, NULL);
  close(fds[1]);
  o->console_size = 0;
  do {
    n = read(fds[0], o->console + o->console_size, room - o->console_size);
    if (n > 0) o->console_size += (size_t)n;
  } while (n > 0 && o->console_size < room);
  close(fds[0]);
  o->console[o->console_size] = '\0';
  return waitpid(pid, &o->wait_status, 0) == pid && n == 0;
}

static int check_scenario(const struct Scenario* s) {
  static char console[kConsoleRoom];
  static struct Outcome o;
  o.console = console;
  if (!make_folder(&o, "vq2-end")) return 1;
  if (run_child(s->name, &o))
    s->check(&o);
  else
    fail("%s: could not be run, or its console is too long", s->name);
  if (failures)
    fprintf(stderr, "%s: %d failure(s); its console:\n%s", s->name, failures, o.console);
  remove_folder(o.folder);
  return failures ? 1 : 0;
}

int main(int argc, char** argv) {
  const int checking = argc == 3 && strcmp(argv[1], "--check") == 0;
  const char* name = argv[argc - 1];
  size_t i;
  if (argc != 2 && !checking) {
    fprintf(stderr, "usage: %s [--check] <scenario>\n", argv[0]);
    return 2;
  }
  for (i = 0; i < sizeof kScenarios / sizeof kScenarios[0]; ++i) {
    if (strcmp(kScenarios[i].name, name) != 0) continue;
    return checking ? check_scenario(&kScenarios[i]) : kScenarios[i].run();
  }
  fprintf(stderr, "unknown scenario %s\n", name);
  return 2;
}
