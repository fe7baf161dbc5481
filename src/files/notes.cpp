/*
 * Sends notes to the console and the log unit. log_text is the only route to the log: it skips
 * units below 1 and flushes after each write. console_and_log and echo_note both go through it,
 * and echo_note is gated by the echo switches. The caption helpers build message box titles from
 * the trimmed program and simulation names.
 */
#include "files/notes.h"

#include "files/units.h"
#include "platform/console.h"
#include "platform/unit_service.h"
#include "text/fixed.h"

namespace vq2::files {

void log_text(int32_t log, std::string_view text, bool advance) {
  if (log < 1) return;
  platform::write_text(log, text, advance);
  platform::flush_unit(log);  // the log on disk is up to date after every note
}

void console_and_log(int32_t log, std::string_view text, bool advance) {
  platform::console::write(text, advance);
  log_text(log, text, advance);
}

void echo_note(int32_t log, std::string_view text, bool advance) {
  // verboseEcho turns on both outputs, whatever echoScreen and echoLog hold.
  if (echoScreen || verboseEcho) platform::console::write(text, advance);
  if (echoLog || verboseEcho) log_text(log, text, advance);
}

std::string quoted(std::string_view s) {
  std::string q = "\"";
  q.append(s);
  q += '"';
  return q;
}

std::string program_caption() { return std::string(trimmed(programName())); }

std::string run_caption() {
  std::string c(trimmed(programName()));
  c += ' ';
  c.append(trimmed(simulationName()));
  return c;
}

}  // namespace vq2::files
