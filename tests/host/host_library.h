/* What the C hosts built three ways (end_of_run_host.c, threads_host.c) share: the library's
 * routines, reached the same way whether the host is linked with the library (shared or
 * static) or loads it with dlopen (VQ2_HOST_DLOPEN, the library's path in VQ2_HOST_LIBRARY);
 * the calls their scenarios make; and the helpers of the driver, which runs a scenario as a
 * child in a new temporary folder and checks the exit status and the files it left.
 *
 * The host defines ROUTINES(X), X applied to each routine it calls, before it includes this
 * header. */
#ifndef VQ2_HOST_LIBRARY_H
#define VQ2_HOST_LIBRARY_H

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef VQ2_HOST_DLOPEN
#include <dlfcn.h>
#endif

#include "velquin2.h"

/* ---- The library's routines ------------------------------------------------------------ */

/* The routines the host calls, each as a member of struct Routines of its own type. */
struct Routines {
#define DECLARE(name) __typeof__(&name) name;
  ROUTINES(DECLARE)
  VQ2_DMESSAGES* messages;
};

#ifdef VQ2_HOST_DLOPEN
static struct Routines vq2; /* filled by load_library */
static void* library;

static void* find(const char* name) {
  void* p = dlsym(library, name);
  if (!p) {
    fprintf(stderr, "missing symbol %s\n", name);
    exit(2);
  }
  return p;
}

static void load_library(void) {
  library = dlopen(VQ2_HOST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    exit(2);
  }
#define FIND(name) vq2.name = (__typeof__(vq2.name))find(#name);
  ROUTINES(FIND)
  vq2.messages = find("DMESSAGES");
}
#else
#define LINKED(name) name,
/* clang-format off */
static struct Routines vq2 = {ROUTINES(LINKED) &DMESSAGES};
/* clang-format on */

/* Linked: the library is there before main. */
static void load_library(void) {}
#endif

/* ---- What the scenarios write ------------------------------------------------------------ */

#define RULE10 "__________"
/* DLINE's output, on the console and on a unit: an empty line and a rule of 80 underscores. */
#define RULE "\n" RULE10 RULE10 RULE10 RULE10 RULE10 RULE10 RULE10 RULE10 "\n"
static const char kRule[] = RULE;
#define RULE_BYTES (sizeof kRule - 1)

/* ---- The child: calls of the scenarios -------------------------------------------------- */

static void set_logical(const char* name, int value) {
  const int32_t v = value ? -1 : 0;
  vq2.VQ2SETLOGICAL(name, &v, strlen(name));
}

static int32_t open_free(const char* kind, const char* name) {
  const int32_t record_length = 1;
  int32_t unit = 0;
  vq2.OPENFREE(&unit, kind, name, &record_length, strlen(kind), strlen(name));
  return unit;
}

/* ---- The driver: runs a scenario and checks what it left --------------------------------- */

struct Outcome {
  char folder[PATH_MAX];
  int run; /* the run's number, for a scenario run more than once */
  int wait_status;
  char* console; /* NUL-terminated */
  size_t console_size;
};

static int failures = 0;

static void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  ++failures;
}

/* The path of the named file in the scenario's folder; names are short. */
static const char* in_folder(const struct Outcome* o, const char* name) {
  static char path[PATH_MAX];
  if (snprintf(path, sizeof path, "%s/%s", o->folder, name) >= (int)sizeof path) abort();
  return path;
}

static void expect_no_file(const struct Outcome* o, const char* name) {
  if (access(in_folder(o, name), F_OK) == 0) fail("%s: exists", name);
}

static void expect_exit(const struct Outcome* o, int status) {
  const int w = o->wait_status;
  if (WIFEXITED(w) && WEXITSTATUS(w) == status) return;
  if (WIFSIGNALED(w))
    fail("status: killed by signal %d (%s), expected exit status %d", WTERMSIG(w),
         strsignal(WTERMSIG(w)), status);
  else
    fail("status: exit status %d, expected %d", WEXITSTATUS(w), status);
}

/* A new folder for the outcome in TMPDIR (else /tmp), its name starting with the prefix. */
static int make_folder(struct Outcome* o, const char* prefix) {
  const char* tmp = getenv("TMPDIR");
  snprintf(o->folder, sizeof o->folder, "%s/%s-XXXXXX", tmp && *tmp ? tmp : "/tmp", prefix);
  if (mkdtemp(o->folder)) return 1;
  perror("mkdtemp");
  return 0;
}

/* In the forked child: its input empty (a question ends the run instead of waiting), its
 * console the write end of the pipe, the outcome's folder its current folder; then this
 * program again as "<name> <scenario> [<run>]". Does not return. */
static void exec_in_folder(const struct Outcome* o, const int fds[2], const char* name,
                           const char* scenario, const char* run) {
  const int input = open("/dev/null", O_RDONLY);
  if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(fds[1], STDOUT_FILENO) < 0 ||
      chdir(o->folder) != 0)
    _exit(127);
  close(input);
  close(fds[0]);
  close(fds[1]);
  execl("/proc/self/exe", name, scenario, run, (char*)NULL);
  _exit(127);
}

/* Removes the folder and the files in it. */
static void remove_folder(const char* folder) {
  char path[PATH_MAX];
  struct dirent* entry;
  DIR* d = opendir(folder);
  if (!d) return;
  while ((entry = readdir(d)) != NULL) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
    unlink(path);
  }
  closedir(d);
  rmdir(folder);
}

#endif
