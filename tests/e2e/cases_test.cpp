// The cases that hold on every system, each run against the system of the
// binary it is built into (system.h), in that system's line end.
#include "tests/e2e/expected.h"
#include "tests/e2e/system.h"
#include "tests/e2e/trace_cases.h"

#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>

namespace {

using e2e::Fault_Case;
using e2e::Handled_Case;
using e2e::Launch;
using e2e::Need;
using e2e::Sink;
using e2e::This_System;

// Tests compare the result with the whole of standard output, so a missing line end fails them as
// surely as a stray byte after it.
std::string Line(const std::string& fields) {
  return fields + This_System().line_end;
}

// Fills in the line end of the system under test. The call has to be qualified: inside this
// namespace the plain name finds this two-argument function, which hides the three-argument one in
// e2e.
std::string Report(const std::string& name, const std::string& message) {
  return e2e::Report(name, message, This_System().line_end);
}

void Expect_Complete_Run(const e2e::Outcome& run) {
  e2e::Expect_Complete_Run(run, This_System().line_end);
}

TEST(Program, ACompleteRunWritesOneLine) {
  Expect_Complete_Run(Launch(PROGRAM));
}

TEST(Program, TheCommandLineIsIgnored) {
  // Wildcards, empty arguments, option-like words, a very long line, and line ends and shell
  // syntax. Every list gets a launch of its own, so a failure is not mixed up with another list's
  // effect.
  const std::vector<std::vector<std::string>> lines = {
      {"*", "?", "[a-z]*", "~", "*.exe"},
      {"", "", ""},
      {"--help", "-h", "--version", "-", "--"},
      std::vector<std::string>(2000, "arg"),
      {"\n", "\r\n", "$(false)", "; exit 3", "\"quoted arg\""},
  };
  for (const auto& args : lines)
    Expect_Complete_Run(Launch(PROGRAM, {.args = args}));
}

TEST(Program, OnlyTheMemoryLimitOfTheEnvironmentMatters) {
  // QUIL_MEMORY_LIMITS is the real variable's name with one letter more. A lookup that compared
  // only the beginning of the name would take its 1 as the limit, a value that the next test
  // expects to be refused.
  Expect_Complete_Run(Launch(PROGRAM, {.env = {"EH_DEBUG=1", "LANG=de_DE.UTF-8", "HOME=/nowhere",
                                               "QUIL_MEMORY_LIMITS=1", "MALLOC_PERTURB_=0"}}));
}

// The boundary lies between 10 and 11. The start-up asks for 10256 bytes and must leave a reserve
// of 4096, and the allowance is the limit times 1024 plus that reserve. A limit of 10 gives 14336
// bytes, which would leave 4080, too few; 11 gives 15360, which leaves 5104.
TEST(Program, TheMemoryLimitAroundItsBoundary) {
  const std::string report = Report("STORAGE_ERROR", "heap memory limit exceeded");
  // " 10abc" shows that leading spaces are passed over and that the number ends at the first
  // character that is not a digit: it counts as 10 and is refused. Text with no number in it, and
  // an empty value, are refused too, not taken as no limit.
  for (std::string refused : {"0", "1", "5", "10", "-1", " 10abc", "none", ""}) {
    // EH_DEBUG=255 selects every trace, which comes before the report and
    // leaves it as it is.
    auto run = Launch(PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=" + refused, "EH_DEBUG=255"}});
    EXPECT_EQ(run.out, "") << refused;
    // An ASSERT, since the next line subtracts the report's length from the output's: with a
    // shorter output the unsigned difference would wrap. A failure here ends the test, and the
    // values after it are not tried.
    ASSERT_TRUE(run.err.ends_with(report)) << refused << ": " << run.err;
    const std::string trace = run.err.substr(0, run.err.size() - report.size());
    e2e::Expect_In_Order(trace,
                         {"EH_DEBUG: raise STORAGE_ERROR : heap memory limit exceeded",
                          "QUIL_MEMORY_LIMIT=\"" + refused + "\"",
                          "EH_DEBUG: leaves the start-up, at its step: the secondary stack",
                          "EH_DEBUG: no handler at the outermost level" + This_System().line_end},
                         refused);
    EXPECT_EQ(run.status, 1) << refused;
  }
  // 4194300 is chosen for 32-bit arithmetic: times 1024 it is 4294963200, and the reserve of 4096
  // makes that exactly 2^32, which would wrap to an allowance of 0. The last value passes 32 bits
  // even before it is multiplied.
  for (std::string enough : {"11", "  11", "11kib", "+12", "4194300", "99999999999999"})
    Expect_Complete_Run(Launch(PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=" + enough}}));
}

TEST(Program, AFailedFieldWriteIsReported) {
  const std::string line_end = This_System().line_end;
  // The digits after "put:" are left open, so the test does not hang on where in put the write is.
  // regex_match takes the whole of standard error, so nothing may stand before or after the
  // report.
  const std::regex report(line_end + "raised KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+" +
                          line_end);
  for (Sink out : {Sink::Full, Sink::Closed, Sink::Broken_Pipe}) {
    auto run = Launch(PROGRAM, {.out = out});
    EXPECT_TRUE(std::regex_match(run.err, report)) << static_cast<int>(out) << ": " << run.err;
    EXPECT_EQ(run.status, 1) << static_cast<int>(out);
    // On POSIX systems a write to a broken pipe also raises SIGPIPE, which by default ends the
    // process. No signal here means that the run came to its own end, with the report written.
    EXPECT_EQ(run.signal, 0) << static_cast<int>(out);
  }
}

// A standard output that another process set not to block, and that is full,
// is waited for as standard error is: read after a while it takes the whole
// line; never read, the field's write fails once the run's one budget for
// waiting is spent, and the run ends, with the report and its status.
TEST(Program, AFullNonBlockingStandardOutputIsWaitedFor) {
  Expect_Complete_Run(Launch(PROGRAM, {.out = Sink::Slow_Pipe}));
  // The launcher's 20 seconds must stay longer than the run's budget for waiting; otherwise a run
  // that was about to give up by itself would count as hung.
  auto stuck = Launch(PROGRAM, {.out = Sink::Stuck_Pipe, .timeout_seconds = 20});
  EXPECT_FALSE(stuck.hung);
  const std::string line_end = This_System().line_end;
  EXPECT_TRUE(std::regex_match(
      stuck.err,
      std::regex(line_end + "raised KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+" + line_end)))
      << stuck.err;
  EXPECT_EQ(stuck.status, 1);
}

TEST(Program, AFailedCheckEndsTheLineBeforeTheReport) {
  const std::string& line_end = This_System().line_end;
  // The failed check is expected after six fields have been written, and the line they stand on
  // must still get its line end.
  const std::string report =
      Report("CONSTRAINT_ERROR", "quendorpelmavistrok:39 access check failed");
  auto run = Launch(CHECK_FAILS_PROGRAM);
  EXPECT_TRUE(e2e::Is_Line_Of_Fields(run.out, 6, line_end)) << run.out;
  EXPECT_EQ(run.err, report);
  EXPECT_EQ(run.status, 1);
  // With both outputs going to one place, their order can be seen, which the separate outputs of
  // the first run do not show: the finished line has to come first, then the report.
  auto shared = Launch(CHECK_FAILS_PROGRAM, {.err = Sink::Shared});
  // Six fields of 11 characters make 66, and the line end brings the line to 67 characters with
  // "\n" or 68 with "\r\n". What follows that position must be the report and nothing else.
  const std::size_t line = 66 + line_end.size();
  EXPECT_TRUE(e2e::Is_Line_Of_Fields(shared.out.substr(0, line), 6, line_end)) << shared.out;
  EXPECT_EQ(shared.out.substr(line), report);
  EXPECT_EQ(shared.status, 1);
}

TEST(Program, TheHeapExhaustedAtTheCellOrAtStartUp) {
  // From 1, the start-up gets its memory and the demonstration fails; from 0, the start-up fails
  // already. Output and report are the same for both, and the trace cases below tell the two roads
  // apart.
  for (const char* from : {"HEAP_REFUSE_FROM=1", "HEAP_REFUSE_FROM=0"}) {
    auto run = Launch(REFUSING_HEAP_PROGRAM, {.env = {from}});
    EXPECT_EQ(run.out, "") << from;
    EXPECT_EQ(run.err, Report("STORAGE_ERROR", "heap exhausted")) << from;
    EXPECT_EQ(run.status, 1) << from;
  }
}

TEST(Program, AReportThatCannotBeWrittenStillEndsWithStatusOne) {
  for (Sink err : {Sink::Full, Sink::Closed, Sink::Broken_Pipe}) {
    // The low limit makes the run fail in its start-up, before any field, so standard output stays
    // empty and the report is all that the run tries to write.
    auto run = Launch(PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=1"}, .err = err});
    EXPECT_EQ(run.status, 1) << static_cast<int>(err);
    EXPECT_EQ(run.signal, 0) << static_cast<int>(err);
    EXPECT_EQ(run.out, "") << static_cast<int>(err);
  }
}

TEST(Program, AnEmptyMessageIsReportedWithoutItsSeparator) {
  auto run = Launch(FAULT_PROGRAM, {.env = {"FAULT=empty"}});
  EXPECT_EQ(run.out, Line("          1"));
  EXPECT_EQ(run.err, Report("PROGRAM_ERROR", ""));
  EXPECT_EQ(run.status, 1);
}

// Runs once for every row of the system's table of faults. The field 1 in the expected output is
// written before the fault, and its line must be ended although the run fails.
class Fault : public testing::TestWithParam<Fault_Case> {};

TEST_P(Fault, BecomesARunTimeError) {
  MUST_HAVE(GetParam().needs);
  // The expected name, message and rule are taken from this row and not from GetParam(), whose row
  // may differ from what is reported here.
  const Fault_Case row = e2e::As_Reported(GetParam());
  auto run = Launch(FAULT_PROGRAM, {.env = {"FAULT=" + row.fault}});
  EXPECT_EQ(run.out, Line("          1"));
  EXPECT_EQ(run.err, Report(row.name, row.message));
  EXPECT_EQ(run.status, 1);
  // A row without a rule is done after the plain run. The others run again with the trace on,
  // which has to leave the report unchanged at the end.
  if (row.rule.empty()) return;
  // Named so for the reason that the row gives, not by another road to the
  // same report.
  auto traced = Launch(FAULT_PROGRAM, {.env = {"FAULT=" + row.fault, "EH_DEBUG=1"}});
  const std::string raise = "EH_DEBUG: raise " + row.name + " : " + row.message + "; a fault: ";
  EXPECT_TRUE(traced.err.starts_with(raise)) << traced.err;
  // The line end belongs to the text searched for: without it, a rule whose wording merely begins
  // like the expected one would pass.
  EXPECT_NE(traced.err.find(", rule: " + row.rule + This_System().line_end), std::string::npos)
      << traced.err;
  EXPECT_TRUE(traced.err.ends_with(Report(row.name, row.message))) << traced.err;
  EXPECT_EQ(traced.status, 1);
}

// googletest wants a different name for each instance, and the name comes from the fault alone, so
// two rows of a table cannot share a fault.
INSTANTIATE_TEST_SUITE_P(Program, Fault, testing::ValuesIn(This_System().faults),
                         [](const auto& info) { return e2e::Row_Name(info.param.fault); });

TEST(Program, ASecondStackOverflowIsCaughtToo) {
  MUST_HAVE(Need::Processor_Faults);
  // The shutdown overflows the stack again after the first overflow's error
  // has landed, and its error is the one reported.
  auto run = Launch(FAULT_PROGRAM, {.env = {"FAULT=recursion_twice"}});
  EXPECT_EQ(run.out, Line("          1"));
  // The message is the one a single overflow gives, but that is reported as STORAGE_ERROR (see the
  // stack overflow trace case). The name PROGRAM_ERROR is what shows that the second error took
  // the first one's place.
  EXPECT_EQ(run.err, Report("PROGRAM_ERROR", This_System().overflow_message));
  EXPECT_EQ(run.status, 1);
}

TEST(Program, TheMainStackHoldsThirtyTwoMebibytes) {
  MUST_HAVE(Need::Stack_Limit);
  // Under a smaller soft limit, as a user's shell may set it.
  auto run = Launch(FAULT_PROGRAM, {.env = {"FAULT=deep"}, .stack_limit = rlim_t{8} * 1024 * 1024});
  EXPECT_EQ(run.out, Line("          1          2"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// What the fault program's run of FAULT needs, as its row says.
e2e::Needs Needs_Of(const std::string& fault) {
  for (const Fault_Case& row : This_System().faults)
    if (row.fault == fault) return row.needs;
  // Trace_Cases asks for "null" and "recursion" while it builds its table, so every system's
  // faults must have both rows, even where their needs keep them from running. Without one, the
  // whole table fails to build.
  throw std::invalid_argument("no row for FAULT=" + fault);
}

// The trace that EH_DEBUG asks for, on each road that a run can fail by on
// every system.
std::vector<e2e::Trace_Case> Trace_Cases() {
  using e2e::Literal;
  const e2e::System& system = This_System();
  const std::vector<std::string> from_the_demonstration = {"leaves the demonstration",
                                                           "no handler at the outermost level"};
  const std::vector<std::string> from_the_start_up = {
      "leaves the start-up, at its step: the secondary stack", "no handler at the outermost level"};
  // The report is a regular expression, so fixed text goes through Literal, while "full device"
  // spells out its pattern for the open digits. The raise line is given in pieces wherever byte
  // counts, addresses or error numbers between them vary. For a limit of 5 the allowance is 5 *
  // 1024 + 4096 = 9216 bytes, less than the request of 10256 by itself.
  return {
      {"failed check",
       CHECK_FAILS_PROGRAM,
       {},
       Literal("raised CONSTRAINT_ERROR : quendorpelmavistrok:39 access check failed"),
       {"raise CONSTRAINT_ERROR : quendorpelmavistrok:39 access check failed; a failed check at "
        "quendorpelmavistrok:39"},
       from_the_demonstration},
      {"heap limit",
       PROGRAM,
       {.env = {"QUIL_MEMORY_LIMIT=5"}},
       Literal("raised STORAGE_ERROR : heap memory limit exceeded"),
       {"raise STORAGE_ERROR : heap memory limit exceeded; a heap request of 10256 bytes, which "
        "must leave the allowance's reserve of 4096 bytes, with 9216 bytes of the allowance left, "
        "QUIL_MEMORY_LIMIT=\"5\", an allowance of 9216 bytes"},
       from_the_start_up},
      {"heap exhausted at the cell",
       REFUSING_HEAP_PROGRAM,
       {.env = {"HEAP_REFUSE_FROM=1"}},
       Literal("raised STORAGE_ERROR : heap exhausted"),
       {"raise STORAGE_ERROR : heap exhausted; a heap request of ",
        " bytes, which must leave the allowance's reserve of 4096 bytes, with ",
        " bytes of the allowance left, QUIL_MEMORY_LIMIT unset, no limit"},
       from_the_demonstration},
      {"heap exhausted at start-up",
       REFUSING_HEAP_PROGRAM,
       {.env = {"HEAP_REFUSE_FROM=0"}},
       Literal("raised STORAGE_ERROR : heap exhausted"),
       {"raise STORAGE_ERROR : heap exhausted; a heap request of 10256 bytes"},
       from_the_start_up},
      {"full device",
       PROGRAM,
       {.out = Sink::Full},
       "raised KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+",
       {"raise KEB.IO_EXCEPTIONS.DEVICE_ERROR : put:",
        "; a failed write to standard output, system error "},
       from_the_demonstration},
      {.road = "null access",
       .program = FAULT_PROGRAM,
       .conditions = {.env = {"FAULT=null"}},
       .report = Literal("raised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION"),
       .raise = {"raise PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION; a fault: ",
                 ", address 0x0, instruction pointer 0x", ", stack pointer 0x",
                 ", rule: aligned, page above not readable"},
       .travel = from_the_demonstration,
       .needs = Needs_Of("null")},
      {.road = "stack overflow",
       .program = FAULT_PROGRAM,
       .conditions = {.env = {"FAULT=recursion"}},
       .report = Literal("raised STORAGE_ERROR : " + system.overflow_message),
       .raise = {"raise STORAGE_ERROR : " + system.overflow_message + "; a fault: ",
                 ", rule: " + system.overflow_rule},
       .travel = from_the_demonstration,
       .needs = Needs_Of("recursion")},
  };
}

class Trace : public testing::TestWithParam<e2e::Trace_Case> {};

TEST_P(Trace, ComesBeforeTheReportAsEhDebugSelects) {
  const e2e::Trace_Case& row = GetParam();
  MUST_HAVE(row.needs);
  e2e::Expect_Traces(row);
}

INSTANTIATE_TEST_SUITE_P(Program, Trace, testing::ValuesIn(Trace_Cases()),
                         [](const auto& info) { return e2e::Row_Name(info.param.road); });

// Exceptions that called code raises and takes itself are none of the
// run-time's business: the run goes on to its normal end.
class Handled_Exception : public testing::TestWithParam<Handled_Case> {};

TEST_P(Handled_Exception, LeavesTheRunToGoOn) {
  const Handled_Case& row = GetParam();
  MUST_HAVE(row.needs);
  auto run = Launch(FAULT_PROGRAM, {.env = {"FAULT=" + row.fault}});
  // The row's line is the entire output. Together with an empty standard error and status 0, it
  // shows that the handled exception was neither reported nor allowed to end the run.
  EXPECT_EQ(run.out, Line(row.line));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Program, Handled_Exception, testing::ValuesIn(This_System().handled),
                         [](const auto& info) { return e2e::Row_Name(info.param.fault); });

} // namespace
