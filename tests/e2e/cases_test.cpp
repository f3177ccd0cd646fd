// The cases that hold on every system, each run against the system of the
// binary it is built into (system.h), in that system's line end.
#include "tests/e2e/expected.h"
#include "tests/e2e/system.h"
#include "tests/e2e/trace_cases.h"

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <regex>

namespace e2e {
// For the names of the cases in a test's failure message.
void PrintTo(const Fault_Case& row, std::ostream* out) {
  *out << row.fault;
}
void PrintTo(const Handled_Case& row, std::ostream* out) {
  *out << row.fault;
}
void PrintTo(const Trace_Case& row, std::ostream* out) {
  *out << row.road;
}
} // namespace e2e

namespace {

using e2e::Fault_Case;
using e2e::Handled_Case;
using e2e::Launch;
using e2e::Sink;
using e2e::This_System;

std::string Line(const std::string& fields) {
  return fields + This_System().line_end;
}

std::string Report(const std::string& name, const std::string& message) {
  return e2e::Report(name, message, This_System().line_end);
}

void Expect_Complete_Run(const e2e::Outcome& run) {
  e2e::Expect_Complete_Run(run, This_System().line_end);
}

// A run that needs a processor fault proves nothing where faults do not
// arrive as raised, nor one that needs an exception raised by a call where
// the programs cannot raise one, nor one that the runner cannot judge: it is
// skipped there, and says why.
const char* Why_Skipped(const std::string& fault, bool needs_processor_fault) {
  if (const char* why = e2e::Not_Judged(fault)) return why;
  return needs_processor_fault ? This_System().faults_not_delivered
                               : This_System().calls_raise_no_exceptions;
}

TEST(Program, ACompleteRunWritesOneLine) {
  Expect_Complete_Run(Launch(PROGRAM));
}

TEST(Program, TheCommandLineIsIgnored) {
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
  Expect_Complete_Run(Launch(PROGRAM, {.env = {"EH_DEBUG=1", "LANG=de_DE.UTF-8", "HOME=/nowhere",
                                               "QUIL_MEMORY_LIMITS=1", "MALLOC_PERTURB_=0"}}));
}

TEST(Program, TheMemoryLimitAroundItsBoundary) {
  const std::string report = Report("STORAGE_ERROR", "heap memory limit exceeded");
  for (std::string refused : {"0", "1", "5", "10", "-1", " 10abc", "none", ""}) {
    // EH_DEBUG=255 selects every trace, which comes before the report and
    // leaves it as it is.
    auto run = Launch(PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=" + refused, "EH_DEBUG=255"}});
    EXPECT_EQ(run.out, "") << refused;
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
  for (std::string enough : {"11", "  11", "11kib", "+12", "4194300", "99999999999999"})
    Expect_Complete_Run(Launch(PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=" + enough}}));
}

TEST(Program, AFailedFieldWriteIsReported) {
  const std::string line_end = This_System().line_end;
  const std::regex report(line_end + "raised KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+" +
                          line_end);
  for (Sink out : {Sink::Full, Sink::Closed, Sink::Broken_Pipe}) {
    auto run = Launch(PROGRAM, {.out = out});
    EXPECT_TRUE(std::regex_match(run.err, report)) << static_cast<int>(out) << ": " << run.err;
    EXPECT_EQ(run.status, 1) << static_cast<int>(out);
    EXPECT_EQ(run.signal, 0) << static_cast<int>(out);
  }
}

TEST(Program, AFailedCheckEndsTheLineBeforeTheReport) {
  const std::string& line_end = This_System().line_end;
  const std::string report =
      Report("CONSTRAINT_ERROR", "quendorpelmavistrok:39 access check failed");
  auto run = Launch(CHECK_FAILS_PROGRAM);
  EXPECT_TRUE(e2e::Is_Line_Of_Fields(run.out, 6, line_end)) << run.out;
  EXPECT_EQ(run.err, report);
  EXPECT_EQ(run.status, 1);
  auto shared = Launch(CHECK_FAILS_PROGRAM, {.err = Sink::Shared});
  const std::size_t line = 66 + line_end.size();
  EXPECT_TRUE(e2e::Is_Line_Of_Fields(shared.out.substr(0, line), 6, line_end)) << shared.out;
  EXPECT_EQ(shared.out.substr(line), report);
  EXPECT_EQ(shared.status, 1);
}

TEST(Program, TheHeapExhaustedAtTheCellOrAtStartUp) {
  for (const char* from : {"HEAP_REFUSE_FROM=1", "HEAP_REFUSE_FROM=0"}) {
    auto run = Launch(REFUSING_HEAP_PROGRAM, {.env = {from}});
    EXPECT_EQ(run.out, "") << from;
    EXPECT_EQ(run.err, Report("STORAGE_ERROR", "heap exhausted")) << from;
    EXPECT_EQ(run.status, 1) << from;
  }
}

TEST(Program, AReportThatCannotBeWrittenStillEndsWithStatusOne) {
  for (Sink err : {Sink::Full, Sink::Closed, Sink::Broken_Pipe}) {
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

class Fault : public testing::TestWithParam<Fault_Case> {};

TEST_P(Fault, BecomesARunTimeError) {
  const Fault_Case& row = GetParam();
  if (const char* why = Why_Skipped(row.fault, row.processor)) GTEST_SKIP() << why;
  if (const char* why = e2e::Why_Not_Run(row)) GTEST_SKIP() << why;
  auto run = Launch(FAULT_PROGRAM, {.env = {"FAULT=" + row.fault}});
  EXPECT_EQ(run.out, Line("          1"));
  EXPECT_EQ(run.err, Report(row.name, row.message));
  EXPECT_EQ(run.status, 1);
}

std::string Case_Name(std::string name) {
  for (char& character : name)
    if (std::isalnum(static_cast<unsigned char>(character)) == 0) character = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Program, Fault, testing::ValuesIn(This_System().faults),
                         [](const auto& info) { return Case_Name(info.param.fault); });

TEST(Program, ASecondStackOverflowIsCaughtToo) {
  if (const char* why = Why_Skipped("recursion_twice", true)) GTEST_SKIP() << why;
  // The shutdown overflows the stack again after the first overflow's error
  // has landed, and its error is the one reported.
  auto run = Launch(FAULT_PROGRAM, {.env = {"FAULT=recursion_twice"}});
  EXPECT_EQ(run.out, Line("          1"));
  EXPECT_EQ(run.err, Report("PROGRAM_ERROR", This_System().overflow_message));
  EXPECT_EQ(run.status, 1);
}

TEST(Program, TheMainStackHoldsThirtyTwoMebibytes) {
  if (const char* why = This_System().stack_limit_not_delivered) GTEST_SKIP() << why;
  // Under a smaller soft limit, as a user's shell may set it.
  auto run = Launch(FAULT_PROGRAM, {.env = {"FAULT=deep"}, .stack_limit = rlim_t{8} * 1024 * 1024});
  EXPECT_EQ(run.out, Line("          1          2"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// The trace that EH_DEBUG asks for, on each road that a run can fail by on
// every system.
std::vector<e2e::Trace_Case> Trace_Cases() {
  using e2e::Exactly;
  const e2e::System& system = This_System();
  const std::vector<std::string> from_the_demonstration = {"leaves the demonstration",
                                                           "no handler at the outermost level"};
  const std::vector<std::string> from_the_start_up = {
      "leaves the start-up, at its step: the secondary stack", "no handler at the outermost level"};
  return {
      {"failed check",
       CHECK_FAILS_PROGRAM,
       {},
       Exactly("raised CONSTRAINT_ERROR : quendorpelmavistrok:39 access check failed"),
       {"raise CONSTRAINT_ERROR : quendorpelmavistrok:39 access check failed; a failed check at "
        "quendorpelmavistrok:39"},
       from_the_demonstration},
      {"heap limit",
       PROGRAM,
       {.env = {"QUIL_MEMORY_LIMIT=5"}},
       Exactly("raised STORAGE_ERROR : heap memory limit exceeded"),
       {"raise STORAGE_ERROR : heap memory limit exceeded; a heap request of 10256 bytes, which "
        "must leave the allowance's reserve of 4096 bytes, with 9216 bytes of the allowance left, "
        "QUIL_MEMORY_LIMIT=\"5\", an allowance of 9216 bytes"},
       from_the_start_up},
      {"heap exhausted at the cell",
       REFUSING_HEAP_PROGRAM,
       {.env = {"HEAP_REFUSE_FROM=1"}},
       Exactly("raised STORAGE_ERROR : heap exhausted"),
       {"raise STORAGE_ERROR : heap exhausted; a heap request of ",
        " bytes, which must leave the allowance's reserve of 4096 bytes, with ",
        " bytes of the allowance left, QUIL_MEMORY_LIMIT unset, no limit"},
       from_the_demonstration},
      {"heap exhausted at start-up",
       REFUSING_HEAP_PROGRAM,
       {.env = {"HEAP_REFUSE_FROM=0"}},
       Exactly("raised STORAGE_ERROR : heap exhausted"),
       {"raise STORAGE_ERROR : heap exhausted; a heap request of 10256 bytes"},
       from_the_start_up},
      {"full device",
       PROGRAM,
       {.out = Sink::Full},
       "raised KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+",
       {"raise KEB.IO_EXCEPTIONS.DEVICE_ERROR : put:",
        "; a failed write to standard output, system error "},
       from_the_demonstration},
      {"null access",
       FAULT_PROGRAM,
       {.env = {"FAULT=null"}},
       Exactly("raised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION"),
       {"raise PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION; a fault: ",
        ", address 0x0, instruction pointer 0x", ", stack pointer 0x",
        ", rule: aligned, page above not readable"},
       from_the_demonstration,
       true},
      {"stack overflow",
       FAULT_PROGRAM,
       {.env = {"FAULT=recursion"}},
       Exactly("raised STORAGE_ERROR : " + system.overflow_message),
       {"raise STORAGE_ERROR : " + system.overflow_message + "; a fault: ",
        ", rule: " + system.overflow_rule},
       from_the_demonstration,
       true},
  };
}

class Trace : public testing::TestWithParam<e2e::Trace_Case> {};

TEST_P(Trace, ComesBeforeTheReportAsEhDebugSelects) {
  const e2e::Trace_Case& row = GetParam();
  std::string fault;
  for (const std::string& variable : row.conditions.env)
    if (variable.starts_with("FAULT=")) fault = variable.substr(6);
  if (const char* why = e2e::Not_Judged(fault)) GTEST_SKIP() << why;
  if (row.processor && This_System().faults_not_delivered != nullptr)
    GTEST_SKIP() << This_System().faults_not_delivered;
  e2e::Expect_Traces(row);
}

INSTANTIATE_TEST_SUITE_P(Program, Trace, testing::ValuesIn(Trace_Cases()),
                         [](const auto& info) { return Case_Name(info.param.road); });

// Exceptions that called code raises and takes itself are none of the
// run-time's business: the run goes on to its normal end.
class Handled_Exception : public testing::TestWithParam<Handled_Case> {};

TEST_P(Handled_Exception, LeavesTheRunToGoOn) {
  const Handled_Case& row = GetParam();
  if (const char* why = Why_Skipped(row.fault, row.processor)) GTEST_SKIP() << why;
  auto run = Launch(FAULT_PROGRAM, {.env = {"FAULT=" + row.fault}});
  EXPECT_EQ(run.out, Line(row.line));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Program, Handled_Exception, testing::ValuesIn(This_System().handled),
                         [](const auto& info) { return Case_Name(info.param.fault); });

} // namespace
