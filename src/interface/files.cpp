// Exported entry points of the file-unit module, the exit routine and LENSL.
#include "files/console_routines.h"
#include "files/exits.h"
#include "files/units.h"
#include "interface/abi.h"

using namespace vq2;

extern "C" {

// Each wrapper receives every argument by pointer; abi::value reads a scalar input, and the work
// runs inside abi::call.
VQ2_API void INITUNITS(const int32_t* n) {
  abi::call([&] { files::INITUNITS(abi::value(n)); });
}

// The text lengths arrive after all other arguments, in the same order as the texts, and abi::in
// pairs each pointer with its length; unit is only an output, written through abi::out.
VQ2_API void OPENER(const int32_t* fileNumber, int32_t* unit, const char* kind,
                    const char* description, const int32_t* mode, size_t kind_len,
                    size_t description_len) {
  abi::call([&] {
    files::OPENER(abi::value(fileNumber), abi::out(unit), abi::in(kind, kind_len),
                  abi::in(description, description_len), abi::value(mode));
  });
}

// Three texts here, so three trailing lengths in the order name, kind, description.
VQ2_API void OPENAS(const int32_t* fileNumber, int32_t* unit, const char* name, const char* kind,
                    const char* description, const int32_t* mode, size_t name_len, size_t kind_len,
                    size_t description_len) {
  abi::call([&] {
    files::OPENAS(abi::value(fileNumber), abi::out(unit), abi::in(name, name_len),
                  abi::in(kind, kind_len), abi::in(description, description_len), abi::value(mode));
  });
}

VQ2_API void OPENPREFIX(const int32_t* fileNumber, int32_t* unit, const char* kind,
                        const char* description, const int32_t* mode, const char* prefix,
                        size_t kind_len, size_t description_len, size_t prefix_len) {
  abi::call([&] {
    files::OPENPREFIX(abi::value(fileNumber), abi::out(unit), abi::in(kind, kind_len),
                      abi::in(description, description_len), abi::value(mode),
                      abi::in(prefix, prefix_len));
  });
}

// Unlike the other open routines it takes no file number; the unit comes back through abi::out.
VQ2_API void OPENBASE(int32_t* unit, const char* kind, const char* prefix, const char* extension,
                      size_t kind_len, size_t prefix_len, size_t extension_len) {
  abi::call([&] {
    files::OPENBASE(abi::out(unit), abi::in(kind, kind_len), abi::in(prefix, prefix_len),
                    abi::in(extension, extension_len));
  });
}

// recordLength is read as a plain value, not a text, so it adds no trailing length.
VQ2_API void OPENFREE(int32_t* unit, const char* kind, const char* name,
                      const int32_t* recordLength, size_t kind_len, size_t name_len) {
  abi::call([&] {
    files::OPENFREE(abi::out(unit), abi::in(kind, kind_len), abi::in(name, name_len),
                    abi::value(recordLength));
  });
}

// unit goes through abi::ref, not abi::out, so the callee both reads it and may write it back; the
// closing is done by CLOSER_reporting.
VQ2_API void CLOSER(int32_t* unit) {
  abi::call([&] { files::CLOSER_reporting(abi::ref(unit)); });
}

VQ2_API void CLOSEALL(void) {
  abi::call([] { files::CLOSEALL(); });
}

// The callee's integer becomes the exported return value through abi::call.
VQ2_API int32_t UNITTYPE(const int32_t* unit) {
  return abi::call([&] { return files::UNITTYPE(abi::value(unit)); });
}

VQ2_API int32_t NAMED(const int32_t* fileNumber) {
  return abi::call([&] { return files::NAMED(abi::value(fileNumber)); });
}

// GETNAM's text is copied by put into the caller's name buffer of name_len characters.
VQ2_API void GETNAM(const int32_t* fileNumber, char* name, size_t name_len) {
  abi::call([&] { put(name, name_len, files::GETNAM(abi::value(fileNumber))); });
}

VQ2_API void CLEARNAME(const int32_t* fileNumber) {
  abi::call([&] { files::CLEARNAME(abi::value(fileNumber)); });
}

// name is both read and written (abi::io); nameLength is a separate count from the caller,
// distinct from the buffer length name_len.
VQ2_API void OPENFILE(int32_t* unit, char* name, const int32_t* nameLength, const char* kind,
                      const char* description, const int32_t* mode, const int32_t* logUnit,
                      size_t name_len, size_t kind_len, size_t description_len) {
  abi::call([&] {
    files::OPENFILE(abi::ref(unit), abi::io(name, name_len), abi::value(nameLength),
                    abi::in(kind, kind_len), abi::in(description, description_len),
                    abi::value(mode), abi::value(logUnit));
  });
}

VQ2_API void EXITS(void) {
  abi::call([] { files::EXITS(); });
}

// s is passed as a writable view with its buffer length, and the callee's integer comes back as
// the result.
VQ2_API int32_t LENSL(char* s, size_t s_len) {
  return abi::call([&] { return files::LENSL(abi::io(s, s_len)); });
}

}  // extern "C"
