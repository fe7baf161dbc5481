#include "files/exits.h"

#include <string>

#include "files/notes.h"
#include "files/units.h"
#include "platform/console.h"
#include "platform/msgbox.h"
#include "platform/process_end.h"
#include "platform/system.h"

namespace vq2::files {

namespace {

constexpr int kExitStatus = 1;
constexpr std::string_view kNoPromptLine = "PROCESS EXITING WITHOUT PROMPT";

// How many times EXITS has been entered; above 1 only when something that EXITS runs ends
// in a fatal condition of its own.
int g_exit_depth = 0;

void exit_prompt() {
  if (windowMode) {
    std::string text = "Premature Exit of ";
    text.append(trimmed(programName()));
    text += " Simulation ";
    text.append(trimmed(simulationName()));
    text += kBoxBreak;
    text += kBoxBreak;
    text += "Press OK to Close Simulation Window";
    for (;;) {
      const auto answer = platform::message_box(text, program_caption(), platform::BoxButtons::Ok,
                                                platform::BoxIcon::Error);
      if (answer == platform::BoxAnswer::Ok) return;
      if (answer == platform::BoxAnswer::None) break;  // no answer: the console form
    }
  }
  platform::console::write("");
  platform::console::pause("Press Enter to Close");
}

}  // namespace

bool exit_in_progress() noexcept { return g_exit_depth > 0; }

void EXITS() {
  // Called from the host's exit-time code after the run was ended: nothing is closed or asked
  // again, the process ends at once.
  if (platform::process_ending()) platform::end_process(kExitStatus);
  // The process ends below: the routines of the host's other threads are waited for first.
  // When the end-process hook turns that end into an exception instead (fuzz targets), the
  // depth goes back and the end is abandoned, so that the next run exits in full again.
  platform::begin_end();
  struct Depth {
    Depth() { ++g_exit_depth; }
    ~Depth() {
      if (--g_exit_depth == 0) platform::end_abandoned();
    }
  } depth;
  if (g_exit_depth > 1) {
    // Entered again from one of its own steps: keep what the units hold and end at once.
    if (g_exit_depth == 2 && !skipCloseOnExit) close_open_slots();
    platform::end_process(kExitStatus);
  }
  close_gis_layers();
  // The log copy goes first: the log itself is one of the units closed next.
  if (!promptOnExit && (echoLog || verboseEcho)) {
    log_text(logUnit, "");
    log_text(logUnit, kNoPromptLine);
    log_text(logUnit, "");
  }
  if (!skipCloseOnExit) close_open_slots();
  if (promptOnExit) {
    exit_prompt();
  } else {
    platform::console::write("");
    platform::console::write(kNoPromptLine);
    platform::console::write("");
  }
  platform::end_process(kExitStatus);
}

void pause_console() {
  platform::console::write("");
  if (!platform::console::pause("Press Enter to Continue")) EXITS();
}

void PAUSES() {
  if (windowMode) {
    std::string text(trimmed(programName()));
    text += " Simulation ";
    text.append(trimmed(simulationName()));
    text += " paused";
    text += kBoxBreak;
    text += kBoxBreak;
    text += "Refer to Simulation Window";
    text += kBoxBreak;
    text += kBoxBreak;
    text += "Press YES to Continue, NO to Exit";
    for (;;) {
      switch (platform::message_box(text, program_caption(), platform::BoxButtons::YesNo,
                                    platform::BoxIcon::Question)) {
        case platform::BoxAnswer::Yes:
          return;
        case platform::BoxAnswer::No:
          EXITS();
        case platform::BoxAnswer::None:
          pause_console();
          return;
        default:
          break;  // not a button of this box: ask again
      }
    }
  }
  pause_console();
}

void stop(std::string_view text) {
  platform::console::write(text);
  platform::end_process(kExitStatus);
}

void end_at_once() { platform::end_process(kExitStatus); }

void should_not_be_here(std::string_view line, bool empty_line_first) {
  if (empty_line_first) platform::console::write("");
  platform::console::write(line);
  EXITS();
}

}  // namespace vq2::files
