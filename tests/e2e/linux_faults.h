// The faults the fault program causes on Linux, and the report of each.
#pragma once

#include "tests/e2e/fault_cases.h"

#include <stdexcept>

namespace e2e {

inline const std::string stack_overflow_message = "stack overflow (or erroneous memory access)";

inline const std::vector<Fault_Case> linux_faults = [] {
  std::vector<Fault_Case> cases = common_faults;
  cases.insert(cases.end(),
               {
                   {"noncanonical", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
                   {"recursion", "STORAGE_ERROR", stack_overflow_message},
                   {"recursion_unaligned", "STORAGE_ERROR", stack_overflow_message},
                   {"misaligned", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"},
               });
  return cases;
}();

// The row of the fault that FAULT names.
inline const Fault_Case& Linux_Fault(const std::string& fault) {
  for (const Fault_Case& row : linux_faults)
    if (row.fault == fault) return row;
  throw std::invalid_argument(fault);
}

} // namespace e2e
