// The system whose programs an end-to-end test binary runs: how a user of that
// system starts them and what differs in what they write. Each binary defines
// it once, with the tests of its own system; the cases that hold on every
// system (cases_test.cpp) run against it.
#pragma once

#include "tests/e2e/fault_cases.h"
#include "tests/e2e/run.h"

#include <string>
#include <vector>

namespace e2e {

struct System {
  std::string line_end; // what each LF that the program writes leaves as
  std::string overflow_message;
  std::string overflow_rule; // by which the platform tells a stack overflow
  // Why processor faults do not reach the program as the processor raised
  // them (an emulator between them), or null when they do.
  const char* faults_not_delivered;
  std::vector<Fault_Case> faults;
  std::vector<Handled_Case> handled;
  // Why the programs raise no exception by a call (no C++ library is linked
  // to raise one with), or null when they can.
  const char* calls_raise_no_exceptions = nullptr;
  // The program that runs the programs, with its arguments, where one stands
  // between them and the system (an emulator).
  std::vector<std::string> runner = {};
  // Why a limit that a parent sets does not reach the programs themselves
  // (the runner takes it as its own), or null when it does.
  const char* descriptor_limit_not_delivered = nullptr;
  const char* stack_limit_not_delivered = nullptr;
};

const System& This_System();

// Starts a program of the system as its users start it, and waits for its end.
Outcome Launch(const std::string& program, const Conditions& conditions = {});

} // namespace e2e
