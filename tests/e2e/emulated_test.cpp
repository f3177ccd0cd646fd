// What only the emulator can show of the programs it runs: the system calls
// they make, in its own trace.
#include "tests/e2e/expected.h"
#include "tests/e2e/system.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The writes of one run, as "fd:bytes" each in order.
std::string Writes(const std::string& program) {
  char log[] = "/tmp/quil-emulated-trace-XXXXXX";
  int fd = mkstemp(log);
  if (fd < 0) return "no trace file";
  close(fd);
  e2e::Outcome run = e2e::Run_Program(EMULATOR, {.args = {"-strace", "-D", log, program}});
  EXPECT_EQ(run.status, 0);
  std::istringstream trace(e2e::File_Bytes(log));
  std::string writes;
  static const std::regex write(R"(^[0-9]+ write\(([0-9]+),0x[0-9a-f]+,([0-9]+)\) = ([0-9-]+)$)");
  for (std::string line; std::getline(trace, line);) {
    std::smatch call;
    if (std::regex_match(line, call, write)) writes += call[1].str() + ":" + call[3].str() + " ";
  }
  std::remove(log);
  return writes;
}

// One write for each field and one for the line end, straight through: the
// standard output holds nothing back and adds nothing.
TEST(Program, EachFieldIsOneWriteAndTheLineEndAnother) {
  EXPECT_EQ(Writes(PROGRAM), "1:11 1:11 1:11 1:11 1:11 1:11 1:11 1:1 ");
}

} // namespace
