// The faults the fault program causes on Linux, and the report of each.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Fault_Case {
  std::string fault; // what FAULT names
  std::string name;
  std::string message;
};

inline const std::string stack_overflow_message = "stack overflow (or erroneous memory access)";

inline const std::vector<Fault_Case> linux_faults = {
    {"null", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
    {"noncanonical", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
    {"read_only", "STORAGE_ERROR", stack_overflow_message},
    {"read_only_unaligned", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
    {"recursion", "STORAGE_ERROR", stack_overflow_message},
    {"divide", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {"misaligned", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {"privileged", "PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
    {"single_step", "PROGRAM_ERROR", "EXCEPTION_SINGLE_STEP"},
    {"illegal", "PROGRAM_ERROR", "unhandled signal"},
    {"breakpoint", "PROGRAM_ERROR", "unhandled signal"},
};

} // namespace e2e
