/* A small host of libvelquin2.so: reads a control file line by line, splits the commands,
 * turns values into the library's number texts and reports through the message record.
 *
 * Usage: vq2_example_host [control file]
 *
 * The host reads the lines itself: BLANK removes their tabs and COMMENTLINE cuts comments
 * and substitutes variables, which is what READLINE does on a file unit that the library
 * opened. A line without "==" that is no bare keyword is reported by the library as
 * WARNING 0060. */
#include <stdio.h>
#include <string.h>

#include "velquin2.h"

#ifndef VQ2_EXAMPLE_CONTROL_FILE
#define VQ2_EXAMPLE_CONTROL_FILE "control.tcf"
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

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : VQ2_EXAMPLE_CONTROL_FILE;
  FILE* file = fopen(path, "r");
  if (file == NULL) {
    fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  DMESSAGECLEAR(); /* the text members of the record start out as NUL characters */

  char raw[4 * kLine], line[kLine], value[kLine], command[kLine], number[20];
  while (fgets(raw, sizeof raw, file) != NULL) {
    raw[strcspn(raw, "\r\n")] = '\0';
    put_text(line, sizeof line, raw);
    if (BLANK(line, sizeof line)) continue;       /* removes the tabs; true when blank */
    if (COMMENTLINE(line, sizeof line)) continue; /* comment line */
    COMMANDLINE(line, value, command, sizeof line, sizeof value, sizeof command);

    char left[kLine];
    TRIMF(left, sizeof left, value, sizeof value); /* the value, left-adjusted */
    printf("%-22.*s| %.*s\n", trimmed_length(command, sizeof command), command,
           trimmed_length(left, sizeof left), left);

    /* Numbers in values: the first comma-separated field read as a real, shown again in the
     * library's short number text. */
    if (ASAME(command, "Cell Size", sizeof command, 9)) {
      char lower[kLine];
      const int32_t field = 1;
      const double none = -1.0;
      LOWERCASE(lower, sizeof lower, value, sizeof value);
      const double size =
          EXTRACTREAL(value, lower, " ", &field, &none, sizeof value, sizeof lower, 1);
      AREAL(number, sizeof number, &size);
      printf("%22s  cell size as a number: %.*s\n", "", trimmed_length(number, sizeof number),
             number);
    }
  }
  fclose(file);

  /* The counters of the message record. */
  const int32_t no_unit = 0;
  DLINE(&no_unit);
  const int32_t* counts[] = {&DMESSAGES.msgErrorCount, &DMESSAGES.msgWarningCount,
                             &DMESSAGES.msgCheckCount};
  const char* names[] = {"Errors", "Warnings", "Checks"};
  for (int i = 0; i < 3; ++i) {
    AINTEGER(number, sizeof number, counts[i]);
    printf("%s: %.*s\n", names[i], trimmed_length(number, sizeof number), number);
  }
  return 0;
}
