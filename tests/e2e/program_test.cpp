// The built program, run as a user runs it.
#include "tests/e2e/expected.h"
#include "tests/e2e/linux_faults.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using e2e::Run_Program;
using e2e::Sink;

const std::string line_end = "\n";
using e2e::fields_2_to_7;

void Expect_Complete_Run(const e2e::Outcome& run) {
  e2e::Expect_Complete_Run(run, line_end);
}

std::string Report(const std::string& name, const std::string& message) {
  return e2e::Report(name, message, line_end);
}

TEST(Program, ACompleteRunWritesOneLine) {
  Expect_Complete_Run(Run_Program(PROGRAM));
}

TEST(Program, TheCommandLineIsIgnored) {
  const std::vector<std::vector<std::string>> lines = {
      {"*", "?", "[a-z]*", "~"},
      {"", "", ""},
      {"--help", "-h", "--version", "-", "--"},
      {std::string(100000, 'x')},
      std::vector<std::string>(2000, "arg"),
      {"\n", "\r\n", "$(false)", "; exit 3"},
  };
  for (const auto& args : lines)
    Expect_Complete_Run(Run_Program(PROGRAM, {.args = args}));
}

TEST(Program, OnlyTheMemoryLimitOfTheEnvironmentMatters) {
  Expect_Complete_Run(
      Run_Program(PROGRAM, {.env = {"EH_DEBUG=1", "LANG=de_DE.UTF-8", "HOME=/nowhere",
                                    "QUIL_MEMORY_LIMITS=1", "MALLOC_PERTURB_=0"}}));
}

TEST(Program, TheMemoryLimitAroundItsBoundary) {
  for (std::string refused : {"0", "1", "5", "10", "-1", " 10abc", "none", ""}) {
    // EH_DEBUG adds nothing to the report.
    auto run = Run_Program(PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=" + refused, "EH_DEBUG=255"}});
    EXPECT_EQ(run.out, "") << refused;
    EXPECT_EQ(run.err, Report("STORAGE_ERROR", "heap memory limit exceeded")) << refused;
    EXPECT_EQ(run.status, 1) << refused;
  }
  for (std::string enough : {"11", "  11", "11kib", "+12", "4194300", "99999999999999"})
    Expect_Complete_Run(Run_Program(PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=" + enough}}));
}

TEST(Program, AFailedFieldWriteIsReported) {
  for (Sink out : {Sink::Full, Sink::Closed, Sink::Broken_Pipe}) {
    auto run = Run_Program(PROGRAM, {.out = out});
    EXPECT_TRUE(std::regex_match(
        run.err, std::regex("\nraised KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+\n")))
        << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.signal, 0);
  }
}

TEST(Program, AFileSizeLimitThatStopsTheLineEndIsReportedAsTheShutdownsError) {
  auto run = Run_Program(PROGRAM, {.file_size_limit = 77});
  EXPECT_EQ(run.out.size(), 77u);
  EXPECT_EQ(run.out.substr(11), fields_2_to_7);
  EXPECT_TRUE(std::regex_match(run.err, std::regex("\nraised PROGRAM_ERROR : new_line:[0-9]+\n")))
      << run.err;
  EXPECT_EQ(run.status, 1);
}

TEST(Program, AFileSizeLimitInsideAFieldKeepsWhatFits) {
  // The field that does not fit fails; the shutdown then fails to end the
  // line too, and its error is the one reported.
  auto run = Run_Program(PROGRAM, {.file_size_limit = 70});
  EXPECT_EQ(run.out.size(), 70u);
  EXPECT_EQ(run.out.substr(11), fields_2_to_7.substr(0, 59));
  EXPECT_TRUE(std::regex_match(run.err, std::regex("\nraised PROGRAM_ERROR : new_line:[0-9]+\n")))
      << run.err;
  EXPECT_EQ(run.status, 1);
}

TEST(Program, AFailedCheckEndsTheLineBeforeTheReport) {
  const std::string report =
      Report("CONSTRAINT_ERROR", "quendorpelmavistrok:39 access check failed");
  auto run = Run_Program(CHECK_FAILS_PROGRAM);
  EXPECT_TRUE(e2e::Is_Line_Of_Fields(run.out, 6, line_end)) << run.out;
  EXPECT_EQ(run.err, report);
  EXPECT_EQ(run.status, 1);
  auto shared = Run_Program(CHECK_FAILS_PROGRAM, {.err = Sink::Shared});
  EXPECT_TRUE(e2e::Is_Line_Of_Fields(shared.out.substr(0, 67), 6, line_end)) << shared.out;
  EXPECT_EQ(shared.out.substr(67), report);
  EXPECT_EQ(shared.status, 1);
}

TEST(Program, TheHeapExhaustedAtTheCellOrAtStartUp) {
  for (const char* from : {"HEAP_REFUSE_FROM=1", "HEAP_REFUSE_FROM=0"}) {
    auto run = Run_Program(REFUSING_HEAP_PROGRAM, {.env = {from}});
    EXPECT_EQ(run.out, "") << from;
    EXPECT_EQ(run.err, Report("STORAGE_ERROR", "heap exhausted")) << from;
    EXPECT_EQ(run.status, 1) << from;
  }
}

// The fields 1 to count, as Put writes them, and the line end.
std::string Counting_To(int count) {
  std::string line;
  for (int i = 1; i <= count; ++i) {
    std::string number = std::to_string(i);
    line += std::string(11 - number.size(), ' ') + number;
  }
  return line + line_end;
}

TEST(Program, BlocksBeyondTheHeapsOwnStoreCountAgainstTheLimitLikeTheFirst) {
  auto unlimited = Run_Program(MANY_BLOCKS_PROGRAM);
  EXPECT_EQ(unlimited.out, Counting_To(1000));
  EXPECT_EQ(unlimited.err, "");
  EXPECT_EQ(unlimited.status, 0);

  auto limited = Run_Program(MANY_BLOCKS_PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=64"}});
  const int blocks = static_cast<int>(limited.out.size() / 11);
  EXPECT_EQ(limited.out, Counting_To(blocks));
  EXPECT_EQ(limited.err, Report("STORAGE_ERROR", "heap memory limit exceeded"));
  EXPECT_EQ(limited.status, 1);
  // 1 KiB blocks are granted while what start-up left of the allowance exceeds
  // the next one and the 4096-byte reserve, each counted at its size as the
  // heap rounds it up (by at most 32 bytes).
  const int room = (64 * 1024 + 4096) - 10256 - (1024 + 4096);
  EXPECT_LE(blocks, (room + 1023) / 1024);
  EXPECT_GE(blocks, (room + 1055) / 1056);
}

TEST(Program, AReportThatCannotBeWrittenStillEndsWithStatusOne) {
  for (Sink err : {Sink::Full, Sink::Closed, Sink::Broken_Pipe}) {
    auto run = Run_Program(PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=1"}, .err = err});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, "");
  }
}

TEST(Program, AnEmptyMessageIsReportedWithoutItsSeparator) {
  auto run = Run_Program(FAULT_PROGRAM, {.env = {"FAULT=empty"}});
  EXPECT_EQ(run.out, "          1\n");
  EXPECT_EQ(run.err, Report("PROGRAM_ERROR", ""));
  EXPECT_EQ(run.status, 1);
}

TEST(Program, ProcessorFaultsBecomeRunTimeErrors) {
  for (const e2e::Fault_Case& row : e2e::linux_faults) {
    auto run = Run_Program(FAULT_PROGRAM, {.env = {"FAULT=" + row.fault}});
    EXPECT_EQ(run.out, "          1\n") << row.fault;
    EXPECT_EQ(run.err, Report(row.name, row.message)) << row.fault;
    EXPECT_EQ(run.status, 1) << row.fault;
  }
}

TEST(Program, ASecondStackOverflowIsCaughtToo) {
  // The shutdown overflows the stack again after the first overflow's error
  // has landed, and its error is the one reported.
  auto run = Run_Program(FAULT_PROGRAM, {.env = {"FAULT=recursion_twice"}});
  EXPECT_EQ(run.out, "          1\n");
  EXPECT_EQ(run.err, Report("PROGRAM_ERROR", "stack overflow (or erroneous memory access)"));
  EXPECT_EQ(run.status, 1);
}

TEST(Program, AFaultAfterMainHasReturnedKeepsItsUsualEffect) {
  auto run = Run_Program(FAULT_PROGRAM, {.env = {"FAULT=at_exit"}});
  EXPECT_EQ(run.out, "          1          2\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.signal, SIGSEGV);
}

TEST(Program, ASignalFromAnotherProcessKeepsItsUsualEffect) {
  auto run = Run_Program(FAULT_PROGRAM, {.env = {"FAULT=sent"}});
  EXPECT_EQ(run.signal, SIGSEGV);
  EXPECT_EQ(run.err, "");
}

TEST(Program, TheMainStackHoldsThirtyTwoMebibytes) {
  auto run =
      Run_Program(FAULT_PROGRAM, {.env = {"FAULT=deep"}, .stack_limit = rlim_t{8} * 1024 * 1024});
  EXPECT_EQ(run.out, "          1          2\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

} // namespace
