// The system whose programs an end-to-end test binary runs: how a user of that
// system starts them, what differs in what they write, and what it lacks that
// a test may need. Each binary defines it once, with the tests of its own
// system; the cases that hold on every system (cases_test.cpp) run against it.
#pragma once

#include "tests/e2e/fault_cases.h"
#include "tests/e2e/needs.h"
#include "tests/e2e/run.h"

#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace e2e {

struct System {
  std::string line_end; // what each LF that the program writes leaves as
  std::string overflow_message;
  std::string overflow_rule; // by which the platform tells a stack overflow
  std::vector<Fault_Case> faults;
  std::vector<Handled_Case> handled;
  // The program that runs the programs, with its arguments, where one stands
  // between them and the system (an emulator).
  std::vector<std::string> runner = {};
  // What the system, the programs as built, or a runner between them and the
  // system does not give, each with the reason.
  std::map<Need, std::string> lacks = {};
  // What only a try on this machine tells: asked the first time a test needs
  // it, each answers why the system lacks it, or nothing where it has it.
  std::map<Need, std::function<std::string()>> probes = {};
};

const System& This_System();

// Why this system lacks what is needed, or null when it has it all. A probe
// is tried once, when a test first needs what it tells.
inline const char* Missing(const Needs& needs) {
  static std::map<Need, std::string> probed;
  for (Need need : needs) {
    auto found = This_System().lacks.find(need);
    if (found != This_System().lacks.end()) return found->second.c_str();
    auto probe = This_System().probes.find(need);
    if (probe == This_System().probes.end()) continue;
    auto answer = probed.find(need);
    if (answer == probed.end()) answer = probed.emplace(need, probe->second()).first;
    if (!answer->second.empty()) return answer->second.c_str();
  }
  return nullptr;
}
inline const char* Missing(Need need) {
  return Missing(Needs{need});
}

// A row as this system reports it: with the report that it gives instead
// where the system has what changes it.
inline Fault_Case As_Reported(Fault_Case row) {
  if (row.instead && Missing(row.instead->need) == nullptr) {
    row.name = row.instead->name;
    row.message = row.instead->message;
    row.rule = row.instead->rule;
  }
  return row;
}

// A row's name among the test's, from what it is called in its table.
inline std::string Row_Name(std::string name) {
  for (char& character : name)
    if (std::isalnum(static_cast<unsigned char>(character)) == 0) character = '_';
  return name;
}

// Starts a program of the system as its users start it, and waits for its end.
Outcome Launch(const std::string& program, const Conditions& conditions = {});

} // namespace e2e

// At the top of a test or of a row: skips it, with the reason, where this
// system lacks what it needs (a Need, or a row's Needs).
#define MUST_HAVE(needs)                                                                           \
  do {                                                                                             \
    if (const char* const missing = ::e2e::Missing(needs)) GTEST_SKIP() << missing;                \
  } while (false)
