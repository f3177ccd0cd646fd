// The programs of a Linux build for another processor, run under Debian's
// user-mode emulator for it: the same Linux, the same table of cases, with the
// faults of the programs' own processor. The emulator passes the programs'
// system calls, signals and their masks through, but keeps for itself the
// process's resource limits and a fault signal pending when it starts, and
// maps memory of its own right above the program's stack.
#include "tests/e2e/linux_faults.h"
#include "tests/e2e/system.h"

#include <gtest/gtest.h>
#include <regex>

namespace e2e {

const System& This_System() {
  static const System emulated = [] {
    System system = Linux_System();
    system.runner = {EMULATOR};
    system.lacks.insert({
        {Need::Descriptor_Limit, "the emulator needs descriptors of its own to load the program"},
        {Need::Stack_Limit, "the emulator gives the program a stack of a fixed size, made before "
                            "the program starts, which no limit changes"},
        {Need::Pending_Signals, "a fault signal pending when the emulator starts is taken by the "
                                "emulator for a fault of its own"},
        {Need::Nothing_Above_The_Stack,
         "the emulator keeps memory of its own mapped right above the program's stack"},
    });
    return system;
  }();
  return emulated;
}

Outcome Launch(const std::string& program, const Conditions& conditions) {
  Conditions emulated = conditions;
  emulated.args.insert(emulated.args.begin(), program);
  Outcome run = Run_Program(EMULATOR, emulated);
  // A program that a signal ends is ended by it under the emulator too, which
  // then says so itself; that line is the emulator's, not the program's.
  static const std::regex signal_line("qemu: uncaught target signal [0-9]+ \\([^)]*\\)"
                                      "( - core dumped)?\n$");
  if (run.signal != 0) run.err = std::regex_replace(run.err, signal_line, "");
  // Whatever the program does, the emulator may neither crash nor hang, nor
  // speak for itself otherwise.
  EXPECT_FALSE(run.hung) << program;
  EXPECT_EQ(run.err.find("qemu:"), std::string::npos) << run.err;
  return run;
}

} // namespace e2e
