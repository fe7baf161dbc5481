// Exported entry points of the text cleaning and comparison routines.
#include "interface/abi.h"
#include "text/clean.h"

using namespace vq2;

extern "C" {

// Each text entry point follows one pattern: the string the lambda returns is handed to abi::text
// with the caller's result buffer and result_len. The inputs are views of s_len characters, not
// NUL-terminated strings.
VQ2_API void TRIMF(char* result, size_t result_len, const char* s, size_t s_len) {
  abi::text(result, result_len, [&] { return text::TRIMF(abi::in(s, s_len)); });
}
VQ2_API void UPPERCASE(char* result, size_t result_len, const char* s, size_t s_len) {
  abi::text(result, result_len, [&] { return text::UPPERCASE(abi::in(s, s_len)); });
}
VQ2_API void LOWERCASE(char* result, size_t result_len, const char* s, size_t s_len) {
  abi::text(result, result_len, [&] { return text::LOWERCASE(abi::in(s, s_len)); });
}
VQ2_API void REMOVESPACES(char* result, size_t result_len, const char* s, size_t s_len) {
  abi::text(result, result_len, [&] { return text::REMOVESPACES(abi::in(s, s_len)); });
}
VQ2_API void REMOVEQUOTES(char* result, size_t result_len, const char* s, size_t s_len) {
  abi::text(result, result_len, [&] { return text::REMOVEQUOTES(abi::in(s, s_len)); });
}
// The pointers come first, then their lengths in the same order: s_len belongs to s and
// replacement_len to replacement. Keep both orders aligned when adding a parameter.
VQ2_API void ALPHANUMERICONLY(char* result, size_t result_len, const char* s,
                              const char* replacement, size_t s_len, size_t replacement_len) {
  abi::text(result, result_len, [&] {
    return text::ALPHANUMERICONLY(abi::in(s, s_len), abi::in(replacement, replacement_len));
  });
}
VQ2_API void CLEANATTRIBUTENAME(char* result, size_t result_len, const char* s, size_t s_len) {
  abi::text(result, result_len, [&] { return text::CLEANATTRIBUTENAME(abi::in(s, s_len)); });
}
VQ2_API void DOUBLEQUOTE(char* result, size_t result_len, const char* s, size_t s_len) {
  abi::text(result, result_len, [&] { return text::DOUBLEQUOTE(abi::in(s, s_len)); });
}
VQ2_API void SPACETOUNDERSCORE(char* result, size_t result_len, const char* s, size_t s_len) {
  abi::text(result, result_len, [&] { return text::SPACETOUNDERSCORE(abi::in(s, s_len)); });
}
// Three inputs with three trailing lengths: line_len, find_len and replacement_len match line,
// find and replacement in that order. Only the result is written.
VQ2_API void REPLACE(char* result, size_t result_len, const char* line, const char* find,
                     const char* replacement, size_t line_len, size_t find_len,
                     size_t replacement_len) {
  abi::text(result, result_len, [&] {
    return text::REPLACE(abi::in(line, line_len), abi::in(find, find_len),
                         abi::in(replacement, replacement_len));
  });
}
// Unlike REPLACE, this call also hands result_len to the text routine, so text::REPLACEALL is
// given the room of the caller's buffer as well as the three inputs.
VQ2_API void REPLACEALL(char* result, size_t result_len, const char* line, const char* find,
                        const char* replacement, size_t line_len, size_t find_len,
                        size_t replacement_len) {
  abi::text(result, result_len, [&] {
    return text::REPLACEALL(abi::in(line, line_len), abi::in(find, find_len),
                            abi::in(replacement, replacement_len), result_len);
  });
}
// The comparison result comes back as an int32_t through abi::call, so the exported type stays a
// plain 32-bit integer rather than a C++ bool.
VQ2_API int32_t ASAME(const char* a, const char* b, size_t a_len, size_t b_len) {
  return abi::call([&] { return text::ASAME(abi::in(a, a_len), abi::in(b, b_len)); });
}
// Same shape as ASAME: both views are built from their own trailing lengths before the text
// routine runs.
VQ2_API int32_t ASAMECS(const char* a, const char* b, size_t a_len, size_t b_len) {
  return abi::call([&] { return text::ASAMECS(abi::in(a, a_len), abi::in(b, b_len)); });
}

}  // extern "C"
