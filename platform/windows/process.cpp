#include "platform/platform.h"

#include <fenv.h>
#include <stdlib.h>

namespace platform {

const char* Environment_Value(const char* name) {
  return getenv(name);
}

// The x87 unit's power-on state (every exception masked, 64-bit significand,
// round to nearest); the library's own default would keep a 53-bit one.
void Reset_Floating_Point() {
  fesetenv(FE_PC64_ENV);
}

// The library's exit runs the exit work (atexit functions, streams flushed)
// before the process ends.
void Exit(int status) {
  exit(status);
}

void Exit_Now(int status) {
  _Exit(status);
}

// Windows has no spare stack: body runs on the stack it is called on
// (platform.h says where that is).
void Run_On_Spare_Stack(void (*body)()) {
  body();
  __builtin_unreachable();
}

} // namespace platform
