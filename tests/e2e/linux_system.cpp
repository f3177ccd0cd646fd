// The built programs on Linux, run as a user runs them, on the processor they
// were built for.
#include "tests/e2e/linux_faults.h"
#include "tests/e2e/system.h"

namespace e2e {

const System& This_System() {
  static const System linux_system = Linux_System();
  return linux_system;
}

Outcome Launch(const std::string& program, const Conditions& conditions) {
  return Run_Program(program, conditions);
}

} // namespace e2e
