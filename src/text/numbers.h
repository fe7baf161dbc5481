// Numbers as short left-adjusted texts (from a 20-character field).
#pragma once

#include <cstdint>
#include <string>

namespace vq2::text {

std::string AINTEGER(int32_t i);
std::string AINTEGER8(int64_t i);
std::string AINTEGERPREC0(int32_t i, int32_t n);
std::string AINTEGER8PREC0(int64_t i, int32_t n);
std::string AREAL(double x);
std::string AREAL8(double x);
std::string AREALD(double x, int32_t ndec);
std::string AREALD8(double x, int32_t ndec);
std::string AREALD4(float x, int32_t ndec);
std::string AREALDPREC0(double x, int32_t ndec, int32_t nprec);

}  // namespace vq2::text
