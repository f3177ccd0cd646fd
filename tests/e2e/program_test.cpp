// The cases of Linux alone, on whichever processor the programs were built for.
#include "tests/e2e/expected.h"
#include "tests/e2e/system.h"
#include "tests/e2e/trace_cases.h"

#include <csignal>
#include <gtest/gtest.h>
#include <regex>
#include <utility>

namespace {

using e2e::fields_2_to_7;
using e2e::Launch;

TEST(Program, AVeryLongArgumentIsIgnored) {
  e2e::Expect_Complete_Run(Launch(PROGRAM, {.args = {std::string(100000, 'x')}}), "\n");
}

TEST(Program, AFileSizeLimitThatStopsTheLineEndIsReportedAsTheShutdownsError) {
  auto run = Launch(PROGRAM, {.file_size_limit = 77});
  EXPECT_EQ(run.out.size(), 77u);
  EXPECT_EQ(run.out.substr(11), fields_2_to_7);
  EXPECT_TRUE(std::regex_match(run.err, std::regex("\nraised PROGRAM_ERROR : new_line:[0-9]+\n")))
      << run.err;
  EXPECT_EQ(run.status, 1);
}

TEST(Program, AFileSizeLimitInsideAFieldKeepsWhatFits) {
  // The field that does not fit fails; the shutdown then fails to end the
  // line too, and its error is the one reported.
  auto run = Launch(PROGRAM, {.file_size_limit = 70});
  EXPECT_EQ(run.out.size(), 70u);
  EXPECT_EQ(run.out.substr(11), fields_2_to_7.substr(0, 59));
  EXPECT_TRUE(std::regex_match(run.err, std::regex("\nraised PROGRAM_ERROR : new_line:[0-9]+\n")))
      << run.err;
  EXPECT_EQ(run.status, 1);
}

// The shutdown's failed line end travels twice: out of the closing of the
// text files, which the shutdown takes, and then as the shutdown's own error.
// The trace goes to a pipe, which the file-size limit does not bound.
TEST(Program, TheTraceOfALineEndThatFailsAtShutdown) {
  e2e::Expect_Traces({
      "failed line end at shutdown",
      PROGRAM,
      {.err = e2e::Sink::Pipe, .file_size_limit = 77},
      "raised PROGRAM_ERROR : new_line:[0-9]+",
      {"raise KEB.IO_EXCEPTIONS.DEVICE_ERROR : new_line:",
       "; a failed write to standard output, system error 27\n",
       "raise PROGRAM_ERROR : new_line:", "; in place of KEB.IO_EXCEPTIONS.DEVICE_ERROR"},
      {"leaves the shutdown's closing of the text files; the shutdown takes it and goes on",
       "leaves the shutdown", "no handler at the outermost level"},
  });
}

TEST(Program, AFaultAfterMainHasReturnedKeepsItsUsualEffect) {
  auto run = Launch(FAULT_PROGRAM, {.env = {"FAULT=at_exit"}});
  EXPECT_EQ(run.out, "          1          2\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.signal, SIGSEGV);
}

TEST(Program, ASignalFromAnotherProcessKeepsItsUsualEffect) {
  // SIGSEGV, of the few codes that a fault gives, and SIGFPE, of the most.
  for (const auto& [fault, signal] : {std::pair{"sent", SIGSEGV}, std::pair{"sent_fpe", SIGFPE}}) {
    auto run = Launch(FAULT_PROGRAM, {.env = {std::string("FAULT=") + fault}});
    EXPECT_EQ(run.signal, signal) << fault;
    EXPECT_EQ(run.out, "          1") << fault;
    EXPECT_EQ(run.err, "") << fault;
  }
}

TEST(Program, AFaultSignalWithACodeThatNoFaultGivesKeepsItsUsualEffect) {
  auto run = Launch(FAULT_PROGRAM, {.env = {"FAULT=trap_perf"}});
  EXPECT_EQ(run.signal, SIGTRAP);
  EXPECT_EQ(run.out, "          1");
  EXPECT_EQ(run.err, "");
}

// The fields 1 to count, as Put writes them, and the line end.
std::string Counting_To(int count) {
  std::string line;
  for (int i = 1; i <= count; ++i) {
    std::string number = std::to_string(i);
    line += std::string(11 - number.size(), ' ') + number;
  }
  return line + "\n";
}

// The platform heap serves the first blocks from a store of its own and the
// rest from the C library's allocator; the limit counts both alike.
TEST(Program, BlocksBeyondTheHeapsOwnStoreCountAgainstTheLimitLikeTheFirst) {
  auto unlimited = Launch(MANY_BLOCKS_PROGRAM);
  EXPECT_EQ(unlimited.out, Counting_To(1000));
  EXPECT_EQ(unlimited.err, "");
  EXPECT_EQ(unlimited.status, 0);

  auto limited = Launch(MANY_BLOCKS_PROGRAM, {.env = {"QUIL_MEMORY_LIMIT=64"}});
  const int blocks = static_cast<int>(limited.out.size() / 11);
  EXPECT_EQ(limited.out, Counting_To(blocks));
  EXPECT_EQ(limited.err, e2e::Report("STORAGE_ERROR", "heap memory limit exceeded", "\n"));
  EXPECT_EQ(limited.status, 1);
  // 1 KiB blocks are granted while what start-up left of the allowance exceeds
  // the next one and the 4096-byte reserve, each counted at its size as the
  // heap rounds it up (by at most 32 bytes).
  const int room = (64 * 1024 + 4096) - 10256 - (1024 + 4096);
  EXPECT_LE(blocks, (room + 1023) / 1024);
  EXPECT_GE(blocks, (room + 1055) / 1056);
}

} // namespace
