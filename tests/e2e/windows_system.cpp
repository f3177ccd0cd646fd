// Windows, under Wine: how its programs are started, in the bytes Windows
// writes (each LF leaves as CR LF), and what it lacks, for every test binary
// of its programs.
#include "tests/e2e/system.h"
#include "tests/e2e/wine.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// failing_calls_parent's status where the system cannot map memory shared
// with the program.
constexpr int parent_cannot_share = 3;

} // namespace

namespace e2e {

const System& This_System() {
  static const System windows = [] {
    System system = {
        .line_end = "\r\n",
        .overflow_message = e2e::overflow_message,
        .overflow_rule = "the exception code",
        .faults = common_faults,
        .handled = common_handled,
    };
    if (e2e::Wine_Emulated()) {
      system.lacks[Need::Native_X86] = e2e::emulated_reason;
      system.lacks[Need::Processor_Faults] = e2e::emulated_reason;
    }
    system.faults.insert(system.faults.end(), e2e::x86_faults.begin(), e2e::x86_faults.end());
    // Wine makes these exceptions of the kernel's signals, which do not tell
    // them apart as Windows does.
    system.lacks.insert({
        {Need::Division_Overflow_Told, "Wine reports a division that overflows as the kernel "
                                       "does, as a division by zero"},
        {Need::Privileged_Groups_Told, "Wine reports a privileged instruction of the 0F 00 and "
                                       "0F 01 groups as an access violation"},
    });
    // The system's codes that no instruction raises here come through
    // RaiseException.
    system.faults.insert(
        system.faults.end(),
        {
            {"recursion", "STORAGE_ERROR", system.overflow_message},
            {"code=C0000095", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW", {}},
            {"code=C000008C", "CONSTRAINT_ERROR", "EXCEPTION_ARRAY_BOUNDS_EXCEEDED", {}},
            {"code=80000002", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT", {}},
            {"code=C0000025", "PROGRAM_ERROR", "EXCEPTION_NONCONTINUABLE_EXCEPTION", {}},
            {"code=C0000026", "PROGRAM_ERROR", "EXCEPTION_INVALID_DISPOSITION", {}},
            {"code=E0000001", "PROGRAM_ERROR", "unhandled signal", {}},
            // An access violation raised without the address it names.
            {.fault = "code=C0000005",
             .name = "PROGRAM_ERROR",
             .message = "EXCEPTION_ACCESS_VIOLATION",
             .needs = {},
             .rule = "no address given"},
            // Aligned, below a page that is committed but that the process may
            // not read: no stack's end.
            {.fault = "below_no_access",
             .name = "PROGRAM_ERROR",
             .message = "EXCEPTION_ACCESS_VIOLATION",
             .rule = "aligned, page above not readable"},
            {.fault = "below_guard_page",
             .name = "PROGRAM_ERROR",
             .message = "EXCEPTION_ACCESS_VIOLATION",
             .rule = "aligned, page above not readable"},
            // With too little stack left to dispatch a second fault: telling
            // the fault apart must not cause one.
            {"low_stack:null", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
            {"low_stack:read_only", "STORAGE_ERROR", "stack overflow (or erroneous memory access)"},
            {"low_stack:divide", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
            {"low_stack:code=E0000001", "PROGRAM_ERROR", "unhandled signal", {}},
        });
    // failing_calls_parent maps its stubs into the program.
    system.probes[Need::Shared_Memory] = [] {
      const std::filesystem::path folder =
          std::filesystem::temp_directory_path() / ("shared_memory." + std::to_string(getpid()));
      std::filesystem::create_directories(folder);
      const Outcome parent =
          Run_Wine(FAILING_CALLS_PARENT,
                   {.args = {Windows_Path(folder), "60", "pipe", Windows_Path(PROGRAM)},
                    .timeout_seconds = 90});
      std::filesystem::remove_all(folder);
      return parent.status == parent_cannot_share
                 ? "the system cannot map memory shared with the program: " + parent.err
                 : "";
    };
    if (e2e::Is_64_Bit(PROGRAM))
      system.faults.push_back({"noncanonical", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"});
    // OutputDebugStringA raises an exception and takes it; IsBadReadPtr
    // takes the fault of its own read, and answers 1.
    system.handled.insert(
        system.handled.end(),
        {
            {.fault = "debug_string", .line = "          1          2", .needs = {}},
            {"bad_read_ptr", "          1          1          2"},
        });
    return system;
  }();
  return windows;
}

// A full pipe that does not block is the Windows kind, made by
// full_pipe_parent: Wine holds a write to a full non-blocking Linux pipe until
// it has room (doc/windows.md). The parent starts the program with no
// arguments, and the stream that is not the pipe is the parent's own.
Outcome Launch(const std::string& program, const Conditions& conditions) {
  const auto full = [](Sink sink) { return sink == Sink::Slow_Pipe || sink == Sink::Stuck_Pipe; };
  if (!full(conditions.out) && !full(conditions.err)) return Run_Under_Wine(program, conditions);
  EXPECT_TRUE(conditions.args.empty()) << "full_pipe_parent gives the program no arguments";
  EXPECT_FALSE(full(conditions.out) && full(conditions.err)) << "one full pipe at a time";
  const bool out = full(conditions.out);
  const Sink sink = out ? conditions.out : conditions.err;
  Conditions parent = conditions;
  parent.args = {sink == Sink::Slow_Pipe ? "drain" : "never", out ? "out" : "err",
                 Windows_Path(program), "4096"};
  (out ? parent.out : parent.err) = Sink::Capture;
  parent.timeout_seconds = std::max(conditions.timeout_seconds, 90);
  return Run_Under_Wine(FULL_PIPE_PARENT, parent);
}

} // namespace e2e
