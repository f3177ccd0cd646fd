// Runs of the fault program, each named by what FAULT says, and how each must
// end: the faults it causes with the report of each, and the exceptions that
// called code raises and takes itself, after which the run goes on.
#pragma once

#include "tests/e2e/needs.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// The report that a row's run gives in place of the row's own where the
// system has what need names, and the rule that then names the fault.
struct Report_Instead {
  Need need;
  std::string name;
  std::string message;
  std::string rule = {};
};

struct Fault_Case {
  std::string fault; // what FAULT names
  std::string name;
  std::string message;
  // What the run needs: a processor fault, unless no instruction faults and a
  // call raises it (RaiseException, a division helper).
  Needs needs = {Need::Processor_Faults};
  // The rule by which the platform names the fault, as the error trace gives
  // it, where the row holds it to one.
  std::string rule = {};
  std::optional<Report_Instead> instead = std::nullopt;
};

// Those that every system and processor raises and reports alike.
inline const std::vector<Fault_Case> common_faults = {
    {.fault = "null",
     .name = "PROGRAM_ERROR",
     .message = "EXCEPTION_ACCESS_VIOLATION",
     .needs = {Need::Processor_Faults, Need::Unwatched_Memory}},
    {"read_only", "STORAGE_ERROR", "stack overflow (or erroneous memory access)"},
    {"read_only_unaligned", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
    {"illegal", "PROGRAM_ERROR", "unhandled signal"},
    {"breakpoint", "PROGRAM_ERROR", "unhandled signal"},
};

// Those of x86 programs, on every system.
inline const std::vector<Fault_Case> x86_faults = {
    {"divide", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    // The most negative number divided by -1.
    {.fault = "divide_overflow",
     .name = "CONSTRAINT_ERROR",
     .message = "EXCEPTION_INT_OVERFLOW",
     .needs = {Need::Processor_Faults, Need::Division_Overflow_Told}},
    {.fault = "privileged",
     .name = "PROGRAM_ERROR",
     .message = "EXCEPTION_PRIV_INSTRUCTION",
     .needs = {Need::Processor_Faults, Need::Privileged_Instructions}},
    // lgdt and ltr, which the processor reports as a protection fault.
    {.fault = "privileged_table",
     .name = "PROGRAM_ERROR",
     .message = "EXCEPTION_PRIV_INSTRUCTION",
     .needs = {Need::Processor_Faults, Need::Privileged_Instructions,
               Need::Privileged_Groups_Told}},
    {.fault = "privileged_task",
     .name = "PROGRAM_ERROR",
     .message = "EXCEPTION_PRIV_INSTRUCTION",
     .needs = {Need::Processor_Faults, Need::Privileged_Instructions,
               Need::Privileged_Groups_Told}},
    {.fault = "single_step",
     .name = "PROGRAM_ERROR",
     .message = "EXCEPTION_SINGLE_STEP",
     .needs = {Need::Processor_Faults, Need::Single_Step}},
};

struct Handled_Case {
  std::string fault;
  std::string line; // without its line end
  Needs needs = {Need::Processor_Faults};
};

// Those that every system leaves alike to the code that takes them.
inline const std::vector<Handled_Case> common_handled = {
    {.fault = "caught_exception",
     .line = "          1          3          2",
     .needs = {Need::Cxx_Exceptions}},
};

// A row's name in a test's failure message.
inline void PrintTo(const Fault_Case& row, std::ostream* out) {
  *out << row.fault;
}
inline void PrintTo(const Handled_Case& row, std::ostream* out) {
  *out << row.fault;
}

} // namespace e2e
