// Exported entry points of the number-to-text routines.
#include "text/numbers.h"
#include "interface/abi.h"

using namespace vq2;

extern "C" {

// Unlike most wrappers, the result buffer and its length come first; abi::text is given that
// buffer and a lambda that produces the text.
VQ2_API void AINTEGER(char* result, size_t result_len, const int32_t* i) {
  abi::text(result, result_len, [&] { return text::AINTEGER(abi::value(i)); });
}
// AINTEGER8 and AINTEGER8PREC0 take a 64-bit integer where AINTEGER and AINTEGERPREC0 take 32
// bits.
VQ2_API void AINTEGER8(char* result, size_t result_len, const int64_t* i) {
  abi::text(result, result_len, [&] { return text::AINTEGER8(abi::value(i)); });
}
// n is a second integer, read as a value and forwarded after i.
VQ2_API void AINTEGERPREC0(char* result, size_t result_len, const int32_t* i, const int32_t* n) {
  abi::text(result, result_len, [&] { return text::AINTEGERPREC0(abi::value(i), abi::value(n)); });
}
VQ2_API void AINTEGER8PREC0(char* result, size_t result_len, const int64_t* i, const int32_t* n) {
  abi::text(result, result_len, [&] { return text::AINTEGER8PREC0(abi::value(i), abi::value(n)); });
}
VQ2_API void AREAL(char* result, size_t result_len, const double* x) {
  abi::text(result, result_len, [&] { return text::AREAL(abi::value(x)); });
}
// AREAL8 takes the same double as AREAL; only the routine it forwards to differs.
VQ2_API void AREAL8(char* result, size_t result_len, const double* x) {
  abi::text(result, result_len, [&] { return text::AREAL8(abi::value(x)); });
}
VQ2_API void AREALD(char* result, size_t result_len, const double* x, const int32_t* ndec) {
  abi::text(result, result_len, [&] { return text::AREALD(abi::value(x), abi::value(ndec)); });
}
VQ2_API void AREALD8(char* result, size_t result_len, const double* x, const int32_t* ndec) {
  abi::text(result, result_len, [&] { return text::AREALD8(abi::value(x), abi::value(ndec)); });
}
// The only routine here that reads a single-precision float.
VQ2_API void AREALD4(char* result, size_t result_len, const float* x, const int32_t* ndec) {
  abi::text(result, result_len, [&] { return text::AREALD4(abi::value(x), abi::value(ndec)); });
}
VQ2_API void AREALDPREC0(char* result, size_t result_len, const double* x, const int32_t* ndec,
                         const int32_t* nprec) {
  // x, ndec and nprec are forwarded in that order.
  abi::text(result, result_len,
            [&] { return text::AREALDPREC0(abi::value(x), abi::value(ndec), abi::value(nprec)); });
}

}  // extern "C"
