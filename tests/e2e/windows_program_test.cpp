// The Windows build's programs, run under Wine as a user of that system runs
// them: the same runs as on Linux, in the bytes Windows writes (each LF leaves
// as CR LF), and the faults told apart by the system's own codes.
#include "tests/e2e/expected.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace {

using e2e::Conditions;
using e2e::Sink;

// Only what Wine needs and what the test sets reaches the program. A fault
// that the program does not take must end it, not start Wine's debugger.
e2e::Outcome Run_Under_Wine(const std::string& program, Conditions conditions = {}) {
  conditions.args.insert(conditions.args.begin(), program);
  conditions.env.insert(conditions.env.end(), {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all",
                                               "WINEDLLOVERRIDES=winedbg.exe=d"});
  return e2e::Run_Program(WINE, conditions);
}

// The first start in a new prefix sets it up and says so on the standard
// error; that happens here, once, not in a run under test.
class Wine_Prefix : public testing::Environment {
  void SetUp() override {
    if (!std::filesystem::exists(WINE_PREFIX "/system.reg")) Run_Under_Wine("wineboot");
  }
};
const auto* const prefix = testing::AddGlobalTestEnvironment(new Wine_Prefix);

const std::string line_end = "\r\n";

void Expect_Complete_Run(const e2e::Outcome& run) {
  e2e::Expect_Complete_Run(run, line_end);
}

std::string Report(const std::string& name, const std::string& message) {
  return e2e::Report(name, message, line_end);
}

// A path as the program sees it: Wine shows the Linux root as drive Z.
std::string Windows_Path(const std::filesystem::path& path) {
  return "Z:" + path.string();
}

TEST(Windows, ACompleteRunWritesOneLineEndedByCrLf) {
  Expect_Complete_Run(Run_Under_Wine(PROGRAM));
}

TEST(Windows, TheCommandLineAndTheEnvironmentAreIgnored) {
  Expect_Complete_Run(Run_Under_Wine(
      PROGRAM, {.args = {"*", "*.exe", "?", "[a-z]*", "", "--help", "\"quoted arg\""},
                .env = {"EH_DEBUG=1", "QUIL_MEMORY_LIMITS=1"}}));
}

TEST(Windows, WildcardsAreExpandedIntoFileNames) {
  const std::filesystem::path folder = std::filesystem::path(FAULT_PROGRAM).parent_path();
  int programs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    programs += entry.path().extension() == ".exe";
  ASSERT_GE(programs, 3);
  auto run = Run_Under_Wine(FAULT_PROGRAM,
                            {.args = {Windows_Path(folder / "*.exe")}, .env = {"FAULT=argc"}});
  char expected[12];
  std::snprintf(expected, sizeof expected, "%11d", 1 + programs);
  EXPECT_EQ(run.out, "          1" + std::string(expected) + "          2\r\n");
  EXPECT_EQ(run.status, 0);
}

TEST(Windows, TheMemoryLimitAroundItsBoundary) {
  auto refused = Run_Under_Wine(PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=10"}});
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, Report("STORAGE_ERROR", "heap memory limit exceeded"));
  EXPECT_EQ(refused.status, 1);
  Expect_Complete_Run(Run_Under_Wine(PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=11"}}));
}

TEST(Windows, AFailedFieldWriteIsReported) {
  for (Sink out : {Sink::Full, Sink::Closed, Sink::Broken_Pipe}) {
    auto run = Run_Under_Wine(PROGRAM, {.out = out});
    EXPECT_TRUE(std::regex_match(
        run.err, std::regex("\r\nraised KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+\r\n")))
        << static_cast<int>(out) << ": " << run.err;
    EXPECT_EQ(run.status, 1) << static_cast<int>(out);
    EXPECT_EQ(run.signal, 0) << static_cast<int>(out);
  }
}

TEST(Windows, AFailedCheckEndsTheLineBeforeTheReport) {
  const std::string report =
      Report("CONSTRAINT_ERROR", "quendorpelmavistrok:39 access check failed");
  auto run = Run_Under_Wine(CHECK_FAILS_PROGRAM);
  EXPECT_TRUE(e2e::Is_Line_Of_Fields(run.out, 6, line_end)) << run.out;
  EXPECT_EQ(run.err, report);
  EXPECT_EQ(run.status, 1);
  auto shared = Run_Under_Wine(CHECK_FAILS_PROGRAM, {.err = Sink::Shared});
  EXPECT_TRUE(e2e::Is_Line_Of_Fields(shared.out.substr(0, 68), 6, line_end)) << shared.out;
  EXPECT_EQ(shared.out.substr(68), report);
  EXPECT_EQ(shared.status, 1);
}

TEST(Windows, TheHeapExhaustedAtTheCell) {
  auto run = Run_Under_Wine(REFUSING_HEAP_PROGRAM, {.env = {"HEAP_REFUSE_FROM=1"}});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Report("STORAGE_ERROR", "heap exhausted"));
  EXPECT_EQ(run.status, 1);
}

TEST(Windows, AReportThatCannotBeWrittenStillEndsWithStatusOne) {
  auto run = Run_Under_Wine(PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=1"}, .err = Sink::Full});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
}

struct Fault_Case {
  const char* fault;
  const char* name;
  const char* message;
};

TEST(Windows, ProcessorFaultsBecomeRunTimeErrors) {
  // Instructions where Wine reproduces the fault; the system's codes that no
  // 64-bit instruction raises come through RaiseException.
  const Fault_Case cases[] = {
      {"null", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
      {"noncanonical", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
      {"read_only", "STORAGE_ERROR", "stack overflow (or erroneous memory access)"},
      {"recursion", "STORAGE_ERROR", "EXCEPTION_STACK_OVERFLOW"},
      {"divide", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {"privileged", "PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
      {"single_step", "PROGRAM_ERROR", "EXCEPTION_SINGLE_STEP"},
      {"illegal", "PROGRAM_ERROR", "unhandled signal"},
      {"breakpoint", "PROGRAM_ERROR", "unhandled signal"},
      {"code=C0000095", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
      {"code=C000008C", "CONSTRAINT_ERROR", "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
      {"code=80000002", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"},
      {"code=C0000025", "PROGRAM_ERROR", "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
      {"code=C0000026", "PROGRAM_ERROR", "EXCEPTION_INVALID_DISPOSITION"},
      {"code=E0000001", "PROGRAM_ERROR", "unhandled signal"},
  };
  for (const Fault_Case& c : cases) {
    auto run = Run_Under_Wine(FAULT_PROGRAM, {.env = {std::string("FAULT=") + c.fault}});
    EXPECT_EQ(run.out, "          1\r\n") << c.fault;
    EXPECT_EQ(run.err, Report(c.name, c.message)) << c.fault;
    EXPECT_EQ(run.status, 1) << c.fault;
  }
}

TEST(Windows, ASecondStackOverflowIsCaughtToo) {
  // The shutdown overflows the stack again after the first overflow's error
  // has landed, and its error is the one reported.
  auto run = Run_Under_Wine(FAULT_PROGRAM, {.env = {"FAULT=recursion_twice"}});
  EXPECT_EQ(run.out, "          1\r\n");
  EXPECT_EQ(run.err, Report("PROGRAM_ERROR", "EXCEPTION_STACK_OVERFLOW"));
  EXPECT_EQ(run.status, 1);
}

TEST(Windows, AFaultAfterMainHasReturnedEndsTheProcessWithItsCode) {
  // Wine hands on the low byte of the code: 0xC0000005 ends it with 5.
  auto run = Run_Under_Wine(FAULT_PROGRAM, {.env = {"FAULT=at_exit"}});
  EXPECT_EQ(run.out, "          1          2\r\n");
  EXPECT_EQ(run.err.find("raised"), std::string::npos) << run.err;
  EXPECT_EQ(run.status, 0xC0000005 & 0xFF);
}

TEST(Windows, TheMainStackHoldsThirtyTwoMebibytes) {
  auto run = Run_Under_Wine(FAULT_PROGRAM, {.env = {"FAULT=deep"}});
  EXPECT_EQ(run.out, "          1          2\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

} // namespace
