#include "gis/line_batch.h"

#include <utility>
#include <vector>

#include "platform/lasting.h"
#include "platform/unit_service.h"
#include "text/fixed.h"

namespace vq2::gis {

namespace {

// Texts given back by batches that ended, with their memory. Made at its first use and kept
// until the library is unloaded, so that a host's exit-time calls find them intact.
std::vector<std::string>& spare_texts() {
  static std::vector<std::string>& texts = lasting<std::vector<std::string>>();
  return texts;
}
constexpr std::size_t kMaxSpare = 8;

std::string take_spare() {
  std::vector<std::string>& spare = spare_texts();
  if (spare.empty()) return {};
  std::string s = std::move(spare.back());
  spare.pop_back();
  s.clear();
  return s;
}

void give_back(std::string& s) {
  std::vector<std::string>& spare = spare_texts();
  if (spare.size() < kMaxSpare) spare.push_back(std::move(s));
}

}  // namespace

LineBatch::LineBatch(int32_t unit) : unit_(unit), lines_(take_spare()) {}

LineBatch::~LineBatch() { give_back(lines_); }

void LineBatch::line(std::string_view text) {
  lines_ += trimmed(text);
  lines_ += '\n';
  if (lines_.size() >= kChunk) flush();
}

void LineBatch::end_line() {
  lines_.resize(start_ + len_trim(std::string_view(lines_).substr(start_)));
  lines_ += '\n';
  if (lines_.size() >= kChunk) flush();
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
