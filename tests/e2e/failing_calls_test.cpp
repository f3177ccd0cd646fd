// The Linux sweep of the failing calls (failing_calls.h): strace makes the
// program's system calls fail, one at a time, as a seccomp filter or a failing
// device can, each with every error of a list.
#include "tests/e2e/expected.h"
#include "tests/e2e/failing_calls.h"
#include "tests/e2e/linux_faults.h"
#include "tests/e2e/system.h"

#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace e2e::failing {
namespace {

const std::string line_end = "\n";

// Every call is made to return each of these, whether or not its manual page
// lists the error: a seccomp filter can make any call return any error.
const std::vector<std::string> errors = {"EINTR",  "EAGAIN", "EIO",    "ENOSPC", "EPIPE", "EFBIG",
                                         "ENOMEM", "EPERM",  "ENOSYS", "EFAULT", "EINVAL"};

// Calls that are traced but never failed. execve starts the road: failed, the
// program never runs and the failure is the parent's own to report. exit and
// exit_group end the process and never return, so they cannot fail.
// rt_sigreturn resumes the code that a signal interrupted and has no caller
// to return an error to.
const std::set<std::string> never_failed = {"execve", "exit", "exit_group", "rt_sigreturn"};

std::string Fault_Report(const std::string& fault) {
  const Fault_Case row = Linux_Fault(PROGRAMS_PROCESSOR, fault);
  return Report_Pattern(row.name, row.message, line_end);
}

// A road of the fault program: its first field, then the fault that FAULT
// names, by the signal.
Road Faulting(std::string name, const std::string& fault, int signal,
              bool overflows_stack = false) {
  return {.name = std::move(name),
          .command = {FAULT_PROGRAM},
          .env = {"FAULT=" + fault},
          .out = "          1" + line_end,
          .report = Fault_Report(fault),
          .fault_signal = signal,
          .overflows_stack = overflows_stack};
}

// Adding a road is adding a row. A launcher before the program gives the
// program's own process what a parent cannot hand over through strace's fork
// (a pending signal, a filter of its system calls); the calls before the last
// execve are the launcher's and are not failed.
std::vector<Road> Roads() {
  const std::string whole_line = Fields_Pattern(7, line_end);
  std::vector<Road> roads = {
      {.name = "a complete run", .command = {PROGRAM}, .out = whole_line},
      {.name = "the memory limit",
       .command = {PROGRAM},
       .env = {"QUIL_MEMORY_LIMIT=5"},
       .report = Report_Pattern("STORAGE_ERROR", "heap memory limit exceeded", line_end)},
      {.name = "a failed check",
       .command = {CHECK_FAILS_PROGRAM},
       .out = Fields_Pattern(6, line_end),
       .report = Failed_Check_Pattern(line_end)},
      Faulting("a null access", "null", SIGSEGV),
      Faulting("a runaway recursion", "recursion", SIGSEGV, /*overflows_stack=*/true),
      Faulting("a read past the stack's top", "past_stack_top", SIGSEGV),
      {.name = "a fault signal the parent left pending",
       .command = {HOSTILE_PARENT,
                   "pending=" + std::to_string(SIGSEGV) + ":" + std::to_string(SEGV_MAPERR),
                   PROGRAM},
       .out = whole_line},
      {.name = "the signals' actions refused",
       .command = {HOSTILE_PARENT, "refuse_signal_actions", PROGRAM},
       .out = whole_line},
  };
  // The handler asks the system for the base of FS, which the fault's
  // context does not hold, to read the divisor; where it cannot, the fault
  // is named by its signal's code alone.
  if (std::string(PROGRAMS_PROCESSOR) == "x86_64") {
    Road& division = roads.emplace_back(Faulting(
        "a division that overflows, its divisor through FS", "divide_overflow_fs", SIGFPE));
    division.naming_call = "arch_prctl(ARCH_GET_FS,";
    division.report_unnamed = Fault_Report("divide");
  }
  return roads;
}

std::optional<End> Usual_Effect(const Road& road, const Call& call) {
  // The C library sets its thread pointer before the program's first
  // instruction, and stops the process by a fault when it cannot.
  if (call.traced.starts_with("arch_prctl(ARCH_SET_FS,")) return End{.signal = SIGSEGV};
  if (road.fault_signal == 0) return {};
  // With no spare stack, the handler of a stack overflow has no stack to run on.
  if (road.overflows_stack && call.traced.starts_with("sigaltstack("))
    return End{.signal = road.fault_signal};
  // The fault's own handler was not installed.
  if (call.traced.starts_with("rt_sigaction(SIG" + std::string(sigabbrev_np(road.fault_signal)) +
                              ", {sa_handler=0x"))
    return End{.signal = road.fault_signal};
  return {};
}

Stream Stream_Of(int fd) {
  if (fd == STDOUT_FILENO) return Stream::Out;
  if (fd == STDERR_FILENO) return Stream::Err;
  return Stream::Other;
}

// The program's calls in the trace, from its last execve: the launcher's
// before it are not the program's.
std::vector<Call> Program_Calls(const std::string& trace) {
  static const std::regex traced_call(R"(([a-z0-9_]+)\((.*)\) += (.*))");
  std::vector<Call> calls;
  std::map<std::string, int> seen;
  std::size_t on_error_stream = 0;
  [[maybe_unused]] bool counting = false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch call;
    if (!std::regex_match(line, call, traced_call)) continue; // a signal, the end
    const std::string name = call[1];
    const std::string result = call[3];
    const int occurrence = ++seen[name];
#ifdef PROGRAMS_COUNTS_FOLDER
    // The coverage build's programs write their counts as they exit or send
    // themselves a signal, beginning with the open of a file in the leg's
    // folder, by calls of these names that the programs make only before:
    // none is the program's.
    static const std::set<std::string> count_writers = {"openat", "prlimit64", "pwrite64", "close"};
    counting = counting || line.find(PROGRAMS_COUNTS_FOLDER "/") != std::string::npos;
    if (counting && count_writers.contains(name)) continue;
#endif
    if (name == "execve" && result == "0") {
      calls.clear();
      on_error_stream = 0;
    }
    if (never_failed.contains(name)) continue;
    Call& added = calls.emplace_back(Call{.name = name, .occurrence = occurrence, .traced = line});
    if (name == "write") {
      added.stream = Stream_Of(std::stoi(call[2]));
      added.report_before = on_error_stream;
      if (added.stream == Stream::Err && std::isdigit(static_cast<unsigned char>(result[0])) != 0)
        on_error_stream += std::stoul(result);
    }
  }
  return calls;
}

// The road under strace, with its options.
Run Run_Strace(const Road& road, std::vector<std::string> options, int timeout_seconds) {
  options.emplace_back("--");
  options.insert(options.end(), road.command.begin(), road.command.end());
  const Outcome run =
      Run_Program(Strace(), {.args = options, .env = road.env, .timeout_seconds = timeout_seconds});
  return {.hung = run.hung,
          .end = {.signal = run.signal, .status = run.signal != 0 ? 0 : run.status},
          .out = run.out,
          .err = run.err};
}

Count Count_Calls(const Road& road) {
  const std::filesystem::path trace_file = std::filesystem::temp_directory_path() /
                                           ("failing_calls." + std::to_string(getpid()) + ".trace");
  Run run = Run_Strace(road, {"-o", trace_file, "-e", "signal=none"}, Conditions{}.timeout_seconds);
  const std::string trace = File_Bytes(trace_file.string());
  std::filesystem::remove(trace_file);
  return {.run = std::move(run), .calls = Program_Calls(trace)};
}

Run Fail_Call(const Road& road, const Call& call, const std::string& error, std::size_t) {
  return Run_Strace(
      road,
      {"-o", "/dev/null", "-e",
       "inject=" + call.name + ":error=" + error + ":when=" + std::to_string(call.occurrence)},
      20);
}

const System_Data linux_calls = {
    .line_end = line_end,
    .errors = [](const Call&) { return errors; },
    // What a stream answers when it asks to be tried again.
    .asking_to_try_again = {"EINTR", "EAGAIN"},
    // The report is written a character a write (Write_Stderr).
    .failed_write_costs = [](const Call&) -> std::size_t { return 1; },
    .usual_effect = Usual_Effect,
    .count = Count_Calls,
    .fail = Fail_Call,
};

TEST(FailingCalls, EveryCallOfEveryRoadAtEveryOccurrenceWithEveryError) {
  MUST_HAVE(Need::Strace);
  MUST_HAVE(Need::Musl_Start_Up);
  Sweep(linux_calls, Roads());
}

} // namespace
} // namespace e2e::failing
