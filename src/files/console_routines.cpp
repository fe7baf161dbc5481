/*
 * Small console steps for the file routines. Every line read that meets the end of the input ends
 * the run through EXITS. The length routines find the last character that is neither blank nor NUL
 * and mark the end with a NUL in the caller's text. The flag, prompt, wait and yes-or-no routines
 * build on these.
 */
#include "files/console_routines.h"

#include <string>

#include "files/exits.h"
#include "files/units.h"
#include "platform/console.h"

namespace vq2::files {

namespace {

std::string read_or_exit() {
  std::string line;
  if (!platform::console::read_line(line)) EXITS();
  return line;
}

}  // namespace

void PUTCHARS(std::string_view s, int32_t n) {
  if (n <= 0) return;
  platform::console::write(cut(s, static_cast<std::size_t>(n)), false);
}

int32_t CSTRLEN(MutableText s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The first blank also ends the text, so "AB CD" returns 2 and becomes "AB" NUL "CD".
    if (s[i] == ' ' || s[i] == '\0') {
      s[i] = '\0';
      return static_cast<int32_t>(i);
    }
  }
  return static_cast<int32_t>(s.size());
}

std::size_t significant_length(std::string_view s) {
  std::size_t p = s.size();
  while (p > 0 && (s[p - 1] == ' ' || s[p - 1] == '\0')) --p;
  return p;
}

int32_t LENSL(MutableText s) {
  // For "AB  " of size 4, p is 2, s[2] becomes a NUL and 2 is returned.
  const std::size_t p = significant_length(view(s));
  // An all-blank text is left as it is.
  if (p > 0 && p < s.size()) s[p] = '\0';
  return static_cast<int32_t>(p);
}

void SETFLAGS() {
  platform::console::write("Set flags: ", false);
  // The reply is padded to kDebugFlags characters; each letter sets the flag at its place in the
  // alphabet, so 'c' sets debugFlag[2].
  const std::string reply = padded(read_or_exit(), kDebugFlags);
  for (char c : reply) {
    if (is_letter(c)) debugFlag[static_cast<std::size_t>(to_upper(c) - 'A')] = true;
  }
}

void PROMPT(MutableText s) { PUTCHARS(view(s), LENSL(s)); }

void WAITLENSL(MutableText s, int32_t& n) {
  read_or_exit();
  n = LENSL(s);
}

bool ASKYES(std::string_view question) {
  std::string text(question);
  text += "? ";
  platform::console::write(text, false);
  const std::string reply = read_or_exit();
  // An empty reply counts as no.
  return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y');
}

// Zero counts with the positives, so SAMESIGN(0, -1) is false.
bool SAMESIGN(double a, double b) { return (a >= 0 && b >= 0) || (a < 0 && b < 0); }

}  // namespace vq2::files
