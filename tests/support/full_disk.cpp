/*
 * Arranges write failures for tests. fill_disk_for swaps each descriptor this process has open on
 * a file for /dev/full. small_file_system mounts a size-limited tmpfs on a folder inside a mount
 * namespace of this process's own. fill_file_system writes a filler file until such a file system
 * has no space left.
 */
#include "support/full_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vq2::test {

bool fill_disk_for(const std::string& path) {
  struct stat file {};
  // The file is matched by device and inode, so descriptors opened through another path to the
  // same file match too.
  if (::stat(path.c_str(), &file) != 0) return false;
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return false;
  std::vector<int> fds;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(dir)) {
      struct stat st {};
      // Atoi of "." or ".." gives 0, so those entries are skipped by their first character rather
      // than by number.
      const int fd = std::atoi(e->d_name);
      if (e->d_name[0] != '.' && fd != full && ::fstat(fd, &st) == 0 && st.st_dev == file.st_dev &&
          st.st_ino == file.st_ino)
        fds.push_back(fd);
    }
    ::closedir(dir);
  }
  bool any = false;
  // Dup3 replaces each descriptor in place and keeps its number, so code holding it keeps writing
  // to it. It comes before "|| any" so every descriptor is replaced, not only the first.
  for (const int fd : fds) any = ::dup3(full, fd, O_CLOEXEC) == fd || any;
  ::close(full);
  return any;
}

namespace {

bool write_text_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

}  // namespace

bool small_file_system(const std::string& folder, std::size_t bytes) {
  // A new mount namespace needs privilege; without it the user namespace below supplies it.
  if (::unshare(CLONE_NEWNS) != 0) {
    // Not root: a user namespace of its own maps this user to its root.
    const std::string uid = std::to_string(::getuid());
    const std::string gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // Writing "deny" here is required before an unprivileged process may write gid_map; its result
    // is not checked.
    write_text_file("/proc/self/setgroups", "deny");
    // "0 1000 1" maps one id: root inside the namespace is user 1000 outside.
    if (!write_text_file("/proc/self/uid_map", "0 " + uid + " 1") ||
        !write_text_file("/proc/self/gid_map", "0 " + gid + " 1"))
      return false;
  }
  // Nothing mounted here reaches the other namespaces.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // A tmpfs size option in bytes, e.g. 65536 gives "size=65536".
  const std::string options = "size=" + std::to_string(bytes);
  return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool fill_file_system(const std::string& filler) {
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  static const std::string block(4096, 'f');
  std::size_t total = 0;
  for (;;) {
    const ssize_t w = ::write(fd, block.data(), block.size());
    // The loop ends when a write fails (no space) or writes nothing; a short last write is counted
    // and the next one ends it.
    if (w <= 0) break;
    total += static_cast<std::size_t>(w);
  }
  // The last bytes a page would not take.
  while (::write(fd, "f", 1) == 1) ++total;
  ::close(fd);
  // True when at least one byte went into the file.
  return total > 0;
}

}  // namespace vq2::test
