#include "platform/platform.h"

#include <cfenv>
#include <cstdlib>
#include <unistd.h>

namespace platform {

const char* Environment_Value(const char* name) {
  return std::getenv(name);
}

void Reset_Floating_Point() {
  std::fesetenv(FE_DFL_ENV);
}

void Exit(int status) {
  std::exit(status);
}

void Exit_Now(int status) {
  _exit(status);
}

} // namespace platform
