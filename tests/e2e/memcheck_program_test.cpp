// The Linux programs run under valgrind's memcheck: the system for the cases
// that every system shares (cases_test.cpp), each run checked twice, for what
// the program wrote and how it ended, and for memcheck having found nothing.
#include "tests/e2e/expected.h"
#include "tests/e2e/linux_faults.h"
#include "tests/e2e/system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Memcheck's own status is one the programs never end with, so that an error
// it finds shows whatever the program's status.
constexpr int memcheck_error = 99;

// Memcheck's log, apart from the program's standard error. It is a file that
// the program inherits under a number far above the standard streams': a log
// opened by name would take the lowest free number, which is standard
// output's when a test has closed it.
class Log {
public:
  Log() {
    const int file = memfd_create("memcheck", 0);
    if (file < 0) throw std::runtime_error("memfd_create failed");
    fd_ = fcntl(file, F_DUPFD, 100);
    close(file);
    if (fd_ < 0) throw std::runtime_error("no file number above 100");
  }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  ~Log() { close(fd_); }
  int Fd() const { return fd_; }

private:
  int fd_;
};

} // namespace

namespace e2e {

const System& This_System() {
  static const System memcheck = [] {
    System system = Linux_System();
    system.lacks.insert({
        {Need::Stack_Limit, "valgrind sizes the main stack once, from the limit in force when it "
                            "starts, so the program's own raise of the limit does not reach it"},
        {Need::Unwatched_Memory, "memcheck reports the deliberate access to an unmapped or "
                                 "non-canonical address, or past the stack, as an invalid access "
                                 "of its own"},
        {Need::Privileged_Instructions, "valgrind does not decode the privileged instructions "
                                        "(hlt, lgdt, ltr), and raises an illegal instruction in "
                                        "their place"},
        {Need::Single_Step, "valgrind does not emulate the trap flag, so the single step raises "
                            "no fault"},
        {Need::Alignment_Check, "valgrind does not emulate alignment checking, so the misaligned "
                                "read raises no fault"},
        {Need::Protection_Keys, "valgrind gives the program no protection key of its own"},
        {Need::Native_Instruction_Fetch,
         "valgrind reads the program's code to translate it, and so fails itself on code that "
         "the system maps execute-only, and raises an illegal instruction for one longer than "
         "any that executes"},
    });
    return system;
  }();
  return memcheck;
}

// Only what valgrind needs and what the test sets reaches the program. Every
// leak of a block that nothing reaches any more counts as an error.
Outcome Launch(const std::string& program, const Conditions& conditions) {
  const Log log;
  Conditions under_memcheck = conditions;
  under_memcheck.args.insert(
      under_memcheck.args.begin(),
      {"--tool=memcheck", "--error-exitcode=" + std::to_string(memcheck_error), "--leak-check=full",
       "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect",
       "--track-origins=yes", "--log-fd=" + std::to_string(log.Fd()), program});
  // Under memcheck a run takes seconds where it took milliseconds.
  under_memcheck.timeout_seconds = conditions.timeout_seconds * 4;
  auto run = Run_Program(VALGRIND, under_memcheck);
  const std::string report = File_Bytes(log.Fd());
  EXPECT_FALSE(run.hung) << program;
  EXPECT_NE(run.status, memcheck_error) << report;
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos) << report;
  return run;
}

} // namespace e2e
