// Runs a built program as a user would, under the conditions a test sets,
// and collects what it wrote and how it ended.
#pragma once

#include <optional>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace e2e {

enum class Sink {
  Capture,     // a file whose bytes are returned
  Full,        // a device that is always full
  Closed,      // no stream at all
  Broken_Pipe, // a pipe whose reader has gone
  Shared,      // standard output's own capture, so the order of the two shows
  Slow_Pipe,   // a non-blocking pipe, full at the start, read after a while
  Stuck_Pipe,  // a non-blocking pipe, full at the start, never read
  Pipe,        // a pipe, read as the program writes: no file, so no file-size limit
};

struct Conditions {
  std::vector<std::string> args = {};
  std::vector<std::string> env = {}; // NAME=value; nothing else is passed
  std::string directory = {};        // where the program starts; the test's own when empty
  Sink out = Sink::Capture;
  Sink err = Sink::Capture;
  // Soft limits, as a user's shell sets them; the program may change them.
  std::optional<rlim_t> file_size_limit = {};
  std::optional<rlim_t> stack_limit = {};
  bool hard_stack_limit = false; // the stack limit is the hard one too
  std::optional<rlim_t> open_files = {};
  std::vector<int> blocked_signals = {}; // in the mask the program inherits
  std::vector<int> ignored_signals = {};
  // Queued to the process before it starts, each with a code as a fault of
  // its own would have; they stay pending across exec, blocked.
  std::vector<std::pair<int, int>> pending_signals = {}; // signal, code
  // A seccomp filter makes every change of a signal's action fail.
  bool signal_actions_refused = false;
  bool no_address_randomization = false;
  bool no_proc = false; // a mount namespace without /proc
  int timeout_seconds = 30;
};

struct Outcome {
  std::string out;
  std::string err;
  int status = -1; // the exit status, or -1 when a signal ended it
  int signal = 0;
  bool hung = false;  // killed after the timeout
  bool set_up = true; // false: the conditions could not be made here
};

Outcome Run_Program(const std::string& program, const Conditions& conditions = {});

// Whether the conditions can be made here, for any program.
bool Can_Make(const Conditions& conditions);

// The program by this name in the first folder of PATH that has one, as the
// tests find it when they run, or an empty string where none has. An empty
// entry, which a shell takes for the current folder, names none here: that is
// the test's own.
std::string On_Path(const std::string& name);

} // namespace e2e
