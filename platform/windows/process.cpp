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

// The report needs no stack of its own here: it is called where the error's
// jump has brought it, near the top of the main stack (platform.h).
void Run_On_Spare_Stack(void (*body)()) {
  body();
  __builtin_unreachable();
}

} // namespace platform
