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
  const char* pending_signals_not_delivered = nullptr;
  // Why the system's refusal of the signals' set-up cannot be made for the
  // programs alone, or null when it can.
  const char* signal_actions_not_refusable = nullptr;
  // Runs of the fault program that a runner between it and the system (a
  // checker that watches every access, an emulator that lays out memory its
  // own way) cannot judge, by what FAULT names, each with the reason.
  std::map<std::string, std::string> runs_not_judged = {};
};

const System& This_System();

// Why the run of the fault program that FAULT names cannot be judged here, or
// null when it can.
inline const char* Not_Judged(const std::string& fault) {
  const auto& runs = This_System().runs_not_judged;
  auto found = runs.find(fault);
  return found == runs.end() ? nullptr : found->second.c_str();
}

// Why a fault's run is not made here: the processor has no such fault, or the
// runner cannot judge it; null when it is made.
inline const char* Why_Not_Run(const Fault_Case& row) {
  return row.not_raised != nullptr ? row.not_raised : Not_Judged(row.fault);
}

// Starts a program of the system as its users start it, and waits for its end.
Outcome Launch(const std::string& program, const Conditions& conditions = {});

} // namespace e2e
