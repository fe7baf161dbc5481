// Exported entry points of the keyword and comma-separated value routines.
#include "text/values.h"
#include "interface/abi.h"

using namespace vq2;

extern "C" {

// The line is given twice, as line and lower_line, each with its own length, so the routine can
// read both. The occurrence n is read through abi::value from a pointer.
VQ2_API void EXTRACTSTRING(char* result, size_t result_len, const char* line,
                           const char* lower_line, const char* keyword, const int32_t* n,
                           size_t line_len, size_t lower_line_len, size_t keyword_len) {
  abi::text(result, result_len, [&] {
    return text::EXTRACTSTRING(abi::in(line, line_len), abi::in(lower_line, lower_line_len),
                               abi::in(keyword, keyword_len), abi::value(n));
  });
}
VQ2_API void EXTRACTSTRINGREM(char* result, size_t result_len, const char* line,
                              const char* lower_line, const char* keyword, const int32_t* n,
                              size_t line_len, size_t lower_line_len, size_t keyword_len) {
  abi::text(result, result_len, [&] {
    return text::EXTRACTSTRINGREM(abi::in(line, line_len), abi::in(lower_line, lower_line_len),
                                  abi::in(keyword, keyword_len), abi::value(n));
  });
}
// Both n and the fallback default_value arrive by pointer and are read with abi::value. The
// integer the routine returns is passed back through abi::call.
VQ2_API int32_t EXTRACTINTEGER(const char* line, const char* lower_line, const char* keyword,
                               const int32_t* n, const int32_t* default_value, size_t line_len,
                               size_t lower_line_len, size_t keyword_len) {
  return abi::call([&] {
    return text::EXTRACTINTEGER(abi::in(line, line_len), abi::in(lower_line, lower_line_len),
                                abi::in(keyword, keyword_len), abi::value(n),
                                abi::value(default_value));
  });
}
// Same arguments as EXTRACTINTEGER, but the default and the result are double, so abi::call
// carries a floating-point result here.
VQ2_API double EXTRACTREAL(const char* line, const char* lower_line, const char* keyword,
                           const int32_t* n, const double* default_value, size_t line_len,
                           size_t lower_line_len, size_t keyword_len) {
  return abi::call([&] {
    return text::EXTRACTREAL(abi::in(line, line_len), abi::in(lower_line, lower_line_len),
                             abi::in(keyword, keyword_len), abi::value(n),
                             abi::value(default_value));
  });
}
// The column is looked up by name in the header; default_value, read by pointer, is handed to the
// routine with the two views.
VQ2_API int32_t CSVCOLUMN(const char* header, const char* name, const int32_t* default_value,
                          size_t header_len, size_t name_len) {
  return abi::call([&] {
    return text::CSVCOLUMN(abi::in(header, header_len), abi::in(name, name_len),
                           abi::value(default_value));
  });
}
// Two results: the double goes out through the value pointer, wrapped by abi::out, while the
// int32_t return comes back through abi::call.
VQ2_API int32_t CSVVALUE(const char* line, const int32_t* column, double* value, size_t line_len) {
  return abi::call(
      [&] { return text::CSVVALUE(abi::in(line, line_len), abi::value(column), abi::out(value)); });
}

}  // extern "C"
