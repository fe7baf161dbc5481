// The descriptors that the unit service holds, by number, so that a child made by fork can
// close exactly those: the parent's files stay the parent's.
//
// The registry takes no lock: a fork from another thread, or from a host's fork handler, never
// waits for an open or a close, however long that takes (the open of a named pipe waits for
// its other end). A descriptor's mark is set after its open returns and before a lock is taken
// on it, and cleared after its unlock and before its close. The kernel copies a child's
// descriptors before its memory, so an open or a close on another thread does not begin while
// a fork is under way (it waits for the fork, never the fork for it); one under way when the
// fork began may leave the child that one descriptor unmarked (closed when the child runs
// another program).
#pragma once

#include <sys/types.h>

namespace vq2::platform::detail {

// open(2) for the unit service, the descriptor marked as held. Descriptor numbers from 2^20
// up are refused (EMFILE): the registry covers the numbers below.
int open_descriptor(const char* path, int flags, mode_t mode) noexcept;

// A duplicate of the process's own descriptor fd (close-on-exec), marked as held.
int duplicate_descriptor(int fd) noexcept;

// Clears the mark, then closes the descriptor.
int close_descriptor(int fd) noexcept;

// The fork handlers' part: a fork begins on this thread, has ended in the parent, or in the
// child, which closes every descriptor marked as held and clears the marks. Only system calls
// and plain memory access, for a fork handler.
void fork_begins() noexcept;
void fork_ended_in_parent() noexcept;
void fork_ended_in_child() noexcept;

}  // namespace vq2::platform::detail
