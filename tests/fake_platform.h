// A platform that records what the run-time asks of it and fails on demand.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake {

struct Stream_State {
  std::string written;
  // Bytes the stream takes before every further write fails; -1: no end.
  long capacity = -1;
  // The writes, counted from 0, that fail and take nothing, whatever follows.
  std::vector<int> failing_writes;
  int block_writes = 0;
  int char_writes = 0;
  bool unbuffered = false;
};

extern Stream_State input, output, error;
// Every byte written, on either output stream, in the order written.
extern std::string written_in_order;

struct Heap_State {
  std::vector<std::size_t> requests;
  int refuse_from = -1;  // the index of the first request refused; -1: none
  std::size_t slack = 8; // what a block holds beyond its request
  int fill = -1;         // the byte a new block holds; -1: left as it comes
};
extern Heap_State heap;

extern std::map<std::string, std::string> environment;
extern int environment_reads;

extern platform::Fault_Handler fault_handler;

// What Write_Error answers.
extern int write_error;

// Run in place of the next answer of Standard_Output, and forgotten: a fault
// in the middle of whatever asks for the stream, as when the stack runs out
// there. It must not return.
extern void (*interrupt_standard_output)();

// How platform::Exit or Exit_Now ended a run.
struct Exited {
  int status;
  bool at_once; // without the exit work
};

// The innermost Exit_Of's landing, and how the run that jumped to it ended.
extern platform::Landing* exit_landing;
extern Exited exited;

// Runs body as far as the end of the process, which the substitute exit makes
// the end of body: how it ended, or nothing where body returned. The exit
// leaves by the run-time's own long jump, as an error does, rather than by a
// C++ exception. The frames it leaves are the run-time's, built without
// exceptions as the programs have them, and a compiler may build such code
// without what an exception needs to pass through it: on 32-bit Arm a
// [[noreturn]] function built so saves none of the registers that unwinding
// would put back. A long jump needs nothing of them. Like a protected call's
// body, body must hold nothing that needs destroying.
template <class Body> std::optional<Exited> Exit_Of(Body body) {
  platform::Landing landing;
  platform::Landing* const outer = exit_landing;
  exit_landing = &landing;
  // NOLINTNEXTLINE(cert-err52-cpp): the exit leaves by long jump, see above
  if (PLATFORM_SET_LANDING(landing) != 0) {
    exit_landing = outer;
    return exited;
  }
  body();
  exit_landing = outer;
  return std::nullopt;
}

// Puts every stream, the heap, the environment and the fault handler back as
// they are before a test.
void Reset_For_Test();

} // namespace fake
