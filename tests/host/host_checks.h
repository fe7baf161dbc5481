/* Checks shared by the C hosts: failures are printed and counted, the host ends with status 1
 * when there was any. */
#ifndef VQ2_HOST_CHECKS_H
#define VQ2_HOST_CHECKS_H

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void fail(const char* when, const char* what, const char* got, size_t n) {
  fprintf(stderr, "%s: %s: got \"%.*s\"\n", when, what, (int)n, got);
  ++failures;
}

/* A blank-padded member or result equals the text followed by blanks. */
static int padded_equal(const char* got, size_t n, const char* want) {
  const size_t k = strlen(want);
  size_t i;
  if (k > n || memcmp(got, want, k) != 0) return 0;
  for (i = k; i < n; ++i)
    if (got[i] != ' ') return 0;
  return 1;
}

#endif
