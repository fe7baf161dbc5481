// The library's end, run by the loader after the exit-time code of the process (exit
// handlers, static destructors, the destructors of the objects that depend on the library),
// or when the library is unloaded. Compiled apart for the shared library and for the static
// archive: in a program linked with the archive it takes the lowest priority, so that it also
// runs after the program's own destructor functions.
#include "platform/process_end.h"

namespace vq2::platform::detail {

extern const bool kLibraryEndLinked = true;

namespace {

#ifdef VQ2_STATIC_ARCHIVE
__attribute__((destructor(101)))
#else
__attribute__((destructor))
#endif
void end_of_library() {
  library_end();
}

}  // namespace

}  // namespace vq2::platform::detail
