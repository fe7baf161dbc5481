// Ending the process: the common exit routine, the pause, stop texts and internal failures.
#pragma once

#include <string_view>

namespace vq2::files {

// The common premature exit: closes the GIS layers and the file units, tells the user,
// and ends the process with a non-zero status. Never returns. A fatal condition met while
// it runs ends the process at once (after closing the units that are still open).
[[noreturn]] void EXITS();

// True from the moment EXITS starts until the process has ended.
bool exit_in_progress() noexcept;

// Stops the run until the user continues (returns) or chooses to exit (EXITS). The end of
// the console input counts as the choice to exit.
void PAUSES();

// The console form of PAUSES, whatever the window mode.
void pause_console();

// The GIS layer close that EXITS runs first, before any file unit is closed. The GIS module
// provides it; gis_close.cpp holds a version that closes nothing until that module exists.
void close_gis_layers();

// A stop text: shows the text on the console and ends the process at once, without the
// closing steps of EXITS.
[[noreturn]] void stop(std::string_view text);

// Ends the process at once, without the closing steps of EXITS and without a text (the
// Cancel button of the open and save-date boxes).
[[noreturn]] void end_at_once();

// An internal consistency failure: writes an empty line first when asked, then the line
// (which begins "Should not be here"), on the console, and ends through EXITS.
[[noreturn]] void should_not_be_here(std::string_view line, bool empty_line_first = false);

}  // namespace vq2::files
