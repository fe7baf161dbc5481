/*
 * Checks that a MapInfo .mif export is not older than its source table by comparing the two files'
 * modification times, and writes progress and results to the console and to the log unit. If the
 * .mif time cannot be read it counts as the newest. If the source time cannot be read, the routine
 * gives a notice and either carries on or, in error mode, exits. If the source is newer in warning
 * mode, the note is logged and the caller carries on. In error mode the caller's units are closed,
 * the user is asked to re-export, and false tells the caller to reopen its files and check again.
 */
#include "files/savedate.h"

#include <cstdint>
#include <limits>
#include <string>

#include "files/exits.h"
#include "files/notes.h"
#include "files/units.h"
#include "platform/console.h"
#include "platform/msgbox.h"
#include "platform/system.h"

namespace vq2::files {

bool CHECKSAVEDATE(std::string_view mifName, std::string_view sourceName, int32_t& unit1,
                   int32_t& unit2, bool errorMode, int32_t log) {
  namespace console = platform::console;
  const std::string_view mif = trimmed(mifName);
  const std::string_view source = trimmed(sourceName);
  // The caller has just opened the .mif; should its time still be unreadable, it counts as
  // the newest, so that no check can fail on it.
  const int64_t mif_time =
      platform::modification_time(mif).value_or(std::numeric_limits<int64_t>::max());
  console::write(
      std::string("Checking save date is later than that of ") + std::string(source) + "...",
      false);
  const auto source_time = platform::modification_time(source);
  // The same 0004 code is used for both the unreadable-time case and the newer-source case; only
  // the prefix word changes with errorMode.
  const std::string_view prefix = errorMode ? "ERROR 0004" : "WARNING 0004";

  if (!source_time) {
    console::write("NOT OK");
    console::write("");
    std::string line(prefix);
    line += " - Could not access save date of ";
    line += quoted(mif);
    line += " to check with ";
    line += quoted(source);
    console_and_log(log, line);
    if (errorMode) {
      console::write("");
      console::write(
          "NOTE - If using ORVANE.exe, use CHECK MI SAVE DATE == WARNING or OFF to suppress "
          "check");
      console::write("");
      EXITS();
    }
    return true;
  }
  // Equal times pass, so a source saved in the same second as the export is accepted.
  if (*source_time <= mif_time) {
    console::write("OK");
    console::write("");
    return true;
  }

  console::write("NOT OK");
  console::write("");
  std::string line(prefix);
  line += " - Save date of ";
  line += quoted(source);
  line += " file is later than that of ";
  line += quoted(mif);
  if (!errorMode) {
    console_and_log(log, line);
    return true;
  }
  // Units below 1 are taken as not open and are left alone; CLOSER sets each closed unit to 0 for
  // the caller.
  if (unit1 >= 1) CLOSER(unit1);
  if (unit2 >= 1) CLOSER(unit2);
  console::write(line);
  if (windowMode) {
    console::write(
        "Re-export mif file, or use CHECK MI SAVE DATE == WARNING or OFF to suppress check.");
    std::string text(prefix);
    text += " - Save date of ";
    text += kBoxBreak;
    text += quoted(source);
    text += kBoxBreak;
    text += "is later than that of ";
    text += kBoxBreak;
    text += quoted(mif);
    switch (platform::message_box(text, run_caption(), platform::BoxButtons::RetryCancel,
                                  platform::BoxIcon::Error)) {
      // Cancel ends the process at once; Retry returns false without the console pause.
      case platform::BoxAnswer::Cancel:
        end_at_once();
      case platform::BoxAnswer::Retry:
        return false;
      default:
        break;  // no answer: the console form
    }
  }
  // If the pause reports that no Enter came, EXITS is called; after Enter, false sends the caller
  // back to reopen and recheck.
  if (!console::pause("Re-export mif file and press Enter, or close window.")) EXITS();
  return false;
}

}  // namespace vq2::files
