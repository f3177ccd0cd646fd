#include "platform/platform.h"

#include <cfenv>
#include <cstdlib>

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

} // namespace platform
