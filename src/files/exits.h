// Ending the process: the common exit routine, stop texts and internal failures.
#pragma once

#include <string_view>

namespace vq2::files {

// The common premature exit: closes the GIS layers and the file units, tells the user,
// and ends the process with a non-zero status. Never returns.
[[noreturn]] void EXITS();

// True from the moment EXITS starts until the process has ended.
bool exit_in_progress() noexcept;

// A stop text: shows the text on the console and ends the process at once, without the
// closing steps of EXITS.
[[noreturn]] void stop(std::string_view text);

// An internal consistency failure: writes an empty line first when asked, then the line
// (which begins "Should not be here"), on the console, and ends through EXITS.
[[noreturn]] void should_not_be_here(std::string_view line, bool empty_line_first = false);

}  // namespace vq2::files
