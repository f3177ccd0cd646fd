// The Windows form of failing_calls_test.cpp: a parent (failing_calls_parent)
// makes the program's calls to the system fail, one at a time. Each road is
// counted once; then it runs again once for every call it made, at every
// occurrence: every failure point, not a sample. Each run ends with its whole
// line and status 0, or with one exact report and status 1: never a hang, an
// exception that ends the process, or a byte doubled, reordered or corrupted
// (a character whose own write failed is lost, nothing more).
//
// The parent reaches the calls that the program and its C library (msvcrt.dll)
// import, from the program's entry on: not those that the libraries make in
// their own start-up, before the entry, nor those that Wine's libraries make
// of one another, nor those of a function found by name rather than imported.
#include "tests/e2e/expected.h"
#include "tests/e2e/fault_cases.h"
#include "tests/e2e/in_parallel.h"
#include "tests/e2e/wine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

using e2e::Outcome;

const std::string line_end = "\r\n";

// The exception code of an access violation, as it arrives: an emulator
// under Wine's 32-bit loader reports no trap number, and Wine makes every
// processor fault an illegal instruction.
std::uint32_t Access_Violation() {
  return e2e::Wine_Emulated() ? 0xC000001D : 0xC0000005;
}

// The error each call fails with. The program decides nothing by the error a
// call gives: it only names a failed write's in the error trace, and the C
// library only maps it to its errno. So each call fails with the error it is
// likeliest to meet: a write to a pipe whose reader is going (the streams here
// are pipes), and any other call on a system short of memory.
std::string Error(const std::string& call) {
  return call == "WriteFile" ? "ERROR_NO_DATA" : "ERROR_NOT_ENOUGH_MEMORY";
}

std::string Report_Pattern(const std::string& name, const std::string& message) {
  return e2e::Literal(e2e::Report(name, message, line_end));
}

std::string Fault_Report(const std::string& fault) {
  for (const e2e::Fault_Case& row : e2e::common_faults)
    if (row.fault == fault) return Report_Pattern(row.name, row.message);
  throw std::logic_error("no row for " + fault);
}

// The reports of a failed write to standard output: a field's, or the line
// end's that the shutdown writes.
const std::string write_failed =
    e2e::Literal(line_end) +
    R"(raised (KEB\.IO_EXCEPTIONS\.DEVICE_ERROR : put|PROGRAM_ERROR : new_line):[0-9]+)" +
    e2e::Literal(line_end);

struct Road {
  std::string id; // the test's name
  std::string name;
  std::string program;
  std::vector<std::string> env = {};
  std::string out = {};    // a pattern of what the road writes on standard output
  std::string report = {}; // a pattern of the road's own report; empty: the road completes
  bool broken_out = false; // standard output a pipe whose reader has gone
  bool faults = false;     // by a processor fault, which an emulator does not deliver
  bool emulated = false;   // run under an emulator too, where a run takes several times as long
  bool overflows_stack = false;
  // The calls after the program's ExitProcess are the C library's process
  // detach, the same on every road, after the output is written and the
  // status set: failed on one road only.
  bool sweeps_exit = false;
};

// Adding a road is adding a row.
std::vector<Road> Roads() {
  const std::string fault_program_line = "          1" + line_end;
  return {
      {.id = "CompleteRun",
       .name = "a complete run",
       .program = PROGRAM,
       .out = e2e::field_pattern + e2e::fields_2_to_7 + line_end,
       .emulated = true,
       .sweeps_exit = true},
      {.id = "MemoryLimit",
       .name = "the memory limit",
       .program = PROGRAM,
       .env = {"QUIL_MEMORY_LIMIT=5"},
       .report = Report_Pattern("STORAGE_ERROR", "heap memory limit exceeded"),
       .emulated = true},
      {.id = "FailedCheck",
       .name = "a failed check",
       .program = CHECK_FAILS_PROGRAM,
       .out = e2e::field_pattern + e2e::fields_2_to_7.substr(0, std::size_t{5} * 11) + line_end,
       .report = e2e::Literal(line_end + "raised CONSTRAINT_ERROR : quendorpelmavistrok:") +
                 "[0-9]+" + e2e::Literal(" access check failed" + line_end)},
      {.id = "FailedWrite",
       .name = "a failed write",
       .program = PROGRAM,
       .report = write_failed,
       .broken_out = true},
      {.id = "NullAccess",
       .name = "a null access",
       .program = FAULT_PROGRAM,
       .env = {"FAULT=null"},
       .out = fault_program_line,
       .report = Fault_Report("null"),
       .faults = true},
      {.id = "RunawayRecursion",
       .name = "a runaway recursion",
       .program = FAULT_PROGRAM,
       .env = {"FAULT=recursion"},
       .out = fault_program_line,
       .report = Report_Pattern("STORAGE_ERROR", e2e::overflow_message),
       .faults = true,
       .overflows_stack = true},
  };
}

// One call of the road as the parent saw it.
struct Call {
  std::string name;
  int occurrence = 0;            // among the calls of its name, counted from the entry
  std::size_t position = 0;      // among all the calls of the road
  std::string stream;            // where a write writes
  std::size_t length = 0;        // and how many bytes
  std::size_t report_before = 0; // bytes written to standard error before it
};

// The parent's status where the system cannot map memory shared with the
// program.
constexpr int parent_cannot_share = 3;

// A run of the parent, and what it found.
struct Road_Run {
  bool finished = false; // false: the parent itself did not end as it should
  std::string why;       // then why
  bool cannot_share = false;
  Outcome parent;
  std::string out, err;
  bool hung = false;
  std::uint32_t status = 0;
  std::map<std::string, std::string> called; // each import's name and whether it is failed
  std::vector<Call> calls;
};

// The main procedure's first call to the system installs the fault handler
// (platform/windows/faults.cpp): every call before it is the start-up's.
const std::string first_call_of_main = "SetThreadStackGuarantee";

// After this call the C library's process detach runs (Road::sweeps_exit).
const std::string exit_call = "ExitProcess";

// How a run may end, with what it wrote before and nothing on standard error,
// once this call has failed, other than by its line or a report: the exit
// code, or none.
std::optional<std::uint32_t> Usual_Effect(const Road& road, const Call& call,
                                          std::size_t main_starts) {
  // The start-up makes the arguments with allocations that it does not check
  // (Wine's msvcrt as it splits the command line, then MinGW's start-up as it
  // copies them): a refused one ends the process by an access violation
  // before the program's first instruction (doc/windows.md).
  if (call.name == "HeapAlloc" && call.position < main_starts) return Access_Violation();
  // With its own handler refused, a stack overflow is left to the search of
  // the frames, for which Wine leaves no stack: Wine ends the thread, and the
  // process ends with 0 (doc/windows.md).
  if (road.overflows_stack && call.name == "AddVectoredExceptionHandler") return 0;
  return {};
}

// The parent's findings (failing_calls_parent.cpp says their form).
bool Read_Findings(const std::string& findings, Road_Run& run) {
  std::istringstream lines(findings);
  std::string first;
  if (!(lines >> first)) return false;
  if (first == "hung")
    run.hung = true;
  else if (first != "status" || !(lines >> std::hex >> run.status >> std::dec))
    return false;
  std::size_t on_error_stream = 0;
  for (std::string kind; lines >> kind;) {
    std::string name;
    lines >> name;
    if (kind == "called") {
      int count = 0;
      lines >> count >> run.called[name];
      continue;
    }
    if (kind != "call") return false;
    Call& call = run.calls.emplace_back();
    call.name = name;
    call.position = run.calls.size() - 1;
    lines >> call.occurrence;
    if (name == "WriteFile") {
      lines >> call.stream >> call.length;
      call.report_before = on_error_stream;
      if (call.stream == "err") on_error_stream += call.length;
    }
  }
  return lines.eof();
}

// Runs the road through the parent, failing the call when one is given, with
// its error; once more only when the parent itself did not finish, which
// Wine's start-up has been seen to cause.
Road_Run Run_Road(const Road& road, const std::filesystem::path& folder,
                  const Call* failing = nullptr) {
  // The program's bound, kept by the parent, and the parent's own: each far
  // above a run's time, which is several times as long under an emulator.
  const int program_seconds = e2e::Wine_Emulated() ? 60 : 20;
  e2e::Conditions conditions = {.args = {e2e::Windows_Path(folder), std::to_string(program_seconds),
                                         road.broken_out ? "broken" : "pipe",
                                         e2e::Windows_Path(road.program)},
                                .env = road.env,
                                .timeout_seconds = program_seconds + 30};
  if (failing != nullptr)
    conditions.args.insert(
        conditions.args.end(),
        {failing->name, std::to_string(failing->occurrence), Error(failing->name)});
  Road_Run run;
  for (int attempt = 0; attempt < 2 && !run.finished; ++attempt) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    run = {};
    run.parent = e2e::Run_Wine(FAILING_CALLS_PARENT, conditions);
    run.cannot_share = run.parent.status == parent_cannot_share;
    run.finished = !run.parent.hung && run.parent.status == 0 &&
                   Read_Findings(e2e::File_Bytes((folder / "findings").string()), run);
    if (!run.finished)
      run.why = "the parent " +
                (run.parent.hung ? std::string("hung")
                                 : "ended with " + std::to_string(run.parent.status)) +
                ": " + run.parent.err;
    run.out = e2e::File_Bytes((folder / "out").string());
    run.err = e2e::File_Bytes((folder / "err").string());
  }
  return run;
}

std::string Hex(std::uint32_t code) {
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << code;
  return text.str();
}

enum class Ending { Line, Report, Usual_Effect, Broken };

struct Verdict {
  Ending ending;
  std::string why = {}; // what broke the contract
};

// How a run of the road with this call failed ended, against the road's run
// with nothing failed, which it follows byte for byte up to the failed call.
Verdict Judge(const Road& road, const Road_Run& normal, std::size_t main_starts, const Call& call,
              const Road_Run& run) {
  if (!run.finished) return {Ending::Broken, run.why};
  const std::string wrote = " after writing " + e2e::Shown(run.out) + " and " + e2e::Shown(run.err);
  if (run.hung) return {Ending::Broken, "hung" + wrote};
  if (run.status == Usual_Effect(road, call, main_starts) && run.err.empty() &&
      e2e::Is_Whole_Fields_Of(run.out, normal.out, line_end))
    return {Ending::Usual_Effect};
  // An exception that nothing handled ended the process with its code.
  if (run.status >= 0xC0000000)
    return {Ending::Broken, "ended by the exception " + Hex(run.status) + wrote};
  if (run.status == 0) {
    if (normal.status == 0 && run.out.size() == normal.out.size() && run.out.ends_with(line_end) &&
        e2e::Is_Whole_Fields_Of(run.out, normal.out, line_end) && run.err.empty())
      return {Ending::Line};
    return {Ending::Broken, "status 0" + wrote};
  }
  if (run.status != 1 || !e2e::Is_Whole_Fields_Of(run.out, normal.out, line_end))
    return {Ending::Broken, "status " + std::to_string(run.status) + wrote};
  bool report_whole;
  if (call.stream == "err") {
    // The write's own bytes are lost, and the rest of the report follows. An
    // LF leaves as a CR and an LF, which the program writes together; a write
    // of the CR alone that fails loses the LF with it.
    std::string expected = normal.err;
    std::size_t lost = call.length;
    if (expected.compare(call.report_before, 2, line_end) == 0 && call.length == 1) lost = 2;
    expected.erase(call.report_before, lost);
    report_whole = run.err == expected;
  } else if (call.stream == "out") {
    report_whole = std::regex_match(run.err, std::regex(write_failed));
  } else {
    // A refused allocation of the program's own is reported as such.
    const std::string refused =
        call.name == "HeapAlloc" ? "|" + Report_Pattern("STORAGE_ERROR", "heap exhausted") : "";
    report_whole =
        std::regex_match(run.err, std::regex("(" + road.report + ")|" + write_failed + refused));
  }
  if (!report_whole) return {Ending::Broken, "status 1" + wrote};
  return {Ending::Report};
}

std::filesystem::path Folder(std::size_t worker) {
  return std::filesystem::temp_directory_path() /
         ("windows_failing_calls." + std::to_string(getpid()) + "." + std::to_string(worker));
}

// Runs the road with each of the calls failed, as many at a time as there
// are processors, each thread in a folder of its own.
std::vector<Road_Run> Run_All(const Road& road, const std::vector<Call>& calls) {
  std::vector<Road_Run> runs(calls.size());
  e2e::In_Parallel(calls.size(), [&](std::size_t worker, std::size_t i) {
    runs[i] = Run_Road(road, Folder(worker + 1), &calls[i]);
  });
  for (std::size_t worker = 0; worker < e2e::Workers(); ++worker)
    std::filesystem::remove_all(Folder(worker + 1));
  return runs;
}

class FailingCalls : public testing::TestWithParam<Road> {};

TEST_P(FailingCalls, EveryCallAtEveryOccurrence) {
  const Road& road = GetParam();
  if (road.faults && e2e::Wine_Emulated()) GTEST_SKIP() << e2e::emulated_reason;
  if (!road.emulated && e2e::Wine_Emulated())
    GTEST_SKIP() << e2e::emulated_reason
                 << ": there the complete run and the memory limit stand for the other roads, "
                    "which the 64-bit programs run";
  const auto start = std::chrono::steady_clock::now();

  const auto folder = Folder(0);
  const Road_Run normal = Run_Road(road, folder);
  std::filesystem::remove_all(folder);
  if (normal.cannot_share)
    GTEST_SKIP() << "the system cannot map memory shared with the program: " << normal.parent.err;
  ASSERT_TRUE(normal.finished) << normal.why;
  // The road itself, counted but with nothing failed, ends as it should.
  EXPECT_FALSE(normal.hung);
  EXPECT_TRUE(std::regex_match(normal.out, std::regex(road.out)) &&
              e2e::Is_Whole_Fields_Of(normal.out, normal.out, line_end))
      << e2e::Shown(normal.out);
  EXPECT_TRUE(road.report.empty() ? normal.err.empty()
                                  : std::regex_match(normal.err, std::regex(road.report)))
      << e2e::Shown(normal.err);
  EXPECT_EQ(normal.status, road.report.empty() ? 0u : 1u);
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
  if (HasFailure()) return;
  std::vector<Call> calls;
  for (const Call& call : normal.calls)
    if (normal.called.at(call.name) != "never" && (road.sweeps_exit || call.position < exits))
      calls.push_back(call);

  const std::vector<Road_Run> runs = Run_All(road, calls);

  std::map<Ending, int> endings;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    const Verdict verdict = Judge(road, normal, main_starts, call, runs[i]);
    if (++endings[verdict.ending] <= 20 && verdict.ending == Ending::Broken)
      ADD_FAILURE() << "occurrence " << call.occurrence << " of " << call.name << " failed with "
                    << Error(call.name) << ": " << verdict.why;
  }
  EXPECT_EQ(endings[Ending::Broken], 0)
      << "runs that broke the contract (the first 20 are shown above)";

  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << road.name << ": " << calls.size() << " runs in " << static_cast<int>(seconds)
            << " s; " << endings[Ending::Line] << " whole lines, " << endings[Ending::Report]
            << " reports, " << endings[Ending::Usual_Effect] << " ends of their usual effect, "
            << endings[Ending::Broken] << " broken\n";
}

INSTANTIATE_TEST_SUITE_P(Roads, FailingCalls, testing::ValuesIn(Roads()),
                         [](const testing::TestParamInfo<Road>& road) { return road.param.id; });

} // namespace
