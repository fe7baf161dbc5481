// Runs code in a child process with scripted standard input and captures its standard
// output and exit status: for the paths that end the process and for exact console text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vq2::test {

struct ChildResult {
  bool exited = false;  // ended through exit (not a signal)
  int status = -1;      // the exit status when exited
  std::string out;      // everything written to standard output
};

// Forks, feeds input to the child's standard input, runs body in the child and ends the
// child with status 0 when body returns. The child is another process: the files that the
// test opened through the unit service are not open there (they are the parent's), so body
// opens what it uses itself.
ChildResult run_child(const std::function<void()>& body, std::string_view input = "");

// Runs body in this process and returns what it wrote to standard output, for code that
// returns and works on files this process has open.
std::string capture_output(const std::function<void()>& body);

}  // namespace vq2::test
