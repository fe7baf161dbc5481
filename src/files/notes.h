// Shared by the file-unit routines: console and log lines, the echo rule of the open and
// close notes, and the captions and line breaks of their message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vq2::files {

// The line break inside a message box text.
inline constexpr char kBoxBreak = '\r';

// A line to the log unit when it is 1 or more, written through to the file at once; advance
// false leaves the line open.
void log_text(int32_t log, std::string_view text, bool advance = true);

// A line to the console and to the log unit (1 or more), without consulting an echo switch.
void console_and_log(int32_t log, std::string_view text, bool advance = true);

// An open or close note: to the console when echoScreen or verboseEcho is true, to the log
// unit (1 or more) when echoLog or verboseEcho is true.
void echo_note(int32_t log, std::string_view text, bool advance = true);

// s between double quotes.
std::string quoted(std::string_view s);

// programName without trailing blanks.
std::string program_caption();
// programName and simulationName, each without trailing blanks, with one blank between.
std::string run_caption();

}  // namespace vq2::files
