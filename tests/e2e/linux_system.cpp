// The built programs on Linux, run as a user runs them, on the processor they
// were built for.
#include "tests/e2e/linux_faults.h"
#include "tests/e2e/system.h"

namespace e2e {

#if defined(PROGRAMS_WITHOUT_CXX_LIBRARY)
constexpr bool programs_without_cxx_library = true;
#else
constexpr bool programs_without_cxx_library = false;
#endif

const System& This_System() {
  static const System linux_system = Linux_System(PROGRAMS_PROCESSOR, programs_without_cxx_library);
  return linux_system;
}

Outcome Launch(const std::string& program, const Conditions& conditions) {
  return Run_Program(program, conditions);
}

} // namespace e2e
