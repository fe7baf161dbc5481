/* A C host linked with libvelquin2.so that opens one file unit and uses it as a host program
 * does; streams_check.sh runs it under shell pipes and redirections and checks the results.
 *
 *   vq2_streams_host [--sigpipe=default|ignore] [--echo=on|off] ACTION ARGS...
 *
 *   dlines KIND NAME COUNT  OPENFREE on NAME with the output KIND (one letter: O, A or S),
 *                           COUNT DLINEs to the unit, CLOSER
 *   log KIND NAME COUNT     the same, the unit being the message log (msgLogUnit): COUNT
 *                           DMESSAGEs "Message <i> of <COUNT> to the log", then CLOSER
 *   read NAME COUNT         OPENFREE "I " on NAME, COUNT READLINEs, each line written to
 *                           standard output as "line <i>: <text>" once READLINE returned,
 *                           then CLOSER
 *   read_forked NAME TEXT   read with one line, NAME being a named pipe, while another thread
 *                           of the host forks a child that opens NAME for writing, writes TEXT
 *                           and a line end, and ends
 *
 * SIGPIPE is set to its default disposition unless --sigpipe=ignore; the open and close notes
 * are shown unless --echo=off. "opening" and "opened" go to standard error around OPENFREE.
 * main returns 0, or 3 when the host found a failure of its own (reported on standard error):
 * any other status comes from the library. */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "velquin2.h"

enum { kHostFailure = 3, kNameLength = 400, kLineLength = 200 };

static void put_text(char* buf, size_t n, const char* s) {
  size_t k = strlen(s);
  if (k > n) k = n;
  memcpy(buf, s, k);
  memset(buf + k, ' ', n - k);
}

static size_t trimmed_length(const char* buf, size_t n) {
  while (n > 0 && buf[n - 1] == ' ') --n;
  return n;
}

/* Writes all of text to the descriptor, unbuffered, so that it lands in order with the
 * library's console output (every routine writes its console text out before it returns). */
static void write_all(int fd, const char* text, size_t n) {
  while (n > 0) {
    const ssize_t k = write(fd, text, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;
    text += k;
    n -= (size_t)k;
  }
}

static void say(int fd, const char* text) { write_all(fd, text, strlen(text)); }

static int host_failure(const char* what) {
  fprintf(stderr, "streams host: %s\n", what);
  return kHostFailure;
}

/* Set just before the first OPENFREE, for the thread of read_forked. */
static atomic_int opening;

/* OPENFREE of the kind on name, announced on standard error. */
static int32_t open_unit(const char* kind, const char* name) {
  char padded[kNameLength];
  const int32_t record_length = 4;
  int32_t unit = 0;
  put_text(padded, sizeof padded, name);
  say(2, "opening\n");
  atomic_store(&opening, 1);
  OPENFREE(&unit, kind, padded, &record_length, 2, sizeof padded);
  say(2, "opened\n");
  return unit;
}

/* The two characters of an output kind given by its letter. */
static const char* output_kind(const char* letter) {
  if (strcmp(letter, "O") == 0) return "O ";
  if (strcmp(letter, "A") == 0) return "A ";
  if (strcmp(letter, "S") == 0) return "S ";
  return NULL;
}

static int write_dlines(const char* kind, const char* name, long count) {
  int32_t unit = open_unit(kind, name);
  for (long i = 0; i < count; ++i) DLINE(&unit);
  CLOSER(&unit);
  return 0;
}

static int write_log(const char* kind, const char* name, long count) {
  int32_t unit = open_unit(kind, name);
  const int32_t n = 0;
  DMESSAGECLEAR();
  DMESSAGES.msgLogUnit = unit;
  for (long i = 1; i <= count; ++i) {
    char text[kLineLength];
    snprintf(text, sizeof text, "Message %ld of %ld to the log", i, count);
    put_text(DMESSAGES.msgLine[0], sizeof DMESSAGES.msgLine[0], text);
    DMESSAGE(&n);
  }
  CLOSER(&unit);
  DMESSAGES.msgLogUnit = 0;
  return 0;
}

/* READLINE of count lines from an open input unit, each written to standard output. */
static void read_lines(int32_t unit, long count) {
  for (long i = 1; i <= count; ++i) {
    char line[kLineLength], out[kLineLength + 32];
    READLINE(&unit, line, sizeof line);
    const int n = snprintf(out, sizeof out, "line %ld: %.*s\n", i,
                           (int)trimmed_length(line, sizeof line), line);
    write_all(1, out, (size_t)n);
  }
}

static int read_input(const char* name, long count) {
  int32_t unit = open_unit("I ", name);
  read_lines(unit, count);
  CLOSER(&unit);
  return 0;
}

/* ---- read_forked: a thread that forks the pipe's writer while the main thread opens ---- */

static struct {
  const char* fifo;
  const char* text;
  pid_t main_thread;
  int child_status;    /* the writer's wait status, -1 when it could not be had */
  const char* failure; /* what went wrong in the thread, or NULL */
} forked = {.child_status = -1};

/* True once the thread is asleep in the kernel (state S in its stat line). */
static int thread_sleeping(pid_t tid) {
  char path[64], stat_line[512];
  snprintf(path, sizeof path, "/proc/self/task/%d/stat", (int)tid);
  FILE* f = fopen(path, "r");
  if (f == NULL) return 0;
  const size_t n = fread(stat_line, 1, sizeof stat_line - 1, f);
  fclose(f);
  stat_line[n] = '\0';
  const char* end_of_name = strrchr(stat_line, ')');
  return end_of_name != NULL && end_of_name[1] == ' ' && end_of_name[2] == 'S';
}

static void pause_briefly(void) {
  const struct timespec step = {0, 10 * 1000 * 1000};
  nanosleep(&step, NULL);
}

/* Waits (5 s at most) until the main thread is in OPENFREE, waiting for the pipe's writer,
 * then forks the writer and waits for it. */
static void* fork_writer(void* unused) {
  (void)unused;
  for (int i = 0; i < 500 && !(atomic_load(&opening) && thread_sleeping(forked.main_thread)); ++i)
    pause_briefly();
  const pid_t child = fork();
  if (child < 0) {
    forked.failure = "fork failed";
    return NULL;
  }
  if (child == 0) {
    /* Only async-signal-safe calls in the child of a threaded process. */
    const int fd = open(forked.fifo, O_WRONLY);
    if (fd < 0) _exit(10);
    const size_t n = strlen(forked.text);
    if (write(fd, forked.text, n) != (ssize_t)n || write(fd, "\n", 1) != 1) _exit(11);
    _exit(close(fd) == 0 ? 0 : 12);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) {
      forked.failure = "waitpid failed";
      return NULL;
    }
  forked.child_status = status;
  return NULL;
}

static int read_forked(const char* fifo, const char* text) {
  pthread_t thread;
  forked.fifo = fifo;
  forked.text = text;
  forked.main_thread = (pid_t)syscall(SYS_gettid);
  if (pthread_create(&thread, NULL, fork_writer, NULL) != 0)
    return host_failure("pthread_create failed");
  int32_t unit = open_unit("I ", fifo);
  read_lines(unit, 1);
  CLOSER(&unit);
  pthread_join(thread, NULL);
  if (forked.failure != NULL) return host_failure(forked.failure);
  if (!WIFEXITED(forked.child_status) || WEXITSTATUS(forked.child_status) != 0)
    return host_failure("the forked writer failed");
  return 0;
}

/* ---- Options and actions ------------------------------------------------------------- */

static int usage(void) {
  return host_failure(
      "usage: vq2_streams_host [--sigpipe=default|ignore] [--echo=on|off] "
      "dlines|log KIND NAME COUNT | read NAME COUNT | read_forked NAME TEXT");
}

/* A count of 1 or more, else -1. */
static long count_of(const char* s) {
  char* end = NULL;
  const long n = strtol(s, &end, 10);
  return *s != '\0' && *end == '\0' && n >= 1 ? n : -1;
}

int main(int argc, char** argv) {
  void (*sigpipe)(int) = SIG_DFL;
  int32_t echo = -1;
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    if (strcmp(argv[i], "--sigpipe=default") == 0)
      sigpipe = SIG_DFL;
    else if (strcmp(argv[i], "--sigpipe=ignore") == 0)
      sigpipe = SIG_IGN;
    else if (strcmp(argv[i], "--echo=on") == 0)
      echo = -1;
    else if (strcmp(argv[i], "--echo=off") == 0)
      echo = 0;
    else
      return usage();
  }
  /* Set either way: a disposition inherited from the parent is not assumed. */
  if (signal(SIGPIPE, sigpipe) == SIG_ERR) return host_failure("signal failed");
  const int32_t no = 0;
  VQ2SETLOGICAL("promptOnExit", &no, 12);
  VQ2SETLOGICAL("echoScreen", &echo, 10);

  const int left = argc - i;
  char** arg = argv + i;
  if (left == 4 && (strcmp(arg[0], "dlines") == 0 || strcmp(arg[0], "log") == 0)) {
    const char* kind = output_kind(arg[1]);
    const long count = count_of(arg[3]);
    if (kind == NULL || count < 0) return usage();
    return arg[0][0] == 'd' ? write_dlines(kind, arg[2], count) : write_log(kind, arg[2], count);
  }
  if (left == 3 && strcmp(arg[0], "read") == 0) {
    const long count = count_of(arg[2]);
    if (count < 0) return usage();
    return read_input(arg[1], count);
  }
  if (left == 3 && strcmp(arg[0], "read_forked") == 0) return read_forked(arg[1], arg[2]);
  return usage();
}
