#include "platform/units.h"

#include "text/fixed.h"

namespace vq2::platform {

std::string posix_path(std::string_view name) {
  std::string p(stripped(name));
  if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':') p.erase(0, 2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

void close_all_units() {}

}  // namespace vq2::platform
