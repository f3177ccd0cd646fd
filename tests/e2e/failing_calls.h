// The one driver of the sweeps that make a program's calls to the system
// fail, one at a time, as a seccomp filter, a failing device or a system short
// of memory can. Each road is counted once, with nothing failed; then it runs
// again once for every call it made, at every occurrence, with every error
// that its system gives that call: every failure point, not a sample. Each
// run ends with its whole line and status 0, or with one exact report and
// status 1: never a hang, a death by a signal or by an exception, or a byte
// doubled, reordered or corrupted (what a failed write wrote is lost, nothing
// more).
//
// A system gives only its data: the roads, its line end, the errors, how many
// bytes a failed write costs, when a fault keeps its usual effect, and how a
// road is counted and run with one call failed (failing_calls_test.cpp on
// Linux, through strace; windows_failing_calls_test.cpp on Windows, through
// failing_calls_parent).
#pragma once

#include "tests/e2e/needs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace e2e::failing {

// A road: a program, started one way, whose calls are failed in turn. Adding
// a road is adding a row; a field that a system does not read is left out of
// its rows.
struct Road {
  std::string id = {}; // the test's name, where each road is a test of its own
  std::string name;
  // What starts the road: the program, or a launcher that gives the program's
  // own process what a parent cannot hand over through a tracer's fork, then
  // the program.
  std::vector<std::string> command;
  std::vector<std::string> env = {};
  std::string out = {};    // a pattern of what the road writes on standard output
  std::string report = {}; // a pattern of the road's own report; empty: the road completes
  Needs needs = {};
  bool broken_out = false; // standard output a pipe whose reader has gone
  int fault_signal = 0;    // the signal of the processor fault that the road makes
  bool overflows_stack = false;
  // A call by which the fault handler names the road's fault, as traced (its
  // name and first argument), and the pattern of the report where that call
  // fails: the fault then named by its signal's code alone.
  std::string naming_call = {};
  std::string report_unnamed = {};
  // The calls after the program's exit are the C library's, the same on every
  // road, after the output is written and the status set: where a count tells
  // them, failed on the roads that say so only.
  bool sweeps_exit = false;
};

enum class Stream { None, Out, Err, Other };

// One call of a road, as its count saw it.
struct Call {
  std::string name;
  int occurrence = 0;            // among the calls of its name, counted from the road's start
  std::string traced = {};       // the whole call as traced, where more than its name is seen
  Stream stream = Stream::None;  // where a write writes
  std::size_t length = 0;        // and how many bytes, where the count tells
  std::size_t report_before = 0; // bytes written to standard error before it
  bool in_start_up = false;      // made before the program's own first call, where told
};

// How a run ended: by a signal, or with its exit status, which on Windows is
// the code of an exception that ended it.
struct End {
  int signal = 0;
  std::int64_t status = 0; // where no signal ended it
  bool operator==(const End&) const = default;
};
void PrintTo(const End& end, std::ostream* out);

// A run of a road, and what it wrote.
struct Run {
  std::string unfinished = {}; // why what runs the road did not itself end as it should
  bool hung = false;
  End end;
  std::string out, err;
};

// A road's run with nothing failed, and its calls to fail.
struct Count {
  Run run;
  std::vector<Call> calls;
};

// What a system gives the driver: its facts, and the rules that are its own.
struct System_Data {
  std::string line_end; // what each LF that the program writes leaves as
  // The errors that a call is made to return, one run each, and those of them
  // that a stream answers when it asks to be tried again.
  std::function<std::vector<std::string>(const Call&)> errors;
  std::set<std::string> asking_to_try_again = {};
  // The bytes of the report that a failed write to standard error loses.
  std::function<std::size_t(const Call&)> failed_write_costs;
  // How a run may end once this call has failed, with what it wrote before
  // and nothing on standard error, other than by its line or a report: a
  // fault that keeps its usual effect because what prepares its handling
  // failed.
  std::function<std::optional<End>(const Road&, const Call&)> usual_effect;
  // A pattern of a report that a failed call other than a write may give
  // besides the road's own, or nothing.
  std::function<std::string(const Call&)> also_reported = [](const Call&) { return ""; };
  // Runs the road with nothing failed, and lists the calls to fail.
  std::function<Count(const Road&)> count;
  // Runs the road with the call failed with the error, on the worker's own
  // files where it needs any.
  std::function<Run(const Road&, const Call&, const std::string& error, std::size_t worker)> fail;
};

enum class Ending { Line, Report, Usual_Effect, Broken };

struct Verdict {
  Ending ending;
  std::string why = {}; // what broke the contract
};

// How a run of the road with this call failed ended, against the road's run
// with nothing failed, which it follows byte for byte up to the failed call.
Verdict Judge(const System_Data& system, const Road& road, const Run& normal, const Call& call,
              const std::string& error, const Run& run);

// Counts each road, fails each of its calls at each occurrence with each of
// its errors, judges every run, and says how they ended; a test fails by any
// run that broke the contract, the first 20 of them shown.
void Sweep(const System_Data& system, const std::vector<Road>& roads);

} // namespace e2e::failing
