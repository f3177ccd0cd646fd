#include "platform/platform.h"

#include <fenv.h>
#include <stdlib.h>
#include <unistd.h>

namespace platform {

// As getenv, but a variable whose first character differs costs a comparison
// here rather than a call to strncmp: a complete run reads the environment
// once, for its one variable, and the environment's size should add next to
// nothing to the run's cost.
const char* Environment_Value(const char* name) {
  if (environ == nullptr) return nullptr;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* p = *entry;
    const char* n = name;
    while (*n != '\0' && *p == *n) {
      ++p;
      ++n;
    }
    if (*n == '\0' && *p == '=') return p + 1;
  }
  return nullptr;
}

void Reset_Floating_Point() {
  fesetenv(FE_DFL_ENV);
}

void Exit(int status) {
  exit(status);
}

void Exit_Now(int status) {
  _exit(status);
}

} // namespace platform
