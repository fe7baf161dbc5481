// Exported entry points of the file-name and folder-path routines.
#include "paths/paths.h"
#include "interface/abi.h"

using namespace vq2;

extern "C" {

// The only routine here without a result buffer: path is passed as a writable view with its
// length, and drive is read-only.
VQ2_API void CHANGEDRIVE(char* path, const char* drive, size_t path_len, size_t drive_len) {
  abi::call([&] { paths::CHANGEDRIVE(abi::io(path, path_len), abi::in(drive, drive_len)); });
}
// The remaining routines write their text through abi::text into result, whose length comes
// second, before the input path and its length.
VQ2_API void DOSPATH(char* result, size_t result_len, const char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::DOSPATH(abi::in(path, path_len)); });
}
VQ2_API void REMOVEDOTDOT(char* result, size_t result_len, const char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::REMOVEDOTDOT(abi::in(path, path_len)); });
}
// Two inputs, folder then file, with their lengths trailing in that order.
VQ2_API void ADDFOLDER(char* result, size_t result_len, const char* folder, const char* file,
                       size_t folder_len, size_t file_len) {
  abi::text(result, result_len,
            [&] { return paths::ADDFOLDER(abi::in(folder, folder_len), abi::in(file, file_len)); });
}
// FILEEXT, FILEEXTKC and FILE___EXT each forward to their own paths routine with identical
// arguments.
VQ2_API void FILEEXT(char* result, size_t result_len, const char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::FILEEXT(abi::in(path, path_len)); });
}
VQ2_API void FILEEXTKC(char* result, size_t result_len, const char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::FILEEXTKC(abi::in(path, path_len)); });
}
VQ2_API void FILE___EXT(char* result, size_t result_len, const char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::FILE___EXT(abi::in(path, path_len)); });
}
// Each FILENAME variant reads path only and differs solely in the paths routine it calls.
VQ2_API void FILENAME(char* result, size_t result_len, const char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::FILENAME(abi::in(path, path_len)); });
}
VQ2_API void FILENAMEEXT(char* result, size_t result_len, const char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::FILENAMEEXT(abi::in(path, path_len)); });
}
VQ2_API void FILENAMENO_(char* result, size_t result_len, const char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::FILENAMENO_(abi::in(path, path_len)); });
}
VQ2_API void FILENAMEPATH(char* result, size_t result_len, const char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::FILENAMEPATH(abi::in(path, path_len)); });
}
VQ2_API void FILENAMEPATHNO_(char* result, size_t result_len, const char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::FILENAMEPATHNO_(abi::in(path, path_len)); });
}
// FILEFOLDERPATH also passes path read-only, paired with its length.
VQ2_API void FILEFOLDERPATH(char* result, size_t result_len, const char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::FILEFOLDERPATH(abi::in(path, path_len)); });
}
// path is a writable view here (abi::io), not read-only as in the routines above, in addition to
// the text written into result.
VQ2_API void CLEANPATH(char* result, size_t result_len, char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::CLEANPATH(abi::io(path, path_len)); });
}
// Same shape as CLEANPATH: a writable path plus a result buffer.
VQ2_API void CORRECTSLASH(char* result, size_t result_len, char* path, size_t path_len) {
  abi::text(result, result_len, [&] { return paths::CORRECTSLASH(abi::io(path, path_len)); });
}

}  // extern "C"
