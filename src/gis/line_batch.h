// Text lines gathered in memory and handed to a formatted unit in large writes, so that an
// object of many vertices costs a few writes rather than one per line. Every line is stored
// without its trailing blanks (leading blanks kept), as the GIS text outputs are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vq2::gis {

class LineBatch {
 public:
  explicit LineBatch(int32_t unit) : unit_(unit) {}
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;

  // Adds one line, without its trailing blanks; writes what was gathered once it is large.
  void line(std::string_view text);
  // The text being built for the next line: append to it, then end_line().
  std::string& open_line() { return pending_; }
  void end_line();

  // Writes everything gathered. Returns the status of the first write that failed since the
  // batch was made (0 when all succeeded); later writes are not attempted after a failure.
  int flush();

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  int32_t unit_;
  int status_ = 0;
  std::string lines_;    // complete lines, each ended by "\n"
  std::string pending_;  // the line being built
};

}  // namespace vq2::gis
