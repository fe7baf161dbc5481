/*
 * Runs test code with standard input or output redirected. run_child forks, makes a temporary file
 * holding the scripted input the child's descriptor 0 and a pipe its descriptor 1, then collects
 * the pipe's text and the wait status. capture_output points this process's descriptor 1 at a
 * temporary file while body runs, then restores it and reads the file back.
 */
#include "support/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/console.h"

namespace vq2::test {

ChildResult run_child(const std::function<void()>& body, std::string_view input) {
  // Flushes every output stream before forking, so text still buffered is not written a second
  // time by the child.
  std::fflush(nullptr);
  FILE* in = std::tmpfile();
  if (!in) throw std::runtime_error("tmpfile");
  std::fwrite(input.data(), 1, input.size(), in);
  std::fflush(in);
  // The child's descriptor 0 shares this file's offset, so the input must be rewound to its start
  // before the fork.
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
    // Clears any end-of-file or error state stdin inherited, so the child's reads start afresh.
    std::clearerr(stdin);
    body();
    // Ends the child here so it never returns into the test; exit also flushes stdout into the
    // pipe.
    std::exit(0);
  }
  std::fclose(in);
  close(fds[1]);
  ChildResult r;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    // Read gives 0 only when no write end is open, which is why the parent closed its own copy
    // first.
    if (n <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  r.exited = WIFEXITED(ws);
  // A child ended by a signal gets -1.
  r.status = r.exited ? WEXITSTATUS(ws) : -1;
  return r;
}

std::string capture_output(const std::function<void()>& body) {
  platform::console::flush();
  std::fflush(stdout);
  FILE* out = std::tmpfile();
  if (!out) throw std::runtime_error("tmpfile");
  const int saved = dup(1);
  dup2(fileno(out), 1);
  body();
  platform::console::flush();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  std::rewind(out);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  std::fclose(out);
  return text;
}

}  // namespace vq2::test
