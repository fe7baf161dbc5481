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
// child with status 0 when body returns.
ChildResult run_child(const std::function<void()>& body, std::string_view input = "");

}  // namespace vq2::test
