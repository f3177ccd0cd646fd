// The Windows sweep of the failing calls (failing_calls.h): a parent
// (failing_calls_parent) makes the program's calls to the system fail, one at
// a time, each road a test of its own.
//
// The parent reaches the calls that the program and its C library (msvcrt.dll)
// import, from the program's entry on: not those that the libraries make in
// their own start-up, before the entry, nor those that Wine's libraries make
// of one another, nor those of a function found by name rather than imported.
#include "tests/e2e/expected.h"
#include "tests/e2e/failing_calls.h"
#include "tests/e2e/fault_cases.h"
#include "tests/e2e/system.h"
#include "tests/e2e/wine.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace e2e::failing {
namespace {

const std::string line_end = "\r\n";

// The exception code of an access violation, as it arrives: an emulator
// under Wine's 32-bit loader reports no trap number, and Wine makes every
// processor fault an illegal instruction.
std::uint32_t Access_Violation() {
  return Wine_Emulated() ? 0xC000001D : 0xC0000005;
}

// The error each call fails with. The program decides nothing by the error a
// call gives: it only names a failed write's in the error trace, and the C
// library only maps it to its errno. So each call fails with the error it is
// likeliest to meet: a write to a pipe whose reader is going (the streams here
// are pipes), and any other call on a system short of memory.
std::string Error(const std::string& call) {
  return call == "WriteFile" ? "ERROR_NO_DATA" : "ERROR_NOT_ENOUGH_MEMORY";
}

std::string Fault_Report(const std::string& fault) {
  for (const Fault_Case& row : common_faults)
    if (row.fault == fault) return Report_Pattern(row.name, row.message, line_end);
  throw std::logic_error("no row for " + fault);
}

// A road of the fault program: its first field, then the fault that FAULT
// names, which needs the processor's own faults.
Road Faulting(std::string id, std::string name, const std::string& fault, std::string report,
              bool overflows_stack = false) {
  return {.id = std::move(id),
          .name = std::move(name),
          .command = {FAULT_PROGRAM},
          .env = {"FAULT=" + fault},
          .out = "          1" + line_end,
          .report = std::move(report),
          .needs = {Need::Processor_Faults},
          .overflows_stack = overflows_stack};
}

// Adding a road is adding a row. Under an emulator, where a run takes several
// times as long, the complete run and the memory limit stand for the other
// roads, which the 64-bit programs run.
std::vector<Road> Roads() {
  const Needs native = {Need::Native_X86};
  return {
      {.id = "CompleteRun",
       .name = "a complete run",
       .command = {PROGRAM},
       .out = Fields_Pattern(7, line_end),
       .sweeps_exit = true},
      {.id = "MemoryLimit",
       .name = "the memory limit",
       .command = {PROGRAM},
       .env = {"QUIL_MEMORY_LIMIT=5"},
       .report = Report_Pattern("STORAGE_ERROR", "heap memory limit exceeded", line_end)},
      {.id = "FailedCheck",
       .name = "a failed check",
       .command = {CHECK_FAILS_PROGRAM},
       .out = Fields_Pattern(6, line_end),
       .report = Failed_Check_Pattern(line_end),
       .needs = native},
      {.id = "FailedWrite",
       .name = "a failed write",
       .command = {PROGRAM},
       .report = Write_Failed_Pattern(line_end),
       .needs = native,
       .broken_out = true},
      Faulting("NullAccess", "a null access", "null", Fault_Report("null")),
      Faulting("RunawayRecursion", "a runaway recursion", "recursion",
               Report_Pattern("STORAGE_ERROR", overflow_message, line_end),
               /*overflows_stack=*/true),
  };
}

// The main procedure's first call to the system installs the fault handler
// (platform/windows/faults.cpp): every call before it is the start-up's.
const std::string first_call_of_main = "SetThreadStackGuarantee";

// After this call the C library's process detach runs (Road::sweeps_exit).
const std::string exit_call = "ExitProcess";

std::optional<End> Usual_Effect(const Road& road, const Call& call) {
  // The start-up makes the arguments with allocations that it does not check
  // (Wine's msvcrt as it splits the command line, then MinGW's start-up as it
  // copies them): a refused one ends the process by an access violation
  // before the program's first instruction (doc/windows.md).
  if (call.name == "HeapAlloc" && call.in_start_up) return End{.status = Access_Violation()};
  // With its own handler refused, a stack overflow is left to the search of
  // the frames, for which Wine leaves no stack: Wine ends the thread, and the
  // process ends with 0 (doc/windows.md).
  if (road.overflows_stack && call.name == "AddVectoredExceptionHandler") return End{.status = 0};
  return {};
}

// A run of the parent, and what it found: the run, each import that the
// program called and whether the parent fails it, and the calls in order.
struct Findings {
  Run run;
  std::map<std::string, std::string> called;
  std::vector<Call> calls;
};

// The parent's findings (failing_calls_parent.cpp says their form).
bool Read_Findings(const std::string& text, Findings& found) {
  std::istringstream lines(text);
  std::string first;
  if (!(lines >> first)) return false;
  std::uint32_t status = 0;
  if (first == "hung")
    found.run.hung = true;
  else if (first != "status" || !(lines >> std::hex >> status >> std::dec))
    return false;
  found.run.end.status = status;
  std::size_t on_error_stream = 0;
  for (std::string kind; lines >> kind;) {
    std::string name;
    lines >> name;
    if (kind == "called") {
      int count = 0;
      lines >> count >> found.called[name];
      continue;
    }
    if (kind != "call") return false;
    Call& call = found.calls.emplace_back(Call{.name = name});
    lines >> call.occurrence;
    if (name == "WriteFile") {
      std::string stream;
      lines >> stream >> call.length;
      call.stream = stream == "out" ? Stream::Out : stream == "err" ? Stream::Err : Stream::Other;
      call.report_before = on_error_stream;
      if (call.stream == Stream::Err) on_error_stream += call.length;
    }
  }
  return lines.eof();
}

std::filesystem::path Folder(std::size_t worker) {
  return std::filesystem::temp_directory_path() /
         ("windows_failing_calls." + std::to_string(getpid()) + "." + std::to_string(worker));
}

// Runs the road through the parent, in a folder of the worker's own, failing
// the call when one is given, with its error; once more only when the parent
// itself did not finish, which Wine's start-up has been seen to cause.
Findings Run_Parent(const Road& road, std::size_t worker, const Call* failing = nullptr,
                    const std::string& error = {}) {
  // The program's bound, kept by the parent, and the parent's own: each far
  // above a run's time, which is several times as long under an emulator.
  const int program_seconds = Wine_Emulated() ? 60 : 20;
  const std::filesystem::path folder = Folder(worker);
  Conditions conditions = {.args = {Windows_Path(folder), std::to_string(program_seconds),
                                    road.broken_out ? "broken" : "pipe",
                                    Windows_Path(road.command.back())},
                           .env = road.env,
                           .timeout_seconds = program_seconds + 30};
  if (failing != nullptr)
    conditions.args.insert(conditions.args.end(),
                           {failing->name, std::to_string(failing->occurrence), error});
  Findings found;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    found = {};
    const Outcome parent = Run_Wine(FAILING_CALLS_PARENT, conditions);
    const bool finished = !parent.hung && parent.status == 0 &&
                          Read_Findings(File_Bytes((folder / "findings").string()), found);
    if (!finished)
      found.run.unfinished =
          "the parent " +
          (parent.hung ? std::string("hung") : "ended with " + std::to_string(parent.status)) +
          ": " + parent.err;
    found.run.out = File_Bytes((folder / "out").string());
    found.run.err = File_Bytes((folder / "err").string());
    if (finished) break;
  }
  std::filesystem::remove_all(folder);
  return found;
}

// The calls to fail: each that the parent fails, and those after the
// program's exit only on the roads that say so.
Count Count_Calls(const Road& road) {
  Findings normal = Run_Parent(road, 0);
  if (!normal.run.unfinished.empty()) return {.run = normal.run, .calls = {}};
  for (const auto& [name, kind] : normal.called)
    EXPECT_NE(kind, "unknown") << "the program calls " << name
                               << ", which failing_calls_parent neither fails nor says why not";
  const auto position_of = [&](const std::string& name) {
    const auto found = std::find_if(normal.calls.begin(), normal.calls.end(),
                                    [&](const Call& call) { return call.name == name; });
    EXPECT_NE(found, normal.calls.end()) << "no call of " << name;
    return static_cast<std::size_t>(found - normal.calls.begin());
  };
  const std::size_t main_starts = position_of(first_call_of_main);
  const std::size_t exits = position_of(exit_call);
  std::vector<Call> calls;
  for (std::size_t position = 0; position < normal.calls.size(); ++position) {
    Call call = normal.calls[position];
    call.in_start_up = position < main_starts;
    if (normal.called.at(call.name) != "never" && (road.sweeps_exit || position < exits))
      calls.push_back(call);
  }
  return {.run = normal.run, .calls = calls};
}

const System_Data windows_calls = {
    .line_end = line_end,
    .errors = [](const Call& call) { return std::vector<std::string>{Error(call.name)}; },
    .failed_write_costs = [](const Call& call) { return call.length; },
    .usual_effect = Usual_Effect,
    // A refused allocation of the program's own is reported as such.
    .also_reported =
        [](const Call& call) {
          return call.name == "HeapAlloc"
                     ? Report_Pattern("STORAGE_ERROR", "heap exhausted", line_end)
                     : "";
        },
    .count = Count_Calls,
    .fail = [](const Road& road, const Call& call, const std::string& error,
               std::size_t worker) { return Run_Parent(road, worker + 1, &call, error).run; },
};

class FailingCalls : public testing::TestWithParam<Road> {};

TEST_P(FailingCalls, EveryCallAtEveryOccurrence) {
  MUST_HAVE(GetParam().needs);
  MUST_HAVE(Need::Shared_Memory);
  Sweep(windows_calls, {GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Roads, FailingCalls, testing::ValuesIn(Roads()),
                         [](const testing::TestParamInfo<Road>& road) { return road.param.id; });

} // namespace
} // namespace e2e::failing
