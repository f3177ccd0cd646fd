// The system whose programs an end-to-end test binary runs: how a user of that
// system starts them and what differs in what they write. Each binary defines
// it once, with the tests of its own system; the cases that hold on every
// system (cases_test.cpp) run against it.
#pragma once

#include "tests/e2e/run.h"

#include <string>
#include <vector>

namespace e2e {

// A run of the fault program, named by FAULT, and the report it must end with.
struct Fault_Case {
  const char* fault;
  const char* name;
  const char* message;
  bool processor = true; // a processor fault, not an exception raised by a call
};

// A run of the fault program in which called code raises an exception and
// takes it itself, and the line it must write all the same.
struct Handled_Case {
  const char* fault;
  const char* line; // without its line end
  bool processor = true;
};

struct System {
  const char* line_end; // what each LF that the program writes leaves as
  const char* overflow_message;
  // Why processor faults do not reach the program as the processor raised
  // them (an emulator between them), or null when they do.
  const char* faults_not_delivered;
  std::vector<Fault_Case> own_faults;
  std::vector<Handled_Case> own_handled;
};

const System& This_System();

// Starts a program of the system as its users start it, and waits for its end.
Outcome Launch(const std::string& program, const Conditions& conditions = {});

} // namespace e2e
