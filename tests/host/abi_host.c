/* A C host: loads libvelquin2.so with dlopen, finds its routines and its message record by
 * name, uses them through the public header's types, and closes it. */
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "velquin2.h"

static int failures = 0;

#define CHECK(cond)                                             \
  do {                                                          \
    if (!(cond)) {                                              \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                               \
    }                                                           \
  } while (0)

static void* lib;

static void* sym(const char* name) {
  void* p = dlsym(lib, name);
  if (!p) {
    fprintf(stderr, "missing symbol %s\n", name);
    ++failures;
  }
  return p;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }

  /* The record is zero-filled at load and sits at the documented offsets. */
  VQ2_DMESSAGES* rec = (VQ2_DMESSAGES*)sym("DMESSAGES");
  if (rec) {
    const unsigned char* bytes = (const unsigned char*)rec;
    size_t i;
    int all_zero = 1;
    for (i = 0; i < sizeof *rec; ++i) all_zero &= bytes[i] == 0;
    CHECK(all_zero);
    CHECK(sizeof *rec == 70200);
    CHECK(offsetof(VQ2_DMESSAGES, msgWikiLink) == 70104);
    CHECK(offsetof(VQ2_DMESSAGES, msgEqualsRequired) == 70196);
  }

  /* Settings by name: a text round trip, case of the name ignored; unknown names refused. */
  {
    typedef int32_t (*set_text_fn)(const char*, const char*, size_t, size_t);
    typedef int32_t (*get_text_fn)(char*, size_t, const char*, size_t);
    set_text_fn set_text = (set_text_fn)sym("VQ2SETTEXT");
    get_text_fn get_text = (get_text_fn)sym("VQ2GETTEXT");
    if (set_text && get_text) {
      char out[12];
      CHECK(set_text("SUPPORTADDRESS", "help@x.org  ", 14, 12) == -1);
      CHECK(get_text(out, sizeof out, "supportAddress", 14) == -1);
      CHECK(memcmp(out, "help@x.org  ", 12) == 0);
      CHECK(set_text("noSuchSetting", "x", 13, 1) == 0);
    }
  }

  /* dlclose leaves the library loaded, its state kept: a new dlopen finds the setting. */
  CHECK(dlclose(lib) == 0);
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  CHECK(lib != NULL);
  if (lib) {
    typedef int32_t (*get_text_fn)(char*, size_t, const char*, size_t);
    get_text_fn get_text = (get_text_fn)sym("VQ2GETTEXT");
    char out[12];
    CHECK(get_text && get_text(out, sizeof out, "supportAddress", 14) == -1 &&
          memcmp(out, "help@x.org  ", 12) == 0);
    dlclose(lib);
  }

  if (failures) fprintf(stderr, "%d failure(s)\n", failures);
  return failures ? 1 : 0;
}
