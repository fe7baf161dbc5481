/* Threads, forks and the exit status, seen by a C host through the public header: fork
 * handlers of the host that call the library, a fork from a signal handler, the end of the
 * process while another thread is inside the library or waits in an open, output lost
 * during the run, and a shared object whose constructor makes the library's first call.
 *
 * One source, built three ways like end_of_run_host.c: linked with the shared library, loaded
 * with dlopen (VQ2_HOST_DLOPEN, the library's path in VQ2_HOST_LIBRARY) and linked with the
 * static archive; built with VQ2_HOST_LOGGER, it has the scenarios of a host linked with the
 * shared object of static_logger.c. Each executable is its own driver:
 *   host <scenario> <run>     runs the scenario in the current folder; main returns its status
 *   host --check <scenario>   runs "host <scenario> <run>" for each run of the scenario in a
 *                             new temporary folder, its console captured and a deadline set,
 *                             and checks the console, the exit status and the files; status 0
 *                             when all hold. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The routines this host calls, as members of vq2 (host_library.h). */
/* clang-format off */
#define ROUTINES(X) \
  X(VQ2SETLOGICAL) X(OPENFREE) X(CLOSER) X(DLINE) X(DMESSAGE) X(DMESSAGECLEAR)
/* clang-format on */

#include "host_library.h"

/* ---- What the scenarios write and expect ------------------------------------------------- */

/* The reports of output that cannot be written to /dev/full, opened on unit 10. */
static const char kFullReport[] =
    "Unable to write file \"/dev/full\" on unit 10: No space left on device\n";
static const char kLogGivenUp[] =
    "Unable to write to the log file \"/dev/full\": No space left on device.  Later messages "
    "are shown on the console only.\n";
static const char kWarning[] = "WARNING 0001 - x";
static const char kNote[] = "note x"; /* an unclassified message: no wiki link in the log */

/* The files of the scenarios, in the scenario's folder. */
static const char kLog[] = "run-log";
static const char kOut[] = "out";
static const char kParent[] = "parent";
static const char kPrepare[] = "prepare";
static const char kLoop[] = "loop";
static const char kPipe[] = "pipe";
static const char kOpened[] = "opened";

/* The numbered lines that scenarios write as messages: "line <n>". */
static void line_text(char* text, size_t size, long n) { snprintf(text, size, "line %ld", n); }

/* ---- The child: a host that runs a scenario --------------------------------------------- */

/* Issues the text as a message: n -1 writes it to the log only, 0 to the console too. */
static void message(const char* text, int32_t n) {
  char* line = vq2.messages->msgLine[0];
  memset(line, ' ', sizeof vq2.messages->msgLine[0]);
  memcpy(line, text, strlen(text));
  vq2.DMESSAGE(&n);
}

/* The library quiet on the console but for DLINE and messages, messages cleared once. */
static void start_quietly(void) {
  load_library();
  set_logical("echoScreen", 0);
  vq2.DMESSAGECLEAR();
}

/* Starts a detached thread: nothing waits for it. */
static void start_thread(void* (*body)(void*), void* argument) {
  pthread_t thread;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0 ||
      pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) != 0 ||
      pthread_create(&thread, &attributes, body, argument) != 0) {
    fprintf(stderr, "no thread\n");
    exit(2);
  }
  pthread_attr_destroy(&attributes);
}

/* Waits until the counter reaches the target. */
static void wait_for_count(atomic_long* counter, long target) {
  while (atomic_load(counter) < target) usleep(100);
}

/* Fork handlers registered before the library's first call: the prepare handler opens,
 *    writes and closes a unit in the parent; the child handler opens a log in the child. The
 *    first child ends with _exit, the second with exit. */
static int32_t parent_unit;
static int32_t child_unit;
static int fork_number;

static void prepare_fork(void) {
  int32_t unit = open_free("A ", kPrepare);
  vq2.DLINE(&unit);
  vq2.CLOSER(&unit);
}

static void child_after_fork(void) {
  char name[32];
  snprintf(name, sizeof name, "child-%d", fork_number);
  child_unit = open_free("A ", name);
}

static int fork_handlers_call(int run) {
  (void)run;
  if (pthread_atfork(prepare_fork, NULL, child_after_fork) != 0) return 2;
  start_quietly();
  parent_unit = open_free("O ", kParent);
  vq2.DLINE(&parent_unit);
  for (fork_number = 1; fork_number <= 2; ++fork_number) {
    int status;
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      vq2.DLINE(&child_unit);
      /* The parent's unit counts as not open in the child: the console alone gets the rule. */
      vq2.DLINE(&parent_unit);
      if (fork_number == 1) _exit(0);
      exit(0);
    }
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "child %d ended with wait status %#x\n", fork_number, status);
      return 10 + fork_number;
    }
    vq2.DLINE(&parent_unit);
  }
  vq2.CLOSER(&parent_unit);
  return 0;
}

/* A fork from a signal handler while the main thread loops over opens, writes and closes;
 *    each child _exits at once. main ends with 4 when a child did not end with status 0, 5
 *    when too few forks came. */
enum { kLoopTurns = 300, kLoopForks = 20, kLoopSeconds = 20 };
static volatile sig_atomic_t forks_done = 0;
static volatile sig_atomic_t children_failed = 0;

static void fork_in_handler(int signal_number) {
  const int saved = errno;
  int status;
  pid_t pid;
  (void)signal_number;
  pid = fork();
  if (pid == 0) _exit(0);
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    children_failed = 1;
  else
    ++forks_done;
  errno = saved;
}

static int fork_in_signal(int run) {
  struct sigaction action;
  struct itimerval timer = {{0, 2000}, {0, 2000}};
  const time_t started = time(NULL);
  long turns;
  (void)run;
  start_quietly();
  memset(&action, 0, sizeof action);
  action.sa_handler = fork_in_handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGALRM, &action, NULL) != 0 || setitimer(ITIMER_REAL, &timer, NULL) != 0) return 2;
  for (turns = 0; turns < kLoopTurns || forks_done < kLoopForks; ++turns) {
    int32_t unit;
    if (time(NULL) - started > kLoopSeconds) break;
    unit = open_free("A ", kLoop);
    vq2.DLINE(&unit);
    vq2.CLOSER(&unit);
  }
  memset(&timer, 0, sizeof timer);
  setitimer(ITIMER_REAL, &timer, NULL);
  if (children_failed) return 4;
  if (forks_done < kLoopForks) return 5;
  return 0;
}

/* main returns while a detached thread loops: its own file opened, a rule written to it,
 *    the file closed, then a numbered line on the log that main opened and wrote first. The
 *    run's number says how many turns main waits for. */
static atomic_long turns_done;
static int32_t log_unit;

static void* write_own_files(void* unused) {
  long n;
  (void)unused;
  for (n = 1;; ++n) {
    char name[32];
    char text[32];
    int32_t unit;
    snprintf(name, sizeof name, "%s-%ld", kOut, n);
    unit = open_free("O ", name);
    vq2.DLINE(&unit);
    vq2.CLOSER(&unit);
    line_text(text, sizeof text, n);
    message(text, -1);
    atomic_store(&turns_done, n);
  }
  return NULL;
}

static int return_while_thread_writes(int run) {
  char text[32];
  start_quietly();
  log_unit = open_free("A ", kLog);
  vq2.messages->msgLogUnit = log_unit;
  line_text(text, sizeof text, 0);
  message(text, -1);
  start_thread(write_own_files, NULL);
  wait_for_count(&turns_done, run);
  return 0;
}

/* Another thread calls exit(0) while main loops inside the library: a numbered line on an
 *    "O " unit, then a rule on it. The run's number says how many turns that thread waits for. */
static void* exit_after_turns(void* target) {
  wait_for_count(&turns_done, (long)(intptr_t)target);
  exit(0);
}

static int exit_from_thread(int run) {
  long n;
  start_quietly();
  log_unit = open_free("O ", kOut);
  vq2.messages->msgLogUnit = log_unit;
  start_thread(exit_after_turns, (void*)(intptr_t)run);
  for (n = 1; n < LONG_MAX; ++n) {
    char text[32];
    line_text(text, sizeof text, n);
    message(text, -1);
    vq2.DLINE(&log_unit);
    atomic_store(&turns_done, n);
  }
  return 2;
}

/* Output lost during the run, or left unwritable at the end, and the status. */

/* An "O " unit on /dev/full with a rule waiting in it, closed: CLOSER reports the loss. */
static void lose_at_close(void) {
  int32_t unit;
  start_quietly();
  unit = open_free("O ", "/dev/full");
  vq2.DLINE(&unit);
  vq2.CLOSER(&unit);
}

static int lost_at_close_return(int run) {
  (void)run;
  lose_at_close();
  return 0;
}

static int lost_at_close_exit3(int run) {
  (void)run;
  lose_at_close();
  exit(3);
}

/* A log on /dev/full that DMESSAGE gives up. */
static int log_given_up_return(int run) {
  (void)run;
  start_quietly();
  vq2.messages->msgLogUnit = open_free("A ", "/dev/full");
  message(kWarning, 0);
  return 0;
}

/* An output written and closed, a log left open for the end to close. */
static int nothing_lost(int run) {
  int32_t unit;
  (void)run;
  start_quietly();
  vq2.messages->msgLogUnit = open_free("A ", kLog);
  message(kNote, 0);
  unit = open_free("O ", kOut);
  vq2.DLINE(&unit);
  vq2.CLOSER(&unit);
  return 0;
}

/* A rule waiting in an "A " unit on /dev/full, left for the end, which cannot write it. */
static int unwritable_at_end_exit3(int run) {
  int32_t unit;
  (void)run;
  start_quietly();
  unit = open_free("A ", "/dev/full");
  vq2.DLINE(&unit);
  exit(3);
}

#ifdef VQ2_HOST_DLOPEN
static const char kHostGoesOn[] = "The host goes on after the unload\n";

/* After a dlclose nothing of the library is left to change the status. */
static int lost_then_dlclose(int run) {
  (void)run;
  lose_at_close();
  if (dlclose(library) != 0) return 2;
  fputs(kHostGoesOn, stdout);
  return 0;
}
#endif

/* main returns while a detached thread waits in an open of a named pipe that no other
 *    process opens; main has a rule in an "O " unit. An open that returns leaves a marker. */
static atomic_long waiter_thread;

static void* open_pipe(void* kind) {
  int fd;
  atomic_store(&waiter_thread, (long)syscall(SYS_gettid));
  open_free((const char*)kind, kPipe);
  fd = open(kOpened, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd >= 0) close(fd);
  return NULL;
}

/* True once the thread waits in the open system call. */
static int waits_in_open(long thread) {
  char path[64];
  long number = -1;
  FILE* f;
  snprintf(path, sizeof path, "/proc/self/task/%ld/syscall", thread);
  f = fopen(path, "r");
  if (!f) return 0;
  if (fscanf(f, "%ld", &number) != 1) number = -1;
  fclose(f);
  return number == SYS_openat || number == SYS_open;
}

static int return_while_open_waits(const char* kind) {
  int tries;
  int32_t unit;
  start_quietly();
  unit = open_free("O ", kOut);
  vq2.DLINE(&unit);
  if (mkfifo(kPipe, 0666) != 0) return 2;
  start_thread(open_pipe, (void*)kind);
  /* Up to 2 s for the thread to wait in the open; main returns either way. */
  for (tries = 0; tries < 2000; ++tries) {
    const long thread = atomic_load(&waiter_thread);
    if (thread != 0 && waits_in_open(thread)) break;
    usleep(1000);
  }
  return 0;
}

static int return_while_input_open_waits(int run) {
  (void)run;
  return return_while_open_waits("I ");
}

static int return_while_output_open_waits(int run) {
  (void)run;
  return return_while_open_waits("O ");
}

#ifdef VQ2_HOST_LOGGER
/* The shared object of static_logger.c made the library's first call from its constructor:
 *    its unit, an "A " unit on /dev/full, echoScreen off. */
extern int32_t static_logger_unit;

static int logger_lost(int run) {
  (void)run;
  vq2.DLINE(&static_logger_unit);
  return 0;
}

static int logger_lost_exit3(int run) {
  (void)run;
  vq2.DLINE(&static_logger_unit);
  exit(3);
}

static int logger_unused(int run) {
  (void)run;
  return static_logger_unit == 10 ? 0 : 2;
}
#endif

/* ---- The driver: runs a scenario and checks what it left --------------------------------- */

/* A growing byte string. */
struct Bytes {
  char* data;
  size_t size;
  size_t room;
};

static void append(struct Bytes* b, const char* data, size_t size) {
  if (b->size + size + 1 > b->room) {
    b->room = (b->size + size + 1) * 2;
    b->data = realloc(b->data, b->room);
    if (!b->data) abort();
  }
  memcpy(b->data + b->size, data, size);
  b->size += size;
  b->data[b->size] = '\0';
}

static void append_text(struct Bytes* b, const char* text) { append(b, text, strlen(text)); }

static void append_rules(struct Bytes* b, long times) {
  long i;
  append(b, "", 0);
  for (i = 0; i < times; ++i) append(b, kRule, RULE_BYTES);
}

static void append_line(struct Bytes* b, long n) {
  char text[32];
  line_text(text, sizeof text, n);
  append_text(b, text);
  append_text(b, "\n");
}

/* The file's bytes, NUL-terminated (NULL when it is missing). */
static char* read_file(const char* path, size_t* size) {
  struct Bytes b = {NULL, 0, 0};
  char chunk[65536];
  size_t n;
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  append(&b, "", 0);
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) append(&b, chunk, n);
  fclose(f);
  *size = b.size;
  return b.data;
}

/* Prints at most the start of a long text. */
static void print_bytes(const char* what, const char* bytes, size_t size) {
  const size_t shown = size < 400 ? size : 400;
  fprintf(stderr, "  %s, %zu bytes: \"%.*s\"%s\n", what, size, (int)shown, bytes,
          shown < size ? "..." : "");
}

static void expect_bytes(const char* what, const char* got, size_t got_size, const char* want,
                         size_t want_size) {
  if (got_size == want_size && memcmp(got, want, want_size) == 0) return;
  fail("%s differs:", what);
  print_bytes("got", got, got_size);
  print_bytes("expected", want, want_size);
}

static void expect_file(const struct Outcome* o, const char* name, const char* bytes, size_t size) {
  size_t got_size = 0;
  char* got = read_file(in_folder(o, name), &got_size);
  if (!got)
    fail("%s: missing", name);
  else
    expect_bytes(name, got, got_size, bytes, size);
  free(got);
}

static void expect_file_rules(const struct Outcome* o, const char* name, long times) {
  struct Bytes want = {NULL, 0, 0};
  append_rules(&want, times);
  expect_file(o, name, want.data, want.size);
  free(want.data);
}

static void expect_console(const struct Outcome* o, const char* bytes, size_t size) {
  expect_bytes("console", o->console, o->console_size, bytes, size);
}

static void expect_console_rules(const struct Outcome* o, long times) {
  struct Bytes want = {NULL, 0, 0};
  append_rules(&want, times);
  expect_console(o, want.data, want.size);
  free(want.data);
}

/* A rule, then the text. */
static void expect_console_rule_and(const struct Outcome* o, const char* text) {
  struct Bytes want = {NULL, 0, 0};
  append_rules(&want, 1);
  append_text(&want, text);
  expect_console(o, want.data, want.size);
  free(want.data);
}

static void check_fork_handlers_call(const struct Outcome* o) {
  expect_exit(o, 0);
  /* The parent's three, the prepare handler's two, two in each child. */
  expect_console_rules(o, 9);
  expect_file_rules(o, kParent, 3);
  expect_file_rules(o, kPrepare, 2);
  expect_file_rules(o, "child-1", 1);
  expect_file_rules(o, "child-2", 1);
}

static void check_fork_in_signal(const struct Outcome* o) {
  const long turns = (long)(o->console_size / RULE_BYTES);
  expect_exit(o, 0);
  if (turns < kLoopTurns) fail("console: %ld rules, expected %d or more", turns, kLoopTurns);
  expect_console_rules(o, turns);
  expect_file_rules(o, kLoop, turns);
}

/* The log holds "line 0" to "line <last>", each once, in order, where last is at least the
 * turns main waited for; out-1 to out-<last> hold a rule, out-<last + 1> at most one, and no
 * later file exists; the console holds a rule for each rule written. */
static void check_return_while_thread_writes(const struct Outcome* o) {
  struct Bytes want = {NULL, 0, 0};
  size_t size = 0;
  char* log = read_file(in_folder(o, kLog), &size);
  long last = -1;
  long rules;
  char name[32];
  expect_exit(o, 0);
  if (!log) {
    fail("%s: missing", kLog);
    return;
  }
  for (const char* p = log; (p = memchr(p, '\n', size - (size_t)(p - log))) != NULL; ++p) ++last;
  for (long n = 0; n <= last; ++n) append_line(&want, n);
  expect_bytes(kLog, log, size, want.data, want.size);
  if (last < o->run) fail("%s: %ld numbered lines, expected %d or more", kLog, last, o->run);
  for (long n = 1; n <= last; ++n) {
    snprintf(name, sizeof name, "%s-%ld", kOut, n);
    expect_file_rules(o, name, 1);
  }
  rules = last;
  snprintf(name, sizeof name, "%s-%ld", kOut, last + 1);
  free(log);
  log = read_file(in_folder(o, name), &size);
  if (log && size == RULE_BYTES) ++rules;
  if (log && size != 0) expect_file_rules(o, name, 1);
  snprintf(name, sizeof name, "%s-%ld", kOut, last + 2);
  expect_no_file(o, name);
  expect_console_rules(o, rules);
  free(log);
  free(want.data);
}

/* The file holds "line <n>" and a rule for n from 1 to last, last at least the turns the
 * exiting thread waited for, then at most "line <last + 1>"; the console a rule for each. */
static void check_exit_from_thread(const struct Outcome* o) {
  struct Bytes want = {NULL, 0, 0};
  size_t size = 0;
  char* out = read_file(in_folder(o, kOut), &size);
  long last = 0;
  expect_exit(o, 0);
  if (!out) {
    fail("%s: missing", kOut);
    return;
  }
  for (;;) {
    const size_t before = want.size;
    append_line(&want, last + 1);
    append_rules(&want, 1);
    if (want.size > size || memcmp(out + before, want.data + before, want.size - before) != 0) {
      want.size = before;
      break;
    }
    ++last;
  }
  if (size > want.size) append_line(&want, last + 1);
  expect_bytes(kOut, out, size, want.data, want.size);
  if (last < o->run) fail("%s: %ld numbered lines, expected %d or more", kOut, last, o->run);
  expect_console_rules(o, last);
  free(out);
  free(want.data);
}

static void check_lost_at_close_return(const struct Outcome* o) {
  expect_exit(o, 1);
  expect_console_rule_and(o, kFullReport);
}

static void check_lost_at_close_exit3(const struct Outcome* o) {
  expect_exit(o, 3);
  expect_console_rule_and(o, kFullReport);
}

static void check_log_given_up_return(const struct Outcome* o) {
  struct Bytes want = {NULL, 0, 0};
  append_text(&want, kWarning);
  append_text(&want, "\n");
  append_text(&want, kLogGivenUp);
  expect_exit(o, 1);
  expect_console(o, want.data, want.size);
  free(want.data);
}

static void check_nothing_lost(const struct Outcome* o) {
  struct Bytes want = {NULL, 0, 0};
  append_text(&want, kNote);
  append_text(&want, "\n");
  expect_exit(o, 0);
  expect_file(o, kLog, want.data, want.size);
  append_rules(&want, 1);
  expect_console(o, want.data, want.size);
  expect_file_rules(o, kOut, 1);
  free(want.data);
}

static void check_unwritable_at_end_exit3(const struct Outcome* o) {
  expect_exit(o, 3);
  expect_console_rule_and(o, kFullReport);
}

#ifdef VQ2_HOST_DLOPEN
static void check_lost_then_dlclose(const struct Outcome* o) {
  struct Bytes want = {NULL, 0, 0};
  append_text(&want, kFullReport);
  append_text(&want, kHostGoesOn);
  expect_exit(o, 0);
  expect_console_rule_and(o, want.data);
  free(want.data);
}
#endif

/* The process ended with main's status, the open never returned, main's rule is written. */
static void check_return_while_open_waits(const struct Outcome* o) {
  expect_exit(o, 0);
  expect_console_rules(o, 1);
  expect_file_rules(o, kOut, 1);
  expect_no_file(o, kOpened);
}

#ifdef VQ2_HOST_LOGGER
static void check_logger_lost(const struct Outcome* o) {
  expect_exit(o, 1);
  expect_console_rule_and(o, kFullReport);
}

static void check_logger_lost_exit3(const struct Outcome* o) {
  expect_exit(o, 3);
  expect_console_rule_and(o, kFullReport);
}

static void check_logger_unused(const struct Outcome* o) {
  expect_exit(o, 0);
  expect_console(o, "", 0);
}
#endif

static const struct Scenario {
  const char* name;
  int (*run)(int run);                          /* in the child */
  void (*check)(const struct Outcome* outcome); /* in the driver */
  int runs;                                     /* numbered 0 to runs - 1 */
  int deadline;                                 /* seconds for each run */
} kScenarios[] = {
    {"fork_handlers_call", fork_handlers_call, check_fork_handlers_call, 1, 20},
    {"fork_in_signal", fork_in_signal, check_fork_in_signal, 1, 40},
    {"return_while_thread_writes", return_while_thread_writes, check_return_while_thread_writes, 20,
     10},
    {"exit_from_thread", exit_from_thread, check_exit_from_thread, 20, 10},
    {"lost_at_close_return", lost_at_close_return, check_lost_at_close_return, 1, 20},
    {"lost_at_close_exit3", lost_at_close_exit3, check_lost_at_close_exit3, 1, 20},
    {"log_given_up_return", log_given_up_return, check_log_given_up_return, 1, 20},
    {"nothing_lost", nothing_lost, check_nothing_lost, 1, 20},
    {"unwritable_at_end_exit3", unwritable_at_end_exit3, check_unwritable_at_end_exit3, 1, 20},
#ifdef VQ2_HOST_DLOPEN
    {"lost_then_dlclose", lost_then_dlclose, check_lost_then_dlclose, 1, 20},
#endif
    {"return_while_input_open_waits", return_while_input_open_waits, check_return_while_open_waits,
     1, 10},
    {"return_while_output_open_waits", return_while_output_open_waits,
     check_return_while_open_waits, 1, 10},
#ifdef VQ2_HOST_LOGGER
    {"logger_lost", logger_lost, check_logger_lost, 1, 20},
    {"logger_lost_exit3", logger_lost_exit3, check_logger_lost_exit3, 1, 20},
    {"logger_unused", logger_unused, check_logger_unused, 1, 20},
#endif
};

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Runs this program on the scenario in the outcome's folder, in a process group of its own,
 * its console read through a pipe, its input empty. Past the deadline the group is killed and
 * the run fails. */
static void run_child(const struct Scenario* s, struct Outcome* o) {
  struct Bytes console = {NULL, 0, 0};
  const double deadline = now() + s->deadline;
  char run[16];
  int fds[2];
  int open_pipe = 1;
  int ended = 0;
  pid_t pid;
  snprintf(run, sizeof run, "%d", o->run);
  append(&console, "", 0);
  o->wait_status = 0;
  if (pipe(fds) != 0) abort();
  fflush(NULL);
  pid = fork();
  if (pid < 0) abort();
  if (pid == 0) {
    setpgid(0, 0);
    exec_in_folder(o, fds, "threads_host", s->name, run);
  }
  setpgid(pid, pid);
  close(fds[1]);
  while (!ended) {
    const double left = deadline - now();
    if (left <= 0) break;
    if (open_pipe) {
      struct pollfd p = {fds[0], POLLIN, 0};
      if (poll(&p, 1, (int)(left * 1000) + 1) > 0) {
        char chunk[65536];
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n > 0)
          append(&console, chunk, (size_t)n);
        else if (n == 0 || errno != EINTR)
          open_pipe = 0;
      }
    } else if (waitpid(pid, &o->wait_status, WNOHANG) == pid) {
      ended = 1;
    } else {
      usleep(1000);
    }
  }
  if (!ended) {
    kill(-pid, SIGKILL);
    waitpid(pid, &o->wait_status, 0);
    fail("run %d did not end within %d s", o->run, s->deadline);
  }
  close(fds[0]);
  o->console = console.data;
  o->console_size = console.size;
}

static int check_scenario(const struct Scenario* s) {
  static struct Outcome o;
  for (o.run = 0; o.run < s->runs && failures == 0; ++o.run) {
    if (!make_folder(&o, "vq2-threads")) return 1;
    run_child(s, &o);
    if (failures == 0) s->check(&o);
    if (failures) {
      const size_t shown = o.console_size < 2000 ? o.console_size : 2000;
      fprintf(stderr, "%s, run %d: %d failure(s); its console (%zu bytes):\n%.*s%s\n", s->name,
              o.run, failures, o.console_size, (int)shown, o.console,
              shown < o.console_size ? "..." : "");
    }
    free(o.console);
    remove_folder(o.folder);
  }
  return failures ? 1 : 0;
}

int main(int argc, char** argv) {
  const int checking = argc == 3 && strcmp(argv[1], "--check") == 0;
  const char* name = checking ? argv[2] : argv[1];
  size_t i;
  if (argc != 3) {
    fprintf(stderr, "usage: %s --check <scenario> | <scenario> <run>\n", argv[0]);
    return 2;
  }
  for (i = 0; i < sizeof kScenarios / sizeof kScenarios[0]; ++i) {
    if (strcmp(kScenarios[i].name, name) != 0) continue;
    return checking ? check_scenario(&kScenarios[i]) : kScenarios[i].run(atoi(argv[2]));
  }
  fprintf(stderr, "unknown scenario %s\n", name);
  return 2;
}
