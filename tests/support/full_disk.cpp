#include "support/full_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vq2::test {

bool fill_disk_for(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return false;
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return false;
  std::vector<int> fds;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(dir)) {
      struct stat st {};
      const int fd = std::atoi(e->d_name);
      if (e->d_name[0] != '.' && fd != full && ::fstat(fd, &st) == 0 && st.st_dev == file.st_dev &&
          st.st_ino == file.st_ino)
        fds.push_back(fd);
    }
    ::closedir(dir);
  }
  bool any = false;
  for (const int fd : fds) any = ::dup3(full, fd, O_CLOEXEC) == fd || any;
  ::close(full);
  return any;
}

}  // namespace vq2::test
