// A parent that makes the program's system calls fail, one at a time, as a
// seccomp filter or a failing device can. Each road is traced once; then it
// runs again once for every call it made, at every occurrence, with every
// error of a list: every failure point, not a sample. Each run ends with its
// whole line and status 0, or with one exact report and status 1: never a
// hang, a death by a signal, or a byte doubled, reordered or corrupted (a
// character whose own write failed is lost, nothing more).
#include "tests/e2e/expected.h"
#include "tests/e2e/in_parallel.h"
#include "tests/e2e/linux_faults.h"
#include "tests/e2e/system.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

using e2e::Conditions;
using e2e::Literal;
using e2e::Need;
using e2e::Outcome;
using e2e::Run_Program;
using e2e::Shown;

const std::string line_end = "\n";

// Every call is made to return each of these, whether or not its manual page
// lists the error: a seccomp filter can make any call return any error.
const char* const errors[] = {"EINTR",  "EAGAIN", "EIO",    "ENOSPC", "EPIPE", "EFBIG",
                              "ENOMEM", "EPERM",  "ENOSYS", "EFAULT", "EINVAL"};

// What a stream answers when it asks to be tried again.
bool Asks_To_Try_Again(const std::string& error) {
  return error == "EINTR" || error == "EAGAIN";
}

// Calls that are traced but never failed. execve starts the road: failed, the
// program never runs and the failure is the parent's own to report. exit and
// exit_group end the process and never return, so they cannot fail.
// rt_sigreturn resumes the code that a signal interrupted and has no caller
// to return an error to.
const std::set<std::string> never_failed = {"execve", "exit", "exit_group", "rt_sigreturn"};

std::string Report_Pattern(const std::string& name, const std::string& message) {
  return Literal(e2e::Report(name, message, line_end));
}

std::string Fault_Report(const std::string& fault) {
  const e2e::Fault_Case row = e2e::Linux_Fault(PROGRAMS_PROCESSOR, fault);
  return Report_Pattern(row.name, row.message);
}

// The reports of a failed write to standard output: a field's, or the line
// end's that the shutdown writes.
const std::string write_failed =
    Literal(line_end) +
    R"(raised (KEB\.IO_EXCEPTIONS\.DEVICE_ERROR : put|PROGRAM_ERROR : new_line):[0-9]+)" +
    Literal(line_end);

struct Road {
  std::string name;
  // What strace starts: the program, or a launcher that gives the program's
  // own process what a parent cannot hand over through a fork (a pending
  // signal, a filter of its system calls) and then executes the program. The
  // calls before the last execve are the launcher's and are not failed.
  std::vector<std::string> command;
  Conditions conditions;
  std::string out;      // a pattern of what the road writes on standard output
  std::string report;   // a pattern of the road's own report; empty: the road completes
  int fault_signal = 0; // the signal of the processor fault that the road makes
  bool overflows_stack = false;
  // A call by which the fault handler names the road's fault, as traced (its
  // name and first argument), and the pattern of the report where that call
  // fails: the fault then named by its signal's code alone.
  std::string naming_call = {};
  std::string report_unnamed = {};
};

// Adding a road is adding a row.
std::vector<Road> Roads() {
  const std::string fault_program_line = "          1" + line_end;
  std::vector<Road> roads = {
      {"a complete run", {PROGRAM}, {}, e2e::field_pattern + e2e::fields_2_to_7 + line_end, ""},
      {"the memory limit",
       {PROGRAM},
       {.env = {"QUIL_MEMORY_LIMIT=5"}},
       "",
       Report_Pattern("STORAGE_ERROR", "heap memory limit exceeded")},
      {"a failed check",
       {CHECK_FAILS_PROGRAM},
       {},
       e2e::field_pattern + e2e::fields_2_to_7.substr(0, std::size_t{5} * 11) + line_end,
       Literal(line_end + "raised CONSTRAINT_ERROR : quendorpelmavistrok:") + "[0-9]+" +
           Literal(" access check failed" + line_end)},
      {.name = "a null access",
       .command = {FAULT_PROGRAM},
       .conditions = {.env = {"FAULT=null"}},
       .out = fault_program_line,
       .report = Fault_Report("null"),
       .fault_signal = SIGSEGV},
      {.name = "a runaway recursion",
       .command = {FAULT_PROGRAM},
       .conditions = {.env = {"FAULT=recursion"}},
       .out = fault_program_line,
       .report = Fault_Report("recursion"),
       .fault_signal = SIGSEGV,
       .overflows_stack = true},
      {.name = "a read past the stack's top",
       .command = {FAULT_PROGRAM},
       .conditions = {.env = {"FAULT=past_stack_top"}},
       .out = fault_program_line,
       .report = Fault_Report("past_stack_top"),
       .fault_signal = SIGSEGV},
      {"a fault signal the parent left pending",
       {HOSTILE_PARENT, "pending=" + std::to_string(SIGSEGV) + ":" + std::to_string(SEGV_MAPERR),
        PROGRAM},
       {},
       e2e::field_pattern + e2e::fields_2_to_7 + line_end,
       ""},
      {"the signals' actions refused",
       {HOSTILE_PARENT, "refuse_signal_actions", PROGRAM},
       {},
       e2e::field_pattern + e2e::fields_2_to_7 + line_end,
       ""},
  };
  // The handler asks the system for the base of FS, which the fault's
  // context does not hold, to read the divisor.
  if (std::string(PROGRAMS_PROCESSOR) == "x86_64")
    roads.push_back({.name = "a division that overflows, its divisor through FS",
                     .command = {FAULT_PROGRAM},
                     .conditions = {.env = {"FAULT=divide_overflow_fs"}},
                     .out = fault_program_line,
                     .report = Fault_Report("divide_overflow_fs"),
                     .fault_signal = SIGFPE,
                     .naming_call = "arch_prctl(ARCH_GET_FS,",
                     .report_unnamed = Fault_Report("divide")});
  return roads;
}

// The signal by which a run may end once this call has failed, or 0: a fault
// that keeps its usual effect because the call that prepares its handling
// failed, and nothing is left to handle it with.
int Usual_Effect(const Road& road, const std::string& traced) {
  // The C library sets its thread pointer before the program's first
  // instruction, and stops the process by a fault when it cannot.
  if (traced.starts_with("arch_prctl(ARCH_SET_FS,")) return SIGSEGV;
  if (road.fault_signal == 0) return 0;
  // With no spare stack, the handler of a stack overflow has no stack to run on.
  if (road.overflows_stack && traced.starts_with("sigaltstack(")) return road.fault_signal;
  // The fault's own handler was not installed.
  if (traced.starts_with("rt_sigaction(SIG" + std::string(sigabbrev_np(road.fault_signal)) +
                         ", {sa_handler=0x"))
    return road.fault_signal;
  return 0;
}

// One call of the road as traced.
struct Call {
  std::string name;
  int occurrence; // among the calls of its name, counted from the start of the trace
  std::string traced;
  int stream = -1;               // where a write writes
  std::size_t report_before = 0; // bytes written to standard error before it
};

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
    Call& added = calls.emplace_back(Call{name, occurrence, line});
    if (name == "write") {
      added.stream = std::stoi(call[2]);
      added.report_before = on_error_stream;
      if (added.stream == STDERR_FILENO && std::isdigit(static_cast<unsigned char>(result[0])) != 0)
        on_error_stream += std::stoul(result);
    }
  }
  return calls;
}

std::vector<std::string> Strace_Command(const Road& road, std::vector<std::string> options) {
  options.emplace_back("--");
  options.insert(options.end(), road.command.begin(), road.command.end());
  return options;
}

Outcome Run_Traced(const Road& road, const std::string& trace_file) {
  Conditions conditions = road.conditions;
  conditions.args = Strace_Command(road, {"-o", trace_file, "-e", "signal=none"});
  return Run_Program(e2e::Strace(), conditions);
}

Outcome Run_Failing(const Road& road, const Call& call, const std::string& error) {
  Conditions conditions = road.conditions;
  conditions.args = Strace_Command(road, {"-o", "/dev/null", "-e",
                                          "inject=" + call.name + ":error=" + error +
                                              ":when=" + std::to_string(call.occurrence)});
  conditions.timeout_seconds = 20;
  return Run_Program(e2e::Strace(), conditions);
}

enum class Ending { Line, Report, Usual_Effect, Broken };

struct Verdict {
  Ending ending;
  std::string why = {}; // what broke the contract
};

// How a run of the road with this call failed ended, against the road's run
// with nothing failed, which it follows byte for byte up to the failed call.
Verdict Judge(const Road& road, const Outcome& normal, const Call& call, const std::string& error,
              const Outcome& run) {
  const std::string wrote = " after writing " + Shown(run.out) + " and " + Shown(run.err);
  if (run.hung) return {Ending::Broken, "hung" + wrote};
  if (run.signal != 0) {
    if (run.signal == Usual_Effect(road, call.traced) && run.err.empty() &&
        e2e::Is_Whole_Fields_Of(run.out, normal.out, line_end))
      return {Ending::Usual_Effect};
    return {Ending::Broken, std::string("ended by SIG") + sigabbrev_np(run.signal) + wrote};
  }
  if (run.status == 0) {
    if (normal.status == 0 && run.out.size() == normal.out.size() && run.out.ends_with(line_end) &&
        e2e::Is_Whole_Fields_Of(run.out, normal.out, line_end) && run.err.empty())
      return {Ending::Line};
    return {Ending::Broken, "status 0" + wrote};
  }
  if (run.status != 1 || !e2e::Is_Whole_Fields_Of(run.out, normal.out, line_end))
    return {Ending::Broken, "status " + std::to_string(run.status) + wrote};
  // A stream that asks to be tried again gets the write again, and the road
  // goes on as it would have: the whole of what it writes on either stream.
  const bool tried_again = call.stream >= 0 && Asks_To_Try_Again(error);
  if (tried_again && run.out.size() != normal.out.size())
    return {Ending::Broken, "a write tried again is lost" + wrote};
  bool report_whole;
  if (call.stream == STDERR_FILENO) {
    // After any other error that one byte is lost, and the rest of the report
    // follows.
    std::string expected = normal.err;
    if (!tried_again) expected.erase(call.report_before, 1);
    report_whole = run.err == expected;
  } else if (call.stream == STDOUT_FILENO) {
    report_whole = std::regex_match(run.err, std::regex(tried_again ? road.report : write_failed));
  } else {
    const bool unnamed = !road.naming_call.empty() && call.traced.starts_with(road.naming_call);
    const std::string& report = unnamed ? road.report_unnamed : road.report;
    report_whole = std::regex_match(run.err, std::regex("(" + report + ")|" + write_failed));
  }
  if (!report_whole) return {Ending::Broken, "status 1" + wrote};
  return {Ending::Report};
}

struct Job {
  std::size_t road;
  Call call;
  std::string error;
};

// Runs every job, as many at a time as there are processors.
std::vector<Outcome> Run_All(const std::vector<Road>& roads, const std::vector<Job>& jobs) {
  std::vector<Outcome> outcomes(jobs.size());
  e2e::In_Parallel(jobs.size(), [&](std::size_t, std::size_t i) {
    outcomes[i] = Run_Failing(roads[jobs[i].road], jobs[i].call, jobs[i].error);
  });
  return outcomes;
}

TEST(FailingCalls, EveryCallOfEveryRoadAtEveryOccurrenceWithEveryError) {
  MUST_HAVE(Need::Strace);
  MUST_HAVE(Need::Musl_Start_Up);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Road> roads = Roads();

  std::vector<Outcome> normal;
  std::vector<Job> jobs;
  const std::filesystem::path trace_file = std::filesystem::temp_directory_path() /
                                           ("failing_calls." + std::to_string(getpid()) + ".trace");
  for (std::size_t r = 0; r < roads.size(); ++r) {
    const Road& road = roads[r];
    const Outcome& traced = normal.emplace_back(Run_Traced(road, trace_file));
    const std::string trace = e2e::File_Bytes(trace_file.string());
    std::filesystem::remove(trace_file);
    if (trace.find("execve(") == std::string::npos)
      GTEST_SKIP() << "strace cannot trace here: " << traced.err;
    // The road itself, traced but with nothing failed, ends as it should.
    EXPECT_TRUE(std::regex_match(traced.out, std::regex(road.out)) &&
                e2e::Is_Whole_Fields_Of(traced.out, e2e::Demonstration_Line(7, line_end), line_end))
        << road.name << ": " << Shown(traced.out);
    EXPECT_TRUE(road.report.empty() ? traced.err.empty()
                                    : std::regex_match(traced.err, std::regex(road.report)))
        << road.name << ": " << Shown(traced.err);
    EXPECT_EQ(traced.status, road.report.empty() ? 0 : 1) << road.name;
    const std::vector<Call> calls = Program_Calls(trace);
    EXPECT_FALSE(calls.empty()) << road.name << ": nothing traced\n" << trace;
    for (const Call& call : calls)
      for (const char* error : errors)
        jobs.push_back({r, call, error});
  }
  if (HasFailure()) return;

  const std::vector<Outcome> outcomes = Run_All(roads, jobs);

  std::vector<std::map<Ending, int>> endings(roads.size());
  int broken = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    const Verdict verdict =
        Judge(roads[job.road], normal[job.road], job.call, job.error, outcomes[i]);
    ++endings[job.road][verdict.ending];
    if (verdict.ending == Ending::Broken && ++broken <= 20)
      ADD_FAILURE() << roads[job.road].name << ": occurrence " << job.call.occurrence << " of "
                    << job.call.name << ", " << job.call.traced << ", failed with " << job.error
                    << ": " << verdict.why;
  }
  EXPECT_EQ(broken, 0) << "runs that broke the contract (the first 20 are shown above)";

  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << jobs.size() << " runs in " << static_cast<int>(seconds) << " s\n";
  for (std::size_t r = 0; r < roads.size(); ++r) {
    std::map<Ending, int>& ended = endings[r];
    int runs = 0;
    for (const auto& [ending, count] : ended)
      runs += count;
    std::cout << "  " << roads[r].name << ": " << runs << " runs; " << ended[Ending::Line]
              << " whole lines, " << ended[Ending::Report] << " reports, "
              << ended[Ending::Usual_Effect] << " faults with their usual effect, "
              << ended[Ending::Broken] << " broken\n";
  }
}

} // namespace
