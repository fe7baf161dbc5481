/* A small host of libvelquin2.so: the typical request of a control-file reader.
 *
 *   vq2_example_host [control file]
 *
 * It opens the control file and its log (beside it, named after it: model.txt logs to
 * model.log) through the library's file units, reads the file line by line with READLINE
 * (tabs removed, comments cut, variables substituted), splits each command at "==" with
 * COMMANDLINE, converts a value with EXTRACTREAL and reports through the message record: a
 * line without "==" that is no bare keyword is reported by the library as WARNING 0060, on
 * the console and in the log. */
#include <stdio.h>
#include <string.h>

#include "velquin2.h"

#ifndef VQ2_EXAMPLE_CONTROL_FILE
#define VQ2_EXAMPLE_CONTROL_FILE "control.txt"
#endif

enum { kLine = 256 };

/* Copies a C string into a blank-padded buffer of n characters. */
static void put_text(char* buf, size_t n, const char* s) {
  size_t k = strlen(s);
  if (k > n) k = n;
  memcpy(buf, s, k);
  memset(buf + k, ' ', n - k);
}

/* Length of a blank-padded text without its trailing blanks. */
static int trimmed_length(const char* buf, size_t n) {
  while (n > 0 && buf[n - 1] == ' ') --n;
  return (int)n;
}

/* READLINE ends the run at the end of the file, so the host counts the lines first. */
static long count_lines(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return -1;
  long lines = 0;
  int c, last = '\n';
  while ((c = fgetc(f)) != EOF) {
    if (c == '\n') ++lines;
    last = c;
  }
  if (last != '\n') ++lines; /* a last line without a line end */
  fclose(f);
  return lines;
}

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : VQ2_EXAMPLE_CONTROL_FILE;
  const long lines = count_lines(path);
  if (lines < 0) {
    fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }

  /* A fatal message ends the run without waiting for Enter. */
  const int32_t no = 0;
  VQ2SETLOGICAL("promptOnExit", &no, 12);
  DMESSAGECLEAR(); /* the text members of the record start out as NUL characters */

  /* The log: the control file's name without its extension, then ".log". A control file
   * named so itself would be overwritten by its log. */
  char name[1000], log_name[1000];
  put_text(name, sizeof name, path);
  FILENAMEPATH(log_name, sizeof log_name, name, sizeof name);
  const size_t stem = (size_t)trimmed_length(log_name, sizeof log_name);
  const size_t length = strlen(path);
  if (length >= sizeof name || stem + 4 > sizeof log_name ||
      (length >= 4 && strcmp(path + length - 4, ".log") == 0)) {
    fprintf(stderr, "no log name for %s\n", path);
    return 1;
  }
  memcpy(log_name + stem, ".log", 4);

  const int32_t record_length = 1;
  int32_t control = 0, log = 0;
  OPENFREE(&control, "I ", name, &record_length, 2, sizeof name);
  OPENFREE(&log, "O ", log_name, &record_length, 2, sizeof log_name);
  DMESSAGES.msgLogUnit = log;

  char line[kLine], value[kLine], command[kLine], number[20];
  for (long i = 0; i < lines; ++i) {
    if (!READLINE(&control, line, sizeof line)) continue; /* blank or comment line */
    COMMANDLINE(line, value, command, sizeof line, sizeof value, sizeof command);

    char left[kLine];
    TRIMF(left, sizeof left, value, sizeof value); /* the value, left-adjusted */
    printf("%-22.*s| %.*s\n", trimmed_length(command, sizeof command), command,
           trimmed_length(left, sizeof left), left);

    /* The first comma-separated field of the grid spacing read as a real, shown again as
     * the library's short number text. */
    if (ASAME(command, "Grid Spacing", sizeof command, 12)) {
      char lower[kLine];
      const int32_t field = 1;
      const double none = -1.0;
      LOWERCASE(lower, sizeof lower, value, sizeof value);
      const double spacing =
          EXTRACTREAL(value, lower, " ", &field, &none, sizeof value, sizeof lower, 1);
      AREAL(number, sizeof number, &spacing);
      printf("%22s  grid spacing as a number: %.*s\n", "", trimmed_length(number, sizeof number),
             number);
    }
  }

  /* The counters of the message record. */
  DLINE(&log);
  const int32_t* counts[] = {&DMESSAGES.msgErrorCount, &DMESSAGES.msgWarningCount,
                             &DMESSAGES.msgCheckCount};
  const char* names[] = {"Errors", "Warnings", "Checks"};
  for (int i = 0; i < 3; ++i) {
    AINTEGER(number, sizeof number, counts[i]);
    printf("%s: %.*s\n", names[i], trimmed_length(number, sizeof number), number);
  }
  CLOSER(&control);
  CLOSER(&log);
  return 0;
}
