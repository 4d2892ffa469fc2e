#pragma once
#include <string>
#include <vector>

namespace korvandel::bench {

// Runs a program from an argument vector (never through a shell: a path is one argument whatever it
// holds), looked up in PATH when it has no slash. Its stdout goes to /dev/null or, with
// RunCapturingOutput, back to the caller; stderr stays ours. Both throw std::runtime_error when the
// program cannot be started, ends by a signal or exits with anything but 0.
void RunQuietly(const std::vector<std::string>& argv);
std::string RunCapturingOutput(const std::vector<std::string>& argv);

}  // namespace korvandel::bench
