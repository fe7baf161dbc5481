#include "support/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vq2::test {

ChildResult run_child(const std::function<void()>& body, std::string_view input) {
  std::fflush(nullptr);
  FILE* in = std::tmpfile();
  if (!in) throw std::runtime_error("tmpfile");
  std::fwrite(input.data(), 1, input.size(), in);
  std::fflush(in);
  std::rewind(in);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(fds[0]);
    dup2(fileno(in), 0);
    dup2(fds[1], 1);
    close(fds[1]);
    std::clearerr(stdin);
    body();
    std::exit(0);
  }
  std::fclose(in);
  close(fds[1]);
  ChildResult r;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  r.exited = WIFEXITED(ws);
  r.status = r.exited ? WEXITSTATUS(ws) : -1;
  return r;
}

}  // namespace vq2::test
