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

// What each processor adds to the faults of every processor, what its
// programs run through where another processor would fault, and what it
// lacks that a row needs, with the reason.
struct Processor_Cases {
  std::vector<Fault_Case> faults;
  std::vector<Handled_Case> handled;
  std::map<Need, std::string> lacks = {};
};

// Those of Arm programs, 64-bit and 32-bit alike. Neither Arm has a single
// step that a program can switch on for itself, so neither has that row.
inline const std::vector<Fault_Case> arm_faults = {
    // An exclusive load at an odd address.
    {"misaligned", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"},
    // Raised as an undefined instruction, which is all Linux tells.
    {"privileged", "PROGRAM_ERROR", "unhandled signal"},
};
inline const std::vector<Handled_Case> arm_handled = {
    // A division that overflows does not trap; the quotient is the dividend.
    {.fault = "divide_overflow", .line = "          1-2147483648          2", .needs = {}},
};

// Those of x86-64 programs on Linux alone.
inline const std::string instruction_unreadable = "the signal's code, the instruction unreadable";
inline const std::string divisor_told = "the divisor at the fault, not 0";
// A deliberate access to memory that no memory checker may watch.
inline const Needs unwatched_fault = {Need::Processor_Faults, Need::Unwatched_Memory};
inline const std::vector<Fault_Case> x86_64_linux_faults = {
    // A store at most a page below the stack pointer, at the stack's end, is
    // the stack run out, and so is one near a stack pointer already past the
    // end; one further below is told by the page above it.
    {"stack_pointer_past_end", "STORAGE_ERROR", stack_overflow_message, unwatched_fault,
     stack_overflow_rule},
    {"below_stack_pointer_4096", "STORAGE_ERROR", stack_overflow_message, unwatched_fault,
     stack_overflow_rule},
    {"below_stack_pointer_4100", "STORAGE_ERROR", stack_overflow_message, unwatched_fault,
     "aligned, page above readable"},
    // An address outside the canonical range through the frame pointer or
    // the stack pointer is a stack-segment fault, which Linux gives as
    // SIGBUS, not SIGSEGV: an access violation all the same.
    {"noncanonical_rbp", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION", unwatched_fault,
     "the signal's code"},
    {"noncanonical_rsp", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION", unwatched_fault,
     "the signal's code"},
    // The divisor of the one division that overflows, through FS (a
    // thread's own variable) and through GS.
    {.fault = "divide_overflow_fs",
     .name = "CONSTRAINT_ERROR",
     .message = "EXCEPTION_INT_OVERFLOW",
     .needs = {Need::Processor_Faults, Need::Division_Overflow_Told},
     .rule = divisor_told},
    {.fault = "divide_overflow_gs",
     .name = "CONSTRAINT_ERROR",
     .message = "EXCEPTION_INT_OVERFLOW",
     .needs = {Need::Processor_Faults, Need::Division_Overflow_Told},
     .rule = divisor_told},
    // A divisor that a protection key of the program's own guards, where
    // the system gives one: the fault handler cannot read it, and the divide
    // error is named by its signal's code alone.
    {.fault = "divide_overflow_key_protected",
     .name = "CONSTRAINT_ERROR",
     .message = "EXCEPTION_INT_OVERFLOW",
     .needs = {Need::Processor_Faults, Need::Division_Overflow_Told},
     .rule = divisor_told,
     .instead =
         Report_Instead{Need::Protection_Keys, "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO",
                        "the signal's code, the divisor unreadable"}},
    // Code in a page mapped to be executed only. Where the page cannot be
    // read, neither can the fault handler read the instruction, and the
    // signal's code alone names the fault: a divide error is a division by
    // zero, a general protection fault an access violation. Where it can be,
    // the instruction is decoded as anywhere.
    {.fault = "execute_only_divide",
     .name = "CONSTRAINT_ERROR",
     .message = "EXCEPTION_INT_DIVIDE_BY_ZERO",
     .needs = {Need::Processor_Faults, Need::Native_Instruction_Fetch},
     .rule = "the signal's code",
     .instead = Report_Instead{Need::Execute_Only_Memory, "CONSTRAINT_ERROR",
                               "EXCEPTION_INT_DIVIDE_BY_ZERO", instruction_unreadable}},
    {.fault = "execute_only_divide_overflow",
     .name = "CONSTRAINT_ERROR",
     .message = "EXCEPTION_INT_OVERFLOW",
     .needs = {Need::Processor_Faults, Need::Native_Instruction_Fetch,
               Need::Division_Overflow_Told},
     .rule = divisor_told,
     .instead = Report_Instead{Need::Execute_Only_Memory, "CONSTRAINT_ERROR",
                               "EXCEPTION_INT_DIVIDE_BY_ZERO", instruction_unreadable}},
    {.fault = "execute_only_privileged",
     .name = "PROGRAM_ERROR",
     .message = "EXCEPTION_PRIV_INSTRUCTION",
     .needs = {Need::Processor_Faults, Need::Native_Instruction_Fetch,
               Need::Privileged_Instructions},
     .rule = "the instruction at the fault",
     .instead = Report_Instead{Need::Execute_Only_Memory, "PROGRAM_ERROR",
                               "EXCEPTION_ACCESS_VIOLATION", instruction_unreadable}},
    // An instruction longer than any that executes (15 prefixes, then hlt)
    // faults for its length, whatever it is: an access fault with no address
    // of its own. And one whose prefixes run to the end of a page with
    // nothing mapped after it.
    {.fault = "too_long",
     .name = "PROGRAM_ERROR",
     .message = "EXCEPTION_ACCESS_VIOLATION",
     .needs = {Need::Processor_Faults, Need::Native_Instruction_Fetch},
     .rule = "aligned, page above not readable"},
    {.fault = "too_long_at_page_end",
     .name = "PROGRAM_ERROR",
     .message = "EXCEPTION_ACCESS_VIOLATION",
     .needs = {Need::Processor_Faults, Need::Native_Instruction_Fetch},
     .rule = "aligned, page above not readable"},
};

inline const std::map<std::string, Processor_Cases> processor_cases = {
    {"x86_64",
     {.faults =
          [] {
            std::vector<Fault_Case> cases = x86_faults;
            cases.insert(cases.end(),
                         {
                             {.fault = "noncanonical",
                              .name = "PROGRAM_ERROR",
                              .message = "EXCEPTION_ACCESS_VIOLATION",
                              .needs = {Need::Processor_Faults, Need::Unwatched_Memory}},
                             {.fault = "misaligned",
                              .name = "CONSTRAINT_ERROR",
                              .message = "EXCEPTION_DATATYPE_MISALIGNMENT",
                              .needs = {Need::Processor_Faults, Need::Alignment_Check}},
                         });
            cases.insert(cases.end(), x86_64_linux_faults.begin(), x86_64_linux_faults.end());
            return cases;
          }(),
      .handled = {}}},
    {"aarch64",
     {.faults =
          [] {
            std::vector<Fault_Case> cases = arm_faults;
            cases.push_back({"wild", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"});
            return cases;
          }(),
      .handled =
          [] {
            std::vector<Handled_Case> cases = arm_handled;
            // A division by zero does not trap; the quotient is 0.
            cases.push_back(
                {.fault = "divide", .line = "          1          0          2", .needs = {}});
            return cases;
          }()}},
    {"arm",
     {.faults =
          [] {
            // No access beyond the address space: none is kept from every
            // program, since a 64-bit kernel lets one map almost all of its
            // 4 GiB.
            std::vector<Fault_Case> cases = arm_faults;
            // No division traps, but the helper that divides finds a divisor
            // of 0 and hands it to the fault handler.
            cases.insert(cases.end(), {
                                          {.fault = "divide",
                                           .name = "CONSTRAINT_ERROR",
                                           .message = "EXCEPTION_INT_DIVIDE_BY_ZERO",
                                           .needs = {}},
                                          {.fault = "divide_64",
                                           .name = "CONSTRAINT_ERROR",
                                           .message = "EXCEPTION_INT_DIVIDE_BY_ZERO",
                                           .needs = {}},
                                      });
            return cases;
          }(),
      .handled = arm_handled}},
};

inline const Processor_Cases& Cases_Of(const std::string& processor) {
  auto found = processor_cases.find(processor);
  if (found == processor_cases.end())
    throw std::invalid_argument("no fault cases for the processor " + processor);
  return found->second;
}

inline std::vector<Fault_Case> Linux_Faults(const std::string& processor) {
  const Needs past_stack_top = {Need::Processor_Faults, Need::Unwatched_Memory,
                                Need::Nothing_Above_The_Stack};
  std::vector<Fault_Case> cases = common_faults;
  cases.insert(cases.end(), {
                                {"recursion", "STORAGE_ERROR", stack_overflow_message},
                                {"recursion_unaligned", "STORAGE_ERROR", stack_overflow_message},
                                // Near the stack pointer, but with nothing mapped above.
                                {.fault = "past_stack_top",
                                 .name = "PROGRAM_ERROR",
                                 .message = "EXCEPTION_ACCESS_VIOLATION",
                                 .needs = past_stack_top},
                                {.fault = "past_stack_top_unaligned",
                                 .name = "PROGRAM_ERROR",
                                 .message = "EXCEPTION_ACCESS_VIOLATION",
                                 .needs = past_stack_top},
                                // SIGBUS with BUS_ADRERR, which no kind takes.
                                {"mapped_file_past_end", "PROGRAM_ERROR", "unhandled signal"},
                                // Far above the stack pointer.
                                {.fault = "past_stack_top_deep",
                                 .name = "PROGRAM_ERROR",
                                 .message = "EXCEPTION_ACCESS_VIOLATION",
                                 .needs = past_stack_top},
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

// strace, looked for when the tests run, so that one installed after the build
// serves without another.
inline const std::string& Strace() {
  static const std::string strace = On_Path("strace");
  return strace;
}

// The Linux programs of this build, as they run with nothing between them and
// the system; a runner that stands between says what it keeps for itself.
inline System Linux_System() {
  System system = {
      .line_end = "\n",
      .overflow_message = stack_overflow_message,
      .overflow_rule = stack_overflow_rule,
      .faults = Linux_Faults(PROGRAMS_PROCESSOR),
      .handled = Linux_Handled(PROGRAMS_PROCESSOR),
      .lacks = Cases_Of(PROGRAMS_PROCESSOR).lacks,
  };
  if (PROGRAMS_ON_MUSL)
    system.lacks[Need::Cxx_Exceptions] = "the programs are built on musl without a C++ library";
  else
    system.lacks[Need::Musl_Start_Up] =
        "the programs are not linked against musl: glibc's start-up (and its loader's) ends the "
        "process itself when some of its own calls fail, before the program's first instruction, "
        "and the tests know only musl's one such call";
  if (PROGRAMS_SANITIZED) {
    system.lacks[Need::Unsanitized_Programs] =
        "the programs are built with the sanitizers, whose run-time cannot start like this";
    system.lacks[Need::Strace] = "the programs are built with the sanitizers, whose run-time "
                                 "cannot run under strace";
  } else if (Strace().empty()) {
    system.lacks[Need::Strace] = "no strace on PATH, which makes the programs' system calls fail: "
                                 "install Debian's strace (.ci/install tests does)";
  }
  // A machine may refuse strace the tracing of a process (ptrace), and a
  // parent the filter, the namespace or the limit that it sets for the
  // program before it starts.
  system.probes = {
      {Need::Strace,
       [] {
         const Outcome traced =
             Run_Program(Strace(), {.args = {"-e", "trace=execve", "--", "/bin/sh", "-c", ":"}});
         return traced.err.find("execve(") == std::string::npos
                    ? "strace cannot trace here: " + traced.err
                    : "";
       }},
      {Need::Seccomp_Filter,
       [] {
         return Can_Make({.signal_actions_refused = true})
                    ? ""
                    : "a seccomp filter cannot be set up on this machine";
       }},
      {Need::Hidden_Proc,
       [] {
         return Can_Make({.no_proc = true}) ? ""
                                            : "a mount namespace without /proc cannot be set up "
                                              "on this machine";
       }},
      {Need::Descriptor_Limit,
       [] {
         return Can_Make({.open_files = 3}) ? ""
                                            : "a limit of three descriptors cannot be set up on "
                                              "this machine";
       }},
      {Need::Unlimited_Stack,
       [] {
         rlimit limit;
         return getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_max == RLIM_INFINITY
                    ? ""
                    : "the hard stack limit is not unlimited here";
       }},
  };
  return system;
}

} // namespace e2e
