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
  // The batch takes its text from those that earlier batches gave back, so that its memory
  // is reused from object to object.
  explicit LineBatch(int32_t unit);
  ~LineBatch();
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;

  // Adds one line, without its trailing blanks; writes what was gathered once it is large.
  void line(std::string_view text);
  // The text to append the next line to, in place; end_line() ends it. No other line may be
  // added in between.
  std::string& open_line() {
    start_ = lines_.size();
    return lines_;
  }
  void end_line();

  // Writes everything gathered. Returns the status of the first write that failed since the
  // batch was made (0 when all succeeded); later writes are not attempted after a failure.
  int flush();

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  int32_t unit_;
  int status_ = 0;
  std::string lines_;      // complete lines, each ended by "\n", then the open line
  std::size_t start_ = 0;  // where the open line starts
};

}  // namespace vq2::gis
