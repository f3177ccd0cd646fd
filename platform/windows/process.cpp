#include "platform/platform.h"

#include <cfenv>
#include <cstdlib>

namespace platform {

const char* Environment_Value(const char* name) {
  return std::getenv(name);
}

// The x87 unit's power-on state (every exception masked, 64-bit significand,
// round to nearest); the library's own default would keep a 53-bit one.
void Reset_Floating_Point() {
  std::fesetenv(FE_PC64_ENV);
}

// The library's exit runs the exit work (atexit functions, streams flushed)
// before the process ends.
void Exit(int status) {
  std::exit(status);
}

void Exit_Now(int status) {
  std::_Exit(status);
}

// The system keeps part of the stack back for a thread whose stack overflowed
// (faults.cpp), and the report runs within it.
void Run_On_Spare_Stack(void (*body)()) {
  body();
  __builtin_unreachable();
}

} // namespace platform
