// The faults the fault program causes on Linux, and the report of each, for
// the processor that the programs were built for.
#pragma once

#include "tests/e2e/fault_cases.h"
#include "tests/e2e/system.h"

#include <map>
#include <stdexcept>

namespace e2e {

inline const std::string stack_overflow_message = "stack overflow (or erroneous memory access)";
inline const std::string stack_overflow_rule = "near the stack pointer, at the stack's end";

// What each processor adds to the faults of every processor, and what its
// programs run through where another processor would fault.
struct Processor_Cases {
  std::vector<Fault_Case> faults;
  std::vector<Handled_Case> handled;
};

inline const std::map<std::string, Processor_Cases> processor_cases = {
    {"x86_64",
     {[] {
        std::vector<Fault_Case> cases = x86_faults;
        cases.insert(cases.end(),
                     {
                         {"noncanonical", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
                         {"misaligned", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"},
                     });
        return cases;
      }(),
      {}}},
    {"aarch64",
     {{
          {"wild", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
          // An exclusive load at an odd address.
          {"misaligned", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"},
          // Raised as an undefined instruction, which is all Linux tells.
          {"privileged", "PROGRAM_ERROR", "unhandled signal"},
          {"single_step", "PROGRAM_ERROR", "EXCEPTION_SINGLE_STEP", true,
           "arm64 has no single step that a program can switch on for itself"},
      },
      {
          // A division by zero does not trap; the quotient is 0.
          {"divide", "          1          0          2"},
          // Nor does one that overflows; the quotient is the dividend.
          {"divide_overflow", "          1-2147483648          2"},
      }}},
    {"arm",
     {{
          // No division traps, but the helper that divides finds a divisor of
          // 0 and hands it to the fault handler.
          {"divide", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
          {"divide_64", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
          // An exclusive load at an odd address.
          {"misaligned", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"},
          // Raised as an undefined instruction, which is all Linux tells.
          {"privileged", "PROGRAM_ERROR", "unhandled signal"},
          {"single_step", "PROGRAM_ERROR", "EXCEPTION_SINGLE_STEP", true,
           "32-bit Arm has no single step that a program can switch on for itself"},
      },
      {
          // The helper's quotient that overflows is the dividend.
          {"divide_overflow", "          1-2147483648          2"},
      }}},
};

inline const Processor_Cases& Cases_Of(const std::string& processor) {
  auto found = processor_cases.find(processor);
  if (found == processor_cases.end())
    throw std::invalid_argument("no fault cases for the processor " + processor);
  return found->second;
}

inline std::vector<Fault_Case> Linux_Faults(const std::string& processor) {
  std::vector<Fault_Case> cases = common_faults;
  cases.insert(cases.end(),
               {
                   {"recursion", "STORAGE_ERROR", stack_overflow_message},
                   {"recursion_unaligned", "STORAGE_ERROR", stack_overflow_message},
                   // Near the stack pointer, but with nothing mapped above.
                   {"past_stack_top", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
                   {"past_stack_top_unaligned", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
               });
  const std::vector<Fault_Case>& own = Cases_Of(processor).faults;
  cases.insert(cases.end(), own.begin(), own.end());
  return cases;
}

// The row of the fault that FAULT names.
inline Fault_Case Linux_Fault(const std::string& processor, const std::string& fault) {
  for (const Fault_Case& row : Linux_Faults(processor))
    if (row.fault == fault) return row;
  throw std::invalid_argument(fault);
}

inline std::vector<Handled_Case> Linux_Handled(const std::string& processor) {
  std::vector<Handled_Case> cases = common_handled;
  const std::vector<Handled_Case>& own = Cases_Of(processor).handled;
  cases.insert(cases.end(), own.begin(), own.end());
  return cases;
}

// The Linux programs of a processor, as they run with nothing between them and
// the system; a runner that stands between says what it keeps for itself.
inline System Linux_System(const std::string& processor, bool without_cxx_library) {
  return {
      .line_end = "\n",
      .overflow_message = stack_overflow_message,
      .overflow_rule = stack_overflow_rule,
      .faults_not_delivered = nullptr,
      .faults = Linux_Faults(processor),
      .handled = Linux_Handled(processor),
      .calls_raise_no_exceptions =
          without_cxx_library ? "the programs are built on musl without a C++ library" : nullptr,
  };
}

} // namespace e2e
