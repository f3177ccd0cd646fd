// Runs of the fault program, each named by what FAULT says, and how each must
// end: the faults it causes with the report of each, and the exceptions that
// called code raises and takes itself, after which the run goes on.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Fault_Case {
  std::string fault; // what FAULT names
  std::string name;
  std::string message;
  bool processor = true; // a processor fault, not an exception raised by a call
  // Why the fault cannot be caused here as a program would meet it (the
  // processor has none such, or the emulator lays out memory its own way),
  // or null when it can.
  const char* not_raised = nullptr;
};

// Those that every system and processor raises and reports alike.
inline const std::vector<Fault_Case> common_faults = {
    {"null", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
    {"read_only", "STORAGE_ERROR", "stack overflow (or erroneous memory access)"},
    {"read_only_unaligned", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
    {"illegal", "PROGRAM_ERROR", "unhandled signal"},
    {"breakpoint", "PROGRAM_ERROR", "unhandled signal"},
};

// Those of x86 programs, on every system.
inline const std::vector<Fault_Case> x86_faults = {
    {"divide", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    // The most negative number divided by -1.
    {"divide_overflow", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
    {"privileged", "PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
    // lgdt and ltr, which the processor reports as a protection fault.
    {"privileged_table", "PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
    {"privileged_task", "PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
    {"single_step", "PROGRAM_ERROR", "EXCEPTION_SINGLE_STEP"},
};

struct Handled_Case {
  std::string fault;
  std::string line; // without its line end
  bool processor = true;
};

// Those that every system leaves alike to the code that takes them.
inline const std::vector<Handled_Case> common_handled = {
    {"caught_exception", "          1          3          2", false},
};

} // namespace e2e
