#include "gis/line_batch.h"

#include "platform/units.h"
#include "text/fixed.h"

namespace vq2::gis {

void LineBatch::line(std::string_view text) {
  lines_ += trimmed(text);
  lines_ += '\n';
  if (lines_.size() >= kChunk) flush();
}

void LineBatch::end_line() {
  line(pending_);
  pending_.clear();
}

int LineBatch::flush() {
  if (!lines_.empty() && status_ == 0) {
    // The unit ends the last line itself.
    status_ = platform::write_text(unit_, std::string_view(lines_).substr(0, lines_.size() - 1));
  }
  lines_.clear();
  return status_;
}

}  // namespace vq2::gis
