// Starts that a hostile parent can give the program. Whatever it is handed, a
// run ends with its whole line and status 0, or with one exact report and
// status 1: never a hang, a death by a signal, or a byte doubled, reordered
// or corrupted (a character whose own write failed is lost, nothing more).
#include "tests/e2e/expected.h"
#include "tests/e2e/linux_faults.h"
#include "tests/e2e/system.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using e2e::Conditions;
using e2e::Launch;
using e2e::Need;
using e2e::Outcome;
using e2e::Sink;
using e2e::This_System;

const std::string line_end = "\n";
const std::string memory_limit = "QUIL_MEMORY_LIMIT=5";
const std::string memory_limit_report =
    e2e::Report("STORAGE_ERROR", "heap memory limit exceeded", line_end);

std::string Report(const e2e::Fault_Case& row) {
  return e2e::Report(row.name, row.message, line_end);
}

void Expect_Fault_Reported(const e2e::Fault_Case& row, const Outcome& run, const std::string& how) {
  EXPECT_EQ(run.out, "          1\n") << row.fault << ", " << how;
  EXPECT_EQ(run.err, Report(row)) << row.fault << ", " << how;
  EXPECT_EQ(run.status, 1) << row.fault << ", " << how;
}

e2e::Fault_Case Fault(const std::string& name) {
  return e2e::Linux_Fault(PROGRAMS_PROCESSOR, name);
}

const std::vector<int> fault_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

struct Start {
  std::string how;
  Conditions conditions;
  e2e::Needs needs = {};
};

const std::vector<Start> fault_signals_refused = {
    {"blocked", {.blocked_signals = fault_signals}},
    {"ignored", {.ignored_signals = fault_signals}},
    {"blocked and ignored", {.blocked_signals = fault_signals, .ignored_signals = fault_signals}},
};

TEST(Hostile, FaultSignalsBlockedOrIgnoredByTheParent) {
  for (const Start& start : fault_signals_refused)
    e2e::Expect_Complete_Run(Launch(PROGRAM, start.conditions), line_end);
}

// Each fault of the table, under each of those starts.
class Fault_Under_Signals_Refused : public testing::TestWithParam<e2e::Fault_Case> {};

TEST_P(Fault_Under_Signals_Refused, ByTheParentIsReportedAsAlways) {
  MUST_HAVE(GetParam().needs);
  const e2e::Fault_Case row = e2e::As_Reported(GetParam());
  for (const Start& start : fault_signals_refused) {
    Conditions conditions = start.conditions;
    conditions.env = {"FAULT=" + row.fault};
    Expect_Fault_Reported(row, Launch(FAULT_PROGRAM, conditions), start.how);
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, Fault_Under_Signals_Refused,
                         testing::ValuesIn(This_System().faults),
                         [](const auto& info) { return e2e::Row_Name(info.param.fault); });

// What was pending before the program started is no fault of its run, even
// with the code a fault would have: the run goes on, and its own faults are
// still told apart.
TEST(Hostile, FaultSignalsLeftPendingByTheParent) {
  MUST_HAVE(Need::Pending_Signals);
  const std::vector<std::pair<int, int>> pending = {{SIGSEGV, SEGV_MAPERR},
                                                    {SIGBUS, BUS_ADRALN},
                                                    {SIGFPE, FPE_INTDIV},
                                                    {SIGILL, ILL_ILLOPC},
                                                    {SIGTRAP, TRAP_BRKPT}};
  for (const auto& signal : pending) {
    const std::string how = "signal " + std::to_string(signal.first) + " pending";
    e2e::Expect_Complete_Run(Launch(PROGRAM, {.pending_signals = {signal}}), line_end);
    Expect_Fault_Reported(
        Fault("null"), Launch(FAULT_PROGRAM, {.env = {"FAULT=null"}, .pending_signals = {signal}}),
        how);
  }
  e2e::Expect_Complete_Run(Launch(PROGRAM, {.pending_signals = pending}), line_end);
}

// Where the signals' actions cannot be set, the writes still fail rather than
// end the run; only the faults are lost, and keep their usual effect.
TEST(Hostile, SignalActionsRefusedByTheSystem) {
  MUST_HAVE(Need::Unsanitized_Programs);
  MUST_HAVE(Need::Seccomp_Filter);
  const Conditions refused = {.signal_actions_refused = true};
  e2e::Expect_Complete_Run(Launch(PROGRAM, refused), line_end);

  Conditions broken_pipe = refused;
  broken_pipe.out = Sink::Broken_Pipe;
  Outcome piped = Launch(PROGRAM, broken_pipe);
  EXPECT_TRUE(std::regex_match(
      piped.err, std::regex("\nraised KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+\n")))
      << piped.err;
  EXPECT_EQ(piped.status, 1);

  Conditions file_size = refused;
  file_size.file_size_limit = 77;
  Outcome limited = Launch(PROGRAM, file_size);
  EXPECT_EQ(limited.out.size(), 77u);
  EXPECT_TRUE(
      std::regex_match(limited.err, std::regex("\nraised PROGRAM_ERROR : new_line:[0-9]+\n")))
      << limited.err;
  EXPECT_EQ(limited.status, 1);

  Conditions null = refused;
  null.env = {"FAULT=null"};
  Outcome fault = Launch(FAULT_PROGRAM, null);
  EXPECT_EQ(fault.signal, SIGSEGV);
  EXPECT_EQ(fault.out, "          1");
}

// Nothing the program does may need a file of its own: not the run, and not
// the telling of one fault from another.
class Start_Without_Files : public testing::TestWithParam<Start> {};

TEST_P(Start_Without_Files, NeedsNoneOfItsOwn) {
  const Start& start = GetParam();
  MUST_HAVE(Need::Unsanitized_Programs);
  MUST_HAVE(start.needs);
  e2e::Expect_Complete_Run(Launch(PROGRAM, start.conditions), line_end);
  for (const char* fault : {"recursion", "read_only", "null"}) {
    Conditions conditions = start.conditions;
    conditions.env = {std::string("FAULT=") + fault};
    Expect_Fault_Reported(Fault(fault), Launch(FAULT_PROGRAM, conditions), start.how);
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, Start_Without_Files,
                         testing::Values(Start{.how = "no spare descriptor",
                                               .conditions = {.open_files = 3},
                                               .needs = {Need::Descriptor_Limit}},
                                         Start{.how = "no /proc",
                                               .conditions = {.no_proc = true},
                                               .needs = {Need::Hidden_Proc}}),
                         [](const auto& info) { return e2e::Row_Name(info.param.how); });

// A road whose stack is made to run out at every depth: the program, and what
// it is started with besides.
struct Stack_Road {
  std::string how;
  std::string program;
  Conditions conditions;
};

// A row's name in a test's failure message.
void PrintTo(const Stack_Road& road, std::ostream* out) {
  *out << road.how;
}

// Each road of the program, and each again with a trace asked for, whose
// lines are then being composed where the stack runs out too.
const std::vector<Stack_Road> stack_roads = {
    {"a complete run", PROGRAM, {}},
    {"a failed check", CHECK_FAILS_PROGRAM, {}},
    {"a complete run, traced", PROGRAM, {.env = {"EH_DEBUG=3"}}},
    {"a failed check, traced", CHECK_FAILS_PROGRAM, {.env = {"EH_DEBUG=3"}}},
    {"a failed write, traced", PROGRAM, {.env = {"EH_DEBUG=3"}, .out = Sink::Full}},
};

// The lines of a trace before its report: each one event, begun by its
// prefix, in printable characters only, and ended.
void Expect_Trace_Lines(const std::string& trace, const std::string& where) {
  std::size_t at = 0;
  for (std::size_t end; (end = trace.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = trace.substr(at, end - at);
    EXPECT_TRUE(line.starts_with("EH_DEBUG: ")) << where << ": " << e2e::Shown(line);
    EXPECT_TRUE(std::ranges::all_of(line, [](char c) { return c >= 0x20 && c < 0x7F; }))
        << where << ": " << e2e::Shown(line);
  }
  EXPECT_EQ(at, trace.size()) << where << ": a line not ended: " << e2e::Shown(trace.substr(at));
}

// The report of a run's standard error, from the empty line that begins it;
// what comes before it is the trace.
std::size_t Report_Start(const std::string& err) {
  const std::size_t found = err.rfind("\nraised ");
  return found == std::string::npos ? err.size() : found;
}

// The stack's hard limit leaves a few pages, and the environment, which the
// kernel puts at the top of the stack, takes more of them with each step, so
// that the stack runs out at each point of the run in turn: at the end of the
// shutdown first, at the start-up last, and then before the program's own
// code runs at all (where a fault keeps its usual effect).
class AStackThatRunsOutAnywhere : public testing::TestWithParam<Stack_Road> {};

TEST_P(AStackThatRunsOutAnywhere, EndsInTheLineOrOneReport) {
  const Stack_Road& road = GetParam();
  MUST_HAVE(Need::Unsanitized_Programs);
  MUST_HAVE(Need::Stack_Limit);
  MUST_HAVE(Need::Processor_Faults);
  const std::regex overflow("\n"
                            "raised (STORAGE_ERROR|PROGRAM_ERROR) : stack overflow \\(or erroneous "
                            "memory access\\)\n");
  constexpr rlim_t stack = rlim_t{3} * 4096;
  const Outcome normal = Launch(road.program, road.conditions);
  const std::string normal_report = normal.err.substr(Report_Start(normal.err));
  const bool traced = std::ranges::any_of(
      road.conditions.env, [](const std::string& set) { return set.starts_with("EH_DEBUG="); });
  int overflows = 0;
  bool reached_start = false;
  for (std::size_t pad = stack - 4096; pad < stack && !reached_start; pad += 8) {
    Conditions conditions = road.conditions;
    conditions.env.push_back("PAD=" + std::string(pad, 'x'));
    conditions.stack_limit = stack;
    conditions.hard_stack_limit = true;
    conditions.no_address_randomization = true;
    conditions.timeout_seconds = 10;
    const Outcome run = Launch(road.program, conditions);
    const std::string where = road.how + " with " + std::to_string(pad) + " bytes of environment";
    ASSERT_FALSE(run.hung) << where;
    const std::size_t report_start = Report_Start(run.err);
    const std::string report = run.err.substr(report_start);
    if (traced)
      Expect_Trace_Lines(run.err.substr(0, report_start), where);
    else
      EXPECT_EQ(report_start, 0u) << where << ": " << run.err;
    if (run.signal != 0) {
      // The platform's start-up, before main, has run out; nothing of the
      // program ran, so nothing is written.
      EXPECT_EQ(run.out + run.err, "") << where;
      reached_start = true;
    } else if (run.status == normal.status && report == normal_report) {
      EXPECT_TRUE(e2e::Is_Whole_Fields_Of(run.out, normal.out, line_end) &&
                  run.out.size() == normal.out.size())
          << where << ": " << run.out;
    } else {
      EXPECT_TRUE(std::regex_match(report, overflow)) << where << ": " << run.err;
      EXPECT_EQ(run.status, 1) << where;
      EXPECT_TRUE(e2e::Is_Whole_Fields_Of(run.out, normal.out, line_end))
          << where << ": " << run.out;
      ++overflows;
    }
  }
  EXPECT_TRUE(reached_start) << road.how;
  // How many steps ran out inside the program's own code depends on how much
  // the platform's start-up takes before it, but one at least did.
  EXPECT_GT(overflows, 0) << road.how << ": no run reported the overflow";
}

INSTANTIATE_TEST_SUITE_P(Hostile, AStackThatRunsOutAnywhere, testing::ValuesIn(stack_roads),
                         [](const auto& info) { return e2e::Row_Name(info.param.how); });

// Runs a program as This_System runs it, under strace with one injection
// (strace's -e inject=), which makes the chosen calls answer as it says.
Outcome Run_Injected(const std::string& program, const std::string& injection,
                     std::vector<std::string> env = {}) {
  std::vector<std::string> args = {"-o", "/dev/null", "-e", "inject=" + injection};
  args.insert(args.end(), This_System().runner.begin(), This_System().runner.end());
  args.push_back(program);
  return e2e::Run_Program(e2e::Strace(),
                          {.args = args, .env = std::move(env), .timeout_seconds = 20});
}

// strace makes the chosen write of the report answer as a stream that is
// interrupted, or non-blocking and full, does.
TEST(Hostile, AStandardErrorThatAsksToTryAgain) {
  MUST_HAVE(Need::Strace);
  auto traced = [](const std::string& injection) {
    return Run_Injected(PROGRAM, "write:" + injection, {memory_limit});
  };
  const int length = static_cast<int>(memory_limit_report.size());
  for (const char* error : {"EAGAIN", "EINTR"}) {
    // Once, at each point of the report: it arrives whole.
    for (int write = 1; write <= length; write += 7) {
      Outcome run = traced(std::string("error=") + error + ":when=" + std::to_string(write));
      EXPECT_EQ(run.err, memory_limit_report) << error << " at write " << write;
      EXPECT_EQ(run.status, 1) << error << " at write " << write;
    }
    // For ever, from some point on: each character from there is tried and
    // lost in turn, so the report stops there, with no gap.
    for (int from : {1, 4, length}) {
      Outcome run = traced(std::string("error=") + error + ":when=" + std::to_string(from) + "+");
      EXPECT_FALSE(run.hung) << error << " from write " << from;
      EXPECT_EQ(run.err, memory_limit_report.substr(0, static_cast<std::size_t>(from - 1)))
          << error << " from write " << from;
      EXPECT_EQ(run.status, 1) << error << " from write " << from;
    }
  }
}

// The same for the line: strace makes the chosen write of it answer as a
// stream that asks to be tried again does, or say that the system took only
// its first bytes.
TEST(Hostile, AStandardOutputThatAsksToTryAgainOrTakesPart) {
  MUST_HAVE(Need::Strace);
  auto traced = [](const std::string& injection) {
    return Run_Injected(PROGRAM, "write:" + injection);
  };
  const Outcome normal = Launch(PROGRAM);
  e2e::Expect_Complete_Run(normal, line_end);
  constexpr std::size_t field = 11;
  // The seven fields' writes and the line end's.
  for (int write = 1; write <= 8; ++write) {
    for (const char* error : {"EAGAIN", "EINTR"}) {
      Outcome run = traced(std::string("error=") + error + ":when=" + std::to_string(write));
      EXPECT_EQ(run.out, normal.out) << error << " at write " << write;
      EXPECT_EQ(run.err, "") << error << " at write " << write;
      EXPECT_EQ(run.status, 0) << error << " at write " << write;
    }
  }
  // Five bytes of a field said to be taken (strace writes none of them): the
  // rest of the field follows, not the whole of it again.
  for (int write = 1; write <= 7; ++write) {
    Outcome run = traced("retval=5:when=" + std::to_string(write));
    std::string expected = normal.out;
    expected.erase(static_cast<std::size_t>(write - 1) * field, 5);
    EXPECT_EQ(run.out, expected) << "write " << write;
    EXPECT_EQ(run.status, 0) << "write " << write;
  }
  // Asking for ever, from the third field on: its write fails, within
  // bounds, and so does each character of the report after it.
  Outcome stuck = traced("error=EAGAIN:when=3+");
  EXPECT_FALSE(stuck.hung);
  EXPECT_EQ(stuck.out, normal.out.substr(0, 2 * field));
  EXPECT_EQ(stuck.err, "");
  EXPECT_EQ(stuck.status, 1);
}

// A signal from another process is sent again once its usual effect is back,
// to the process's own number: where the system refuses to give that number,
// nothing is sent (a kill of -1 would reach every process there is), the
// signal is dropped and the run goes on.
TEST(Hostile, ASignalFromAnotherProcessIsDroppedWhereTheProcesssNumberIsRefused) {
  MUST_HAVE(Need::Strace);
  for (const char* fault : {"sent", "sent_fpe"}) {
    // The fault program asks for its number first, to send the signal.
    const Outcome run =
        Run_Injected(FAULT_PROGRAM, "getpid:error=EPERM:when=2", {std::string("FAULT=") + fault});
    EXPECT_EQ(run.signal, 0) << fault;
    EXPECT_EQ(run.out, "          1          2\n") << fault;
    EXPECT_EQ(run.err, "") << fault;
    EXPECT_EQ(run.status, 0) << fault;
  }
}

// A write interrupted 1000 times in a row has failed; 999 times, it is still
// tried, and the line arrives whole.
TEST(Hostile, AFieldsWriteInterruptedAThousandTimesInARowHasFailed) {
  MUST_HAVE(Need::Strace);
  auto interrupted = [](int times) {
    return Run_Injected(PROGRAM, "write:error=EINTR:when=3.." + std::to_string(2 + times));
  };
  const Outcome normal = Launch(PROGRAM);
  e2e::Expect_Complete_Run(normal, line_end);
  const Outcome tried = interrupted(999);
  EXPECT_EQ(tried.out, normal.out);
  EXPECT_EQ(tried.err, "");
  EXPECT_EQ(tried.status, 0);
  const Outcome failed = interrupted(1000);
  // The shutdown ends the line of the two fields written.
  EXPECT_EQ(failed.out, normal.out.substr(0, 22) + line_end);
  EXPECT_TRUE(std::regex_match(
      failed.err,
      std::regex(line_end + "raised KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+" + line_end)))
      << e2e::Shown(failed.err);
  EXPECT_EQ(failed.status, 1);
}

// A write that answers that it took nothing, and gives no error, has failed:
// a field's, the line end's, and a character's of the report, which alone
// is lost.
TEST(Hostile, AWriteThatTakesNothingHasFailed) {
  MUST_HAVE(Need::Strace);
  auto taking_nothing = [](int write, const std::vector<std::string>& env) {
    return Run_Injected(PROGRAM, "write:retval=0:when=" + std::to_string(write), env);
  };
  const Outcome normal = Launch(PROGRAM);
  e2e::Expect_Complete_Run(normal, line_end);
  const Outcome field = taking_nothing(3, {"EH_DEBUG=1"});
  EXPECT_EQ(field.out, normal.out.substr(0, 22) + line_end);
  EXPECT_TRUE(std::regex_match(
      field.err,
      std::regex("EH_DEBUG: raise KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+; a failed "
                 "write to standard output, which took nothing and gave no error\n" +
                 line_end + "raised KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+" + line_end)))
      << e2e::Shown(field.err);
  EXPECT_EQ(field.status, 1);
  const Outcome line = taking_nothing(8, {});
  EXPECT_EQ(line.out, normal.out.substr(0, normal.out.size() - line_end.size()));
  EXPECT_TRUE(std::regex_match(
      line.err, std::regex(line_end + "raised PROGRAM_ERROR : new_line:[0-9]+" + line_end)))
      << e2e::Shown(line.err);
  EXPECT_EQ(line.status, 1);
  std::string lost = memory_limit_report;
  lost.erase(3, 1);
  const Outcome report = taking_nothing(4, {memory_limit});
  EXPECT_EQ(report.out, "");
  EXPECT_EQ(report.err, lost);
  EXPECT_EQ(report.status, 1);
}

TEST(Hostile, AStandardErrorThatIsFullAndDoesNotBlock) {
  // Read after a while: the report waits for room and arrives whole.
  Outcome slow = Launch(PROGRAM, {.env = {memory_limit}, .err = Sink::Slow_Pipe});
  EXPECT_EQ(slow.err, memory_limit_report);
  EXPECT_EQ(slow.status, 1);
  // Never read: the report is waited for once, within the run's one budget,
  // and each character after it is tried without waiting, not for ever.
  Outcome stuck = Launch(CHECK_FAILS_PROGRAM, {.err = Sink::Stuck_Pipe, .timeout_seconds = 20});
  EXPECT_FALSE(stuck.hung);
  EXPECT_TRUE(e2e::Is_Line_Of_Fields(stuck.out, 6, line_end)) << stuck.out;
  EXPECT_EQ(stuck.status, 1);
}

// A trace is written as the report is: it waits for a stream that is full for
// a while, and on one that never takes anything or is not there, the two
// together wait no longer than the one budget of a run.
TEST(Hostile, ATraceToAStandardErrorThatIsFullOrClosed) {
  const std::vector<std::string> env = {memory_limit, "EH_DEBUG=3"};
  Outcome slow = Launch(PROGRAM, {.env = env, .err = Sink::Slow_Pipe});
  EXPECT_TRUE(slow.err.starts_with("EH_DEBUG: raise STORAGE_ERROR : heap memory limit exceeded"))
      << slow.err;
  EXPECT_TRUE(
      slow.err.ends_with("EH_DEBUG: no handler at the outermost level\n" + memory_limit_report))
      << slow.err;
  EXPECT_EQ(slow.status, 1);
  for (Sink err : {Sink::Stuck_Pipe, Sink::Closed}) {
    Outcome run =
        Launch(CHECK_FAILS_PROGRAM, {.env = {"EH_DEBUG=3"}, .err = err, .timeout_seconds = 20});
    EXPECT_FALSE(run.hung) << static_cast<int>(err);
    EXPECT_EQ(run.signal, 0) << static_cast<int>(err);
    EXPECT_TRUE(e2e::Is_Line_Of_Fields(run.out, 6, line_end)) << run.out;
    EXPECT_EQ(run.status, 1) << static_cast<int>(err);
  }
}

TEST(Hostile, AStackLimitAboveThirtyTwoMebibytesIsLoweredToIt) {
  MUST_HAVE(Need::Unsanitized_Programs);
  MUST_HAVE(Need::Stack_Limit);
  MUST_HAVE(Need::Unlimited_Stack);
  for (rlim_t soft : {RLIM_INFINITY, rlim_t{64} << 20}) {
    Outcome deep = Launch(FAULT_PROGRAM, {.env = {"FAULT=deep"}, .stack_limit = soft});
    EXPECT_EQ(deep.out, "          1          2\n");
    EXPECT_EQ(deep.status, 0);
    for (const char* fault : {"deeper", "recursion"}) {
      Outcome run = Launch(
          FAULT_PROGRAM,
          {.env = {std::string("FAULT=") + fault}, .stack_limit = soft, .timeout_seconds = 20});
      Expect_Fault_Reported(Fault("recursion"), run, fault);
    }
  }
}

} // namespace
