// A platform that records what the run-time asks of it and fails on demand.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <map>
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

// Thrown by platform::Exit, so that a test sees the end of the process.
struct Exited {
  int status;
  bool at_once; // without the exit work
};

// Puts every stream, the heap, the environment and the fault handler back as
// they are before a test.
void Reset_For_Test();

} // namespace fake
