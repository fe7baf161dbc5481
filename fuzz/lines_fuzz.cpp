// Fuzzes the control-line routines: COMMENTLINE (comments and variables), COMMANDLINE and
// CHECKLINE, on buffers of any declared length.
//
// Input: byte 0 picks the declared lengths and the split position, byte 1 the variables
// (none, or a table of names whose values hold no delimiters), the rest is the line.
// Variables make a line fatal when a reference is broken or unknown; such lines are
// recognised beforehand by a plain model of the substitution, whose result must then match
// the library's. The strict "==" switch stays off, so no input ends the process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "text/fixed.h"
#include "text/lines.h"
#include "velquin2.h"

namespace {

using vq2::fuzz::check;

using namespace vq2;

struct Variable {
  std::string_view name, value;
};
// Non-blank values without "<", ">", "#" or "!": a substitution never forms a new reference.
constexpr Variable kVariables[] = {
    {"DIR", "c:\\data"}, {"A", "1"}, {"LONG NAME", " x y "}, {"ZZ", "\"q\""}, {"<", "lt"},
};

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = to_upper(c);
  return r;
}

// The substitution of the library on the contents s of a line of `length` characters;
// false when the library would end the run.
bool model_substitute(std::string& s, std::size_t length) {
  for (std::size_t i1 = s.find("<<"); i1 != std::string::npos; i1 = s.find("<<")) {
    const std::size_t i2 = s.find(">>");
    if (i2 == std::string::npos || i2 <= i1 + 2) return false;
    const std::string name(trimmed(cut(upper(s.substr(i1 + 2, i2 - i1 - 2)), 100)));
    const Variable* found = nullptr;
    for (const Variable& v : kVariables)
      if (v.name == name) found = &v;
    if (found == nullptr) return false;
    std::string next = s.substr(0, i1);
    next += trimmed(found->value);
    next += trimmed(std::string_view(s).substr(i2 + 2));
    s = cut(next, length);
  }
  return true;
}

std::string buffer(std::string_view s, std::size_t n) { return padded(s, n); }
MutableText io(std::string& s) { return MutableText(s.data(), s.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  if (size < 2 || size > 4000) return 0;
  const uint8_t shape = data[0];
  const bool variables = (data[1] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  static constexpr std::size_t kLengths[] = {0, 1, 7, 40, 256, 10000, 12000};
  const std::size_t length = kLengths[shape % 7];
  const std::size_t out_length = kLengths[(shape >> 3) % 7];

  // COMMENTLINE without variables: left-adjusted, comment cut, never fatal.
  text::clear_variables();
  std::string plain = buffer(text, length);
  const bool comment = text::COMMENTLINE(io(plain));
  check(plain.size() == length);
  const std::string_view kept = trimmed(plain);
  check(kept.find_first_of("#!") == std::string_view::npos);
  check(kept.empty() || kept.front() != ' ');
  check(kept.size() <= kLineLength);
  if (comment) check(kept.empty());

  if (variables) {
    for (const Variable& v : kVariables) text::add_variable(v.name, v.value);
    std::string expected(kept);
    if (model_substitute(expected, length)) {
      std::string line = buffer(text, length);
      check(text::COMMENTLINE(io(line)) == comment);
      check(line == buffer(expected, length));
    }
    text::clear_variables();
  }

  // COMMANDLINE: command and value at their lengths; without "==" the line is upper-cased.
  std::string line = buffer(text, length);
  const bool had_equals = line.find("==") != std::string::npos;
  std::string value(out_length, 'v'), command(out_length, 'c');
  check(text::COMMANDLINE(io(line), io(value), io(command)));
  check(line.size() == length && value.size() == out_length && command.size() == out_length);
  if (!had_equals) {
    check(line == buffer(upper(cut(buffer(text, length), kLineLength)), length));
    check(value == std::string(out_length, ' '));
  }

  // CHECKLINE with a delimiter taken from the text itself and a position anywhere.
  const std::size_t split = text.size() / 2;
  const std::string_view delimiter = text.substr(split, shape % 4);
  const int32_t position = static_cast<int32_t>(shape) - 64;
  std::string rest(out_length, 'r'), cmd(out_length, 'c');
  text::CHECKLINE(text.substr(0, split), "*", delimiter, position, io(rest), io(cmd));
  text::CHECKLINE(text.substr(0, split), text.substr(split, 3), " ", position, io(rest), io(cmd));
  check(rest.size() == out_length && cmd.size() == out_length);
  return 0;
}
