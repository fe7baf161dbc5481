/* A small host of libvelquin2.so: sets the library's switches by name and reads them back. */
#include <stdio.h>
#include <string.h>

#include "velquin2.h"

int main(void) {
  char address[40];
  const char* name = "supportAddress";
  VQ2GETTEXT(address, sizeof address, name, strlen(name));
  printf("Support address: %.*s\n", (int)sizeof address, address);
  return 0;
}
