// GDAL's ogrinfo as an outside reader of the layers the tests write or read: whether it is
// installed, and what it prints for a file.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vq2::test {

inline bool have_ogrinfo() { return std::system("command -v ogrinfo > /dev/null 2>&1") == 0; }

// ogrinfo's output (standard output and error) for the file opened read-only with the options.
inline std::string ogrinfo(const std::string& options, const std::string& file) {
  std::string out;
  FILE* p = popen(("ogrinfo -ro " + options + " '" + file + "' 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

}  // namespace vq2::test
