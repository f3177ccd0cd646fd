// The built program on Linux, run as a user runs it: the system for the cases
// that every system shares (cases_test.cpp), and the cases of Linux alone.
#include "tests/e2e/expected.h"
#include "tests/e2e/linux_faults.h"
#include "tests/e2e/system.h"

#include <csignal>
#include <gtest/gtest.h>
#include <regex>

namespace e2e {

const System& This_System() {
  static const System linux_system = {
      .line_end = "\n",
      .overflow_message = stack_overflow_message,
      .faults_not_delivered = nullptr,
      .faults = linux_faults,
      .handled = common_handled,
  };
  return linux_system;
}

Outcome Launch(const std::string& program, const Conditions& conditions) {
  return Run_Program(program, conditions);
}

} // namespace e2e

namespace {

using e2e::fields_2_to_7;
using e2e::Run_Program;

TEST(Program, AVeryLongArgumentIsIgnored) {
  e2e::Expect_Complete_Run(Run_Program(PROGRAM, {.args = {std::string(100000, 'x')}}), "\n");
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

} // namespace
