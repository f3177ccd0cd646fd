// The built programs on Linux, run as a user runs them, on the processor they
// were built for.
#include "tests/e2e/linux_faults.h"
#include "tests/e2e/system.h"

namespace e2e {

const System& This_System() {
  static const System linux_system = {
    .line_end = "\n",
    .overflow_message = stack_overflow_message,
    .overflow_rule = stack_overflow_rule,
    .faults_not_delivered = nullptr,
    .faults = Linux_Faults(PROGRAMS_PROCESSOR),
    .handled = Linux_Handled(PROGRAMS_PROCESSOR),
#if defined(PROGRAMS_WITHOUT_CXX_LIBRARY)
    .calls_raise_no_exceptions = "the programs are built on musl without a C++ library",
#endif
  };
  return linux_system;
}

Outcome Launch(const std::string& program, const Conditions& conditions) {
  return Run_Program(program, conditions);
}

} // namespace e2e
