// Runs a built program as a user would, under the conditions a test sets,
// and collects what it wrote and how it ended.
#pragma once

#include <string>
#include <sys/resource.h>
#include <vector>

namespace e2e {

enum class Sink {
  Capture,     // a file whose bytes are returned
  Full,        // a device that is always full
  Closed,      // no stream at all
  Broken_Pipe, // a pipe whose reader has gone
  Shared,      // standard output's own capture, so the order of the two shows
};

struct Conditions {
  std::vector<std::string> args = {};
  std::vector<std::string> env = {}; // NAME=value; nothing else is passed
  Sink out = Sink::Capture;
  Sink err = Sink::Capture;
  rlim_t file_size_limit = RLIM_INFINITY;
  rlim_t stack_limit = 0; // 0: as inherited
};

struct Outcome {
  std::string out;
  std::string err;
  int status = -1; // the exit status, or -1 when a signal ended it
  int signal = 0;
};

Outcome Run_Program(const std::string& program, const Conditions& conditions = {});

} // namespace e2e
