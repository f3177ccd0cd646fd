// The system whose programs an end-to-end test binary runs: how a user of that
// system starts them and what differs in what they write. Each binary defines
// it once, with the tests of its own system; the cases that hold on every
// system (cases_test.cpp) run against it.
#pragma once

#include "tests/e2e/fault_cases.h"
#include "tests/e2e/run.h"

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct System {
  std::string line_end; // what each LF that the program writes leaves as
  std::string overflow_message;
  // Why processor faults do not reach the program as the processor raised
  // them (an emulator between them), or null when they do.
  const char* faults_not_delivered;
  std::vector<Fault_Case> faults;
  std::vector<Handled_Case> handled;
  // Why the programs raise no exception by a call (no C++ library is linked
  // to raise one with), or null when they can.
  const char* calls_raise_no_exceptions = nullptr;
  // Runs of the fault program that a runner between it and the system (a
  // checker that watches every access) cannot judge, by what FAULT names,
  // each with the reason.
  std::map<std::string, std::string> runs_not_judged = {};
};

const System& This_System();

// Starts a program of the system as its users start it, and waits for its end.
Outcome Launch(const std::string& program, const Conditions& conditions = {});

} // namespace e2e
