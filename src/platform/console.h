// The console: standard output and standard input.
//
// Written text reaches standard output at once after a quiet spell, and otherwise within a
// short time while more follows; it is always out before input is read (prompts, pauses,
// message boxes in their console form), when flush or flush_pending is called (every
// exported routine calls flush_pending before it returns to the host) and at the end of the
// process. A burst of progress lines thus costs a few system calls, not one per line.
#pragma once

#include <string>
#include <string_view>

namespace vq2::platform::console {

// Writes text; with advance the line is ended, without it the line stays open and the next
// write continues it. A layout that begins with a line break writes "" first.
void write(std::string_view text, bool advance = true);

// Reads one line from standard input without its line end (and without a trailing CR).
// Returns false at the end of the input, leaving line empty. Before it waits, the buffered
// output of every open unit is written to its file.
bool read_line(std::string& line);

// The console pause: shows the text on a line of its own and waits for Enter. Returns false
// when the input has ended instead.
bool pause(std::string_view text);

// Writes out everything written so far.
void flush();

namespace detail {
extern constinit bool g_pending;  // written and not yet flushed
}  // namespace detail

// As flush, where the routine holds nothing half done (as it returns): standard output may be
// a pipe that its reader leaves full for any time, and the end of the process does not wait
// for a routine stuck here.
void flush_outside();

// As flush_outside, when anything written is still held; nearly free otherwise.
inline void flush_pending() {
  if (detail::g_pending) flush_outside();
}

}  // namespace vq2::platform::console
