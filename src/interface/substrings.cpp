// Exported entry points of the substring, number-count and date routines.
#include "text/substrings.h"
#include "interface/abi.h"
#include "text/dates.h"

using namespace vq2;

extern "C" {

// Of all the text parameters here, only line is non-const, and only it goes through abi::io rather
// than abi::in, so the counting routine receives it as writable. As in every entry point, the
// lengths follow all the pointers.
VQ2_API int32_t NUMBEROFSUBSTRINGS(char* line, const char* separator, size_t line_len,
                                   size_t separator_len) {
  return abi::call([&] {
    return text::NUMBEROFSUBSTRINGS(abi::io(line, line_len), abi::in(separator, separator_len));
  });
}
// The index n arrives by pointer and is read with abi::value. The returned text goes to abi::text
// together with the caller's buffer and its length.
VQ2_API void SUBSTRING(char* result, size_t result_len, const char* line, const char* separator,
                       const int32_t* n, size_t line_len, size_t separator_len) {
  abi::text(result, result_len, [&] {
    return text::SUBSTRING(abi::in(line, line_len), abi::in(separator, separator_len),
                           abi::value(n));
  });
}
VQ2_API int32_t NUMBEROFNUMBERS(const char* line, size_t line_len) {
  return abi::call([&] { return text::NUMBEROFNUMBERS(abi::in(line, line_len)); });
}
VQ2_API int32_t NUMBEROFDAYS(const char* date, size_t date_len) {
  return abi::call([&] { return text::NUMBEROFDAYS(abi::in(date, date_len)); });
}

}  // extern "C"
