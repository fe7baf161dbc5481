// Write failures arranged by a test: a file that cannot be written after it was opened, as
// on a disk that has filled up.
#pragma once

#include <cstddef>
#include <string>

namespace vq2::test {

// From now on every write of this process to the file fails with "No space left on device":
// each descriptor open on the file is redirected to /dev/full, so reads through those
// descriptors give NUL bytes from then on. Opens and other files are unaffected. Meant for the child process of a test. False when it cannot be arranged
// here (no /dev/full or /proc/self/fd, or the file is not open in this process).
bool fill_disk_for(const std::string& path);

// Mounts a file system of its own, of the given size, on the existing folder, seen by this
// process alone (a mount namespace of its own, made by the process as root or in a user
// namespace). Meant for the child process of a test. False when it cannot be arranged here.
bool small_file_system(const std::string& folder, std::size_t bytes);

// Fills the file system of the folder: a file of the name is written until no space is left.
// False when it could not be written at all.
bool fill_file_system(const std::string& filler);

}  // namespace vq2::test
