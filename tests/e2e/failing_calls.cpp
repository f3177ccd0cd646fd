/*
 * Judges and runs a sweep of failed calls, whatever the system, through the functions of a
 * System_Data. Sweep first counts each road with nothing failed, which gives both the list of
 * calls to fail and the normal run that later runs are held against. It then makes one job for
 * each call and error, runs the jobs in parallel, and passes each result to Judge, which sorts it
 * into one Ending. Judging starts only after the last job has ended, so the tallies and messages
 * need no lock and come out in job order.
 */
#include "tests/e2e/failing_calls.h"

#include "tests/e2e/expected.h"
#include "tests/e2e/in_parallel.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

namespace e2e::failing {

// GoogleTest finds this through the namespace of End and uses it when an EXPECT_EQ on two of them
// fails; sigabbrev_np gives the name without its prefix, so signal 11 prints as SIGSEGV on Linux.
void PrintTo(const End& end, std::ostream* out) {
  if (end.signal != 0)
    *out << "SIG" << sigabbrev_np(end.signal);
  else
    *out << "status " << end.status;
}

namespace {

// A status that no exit gives: the code of an exception that nothing
// handled, with which Windows ends the process.
constexpr std::int64_t first_exception_code = 0xC0000000;

std::string Hex(std::int64_t code) {
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << code;
  return text.str();
}

// One run to make: road is an index into the roads, and so into the normal runs and the tallies as
// well.
struct Job {
  std::size_t road;
  Call call;
  std::string error;
};

// The road, counted with nothing failed, ends as it should.
void Expect_Road_As_It_Should(const System_Data& system, const Road& road, const Count& count) {
  const Run& run = count.run;
  EXPECT_FALSE(run.hung) << road.name;
  // The pattern fixes how many fields this road writes; the second check holds those after the
  // first to the bytes of the seven-field line.
  EXPECT_TRUE(std::regex_match(run.out, std::regex(road.out)) &&
              Is_Whole_Fields_Of(run.out, Demonstration_Line(7, system.line_end), system.line_end))
      << road.name << ": " << Shown(run.out);
  EXPECT_TRUE(road.report.empty() ? run.err.empty()
                                  : std::regex_match(run.err, std::regex(road.report)))
      << road.name << ": " << Shown(run.err);
  EXPECT_EQ(run.end, End{.status = road.report.empty() ? 0 : 1}) << road.name;
  // A road with no calls would add no jobs and so pass the sweep with nothing tested.
  EXPECT_FALSE(count.calls.empty()) << road.name << ": no call counted";
}

} // namespace

Verdict Judge(const System_Data& system, const Road& road, const Run& normal, const Call& call,
              const std::string& error, const Run& run) {
  if (!run.unfinished.empty()) return {Ending::Broken, run.unfinished};
  const std::string& line_end = system.line_end;
  const std::string wrote = " after writing " + Shown(run.out) + " and " + Shown(run.err);
  if (run.hung) return {Ending::Broken, "hung" + wrote};
  // This comes before the test for a signal, since the usual effect may itself be a death by one.
  // Where the system names no such effect the optional is empty and equals no End.
  if (run.end == system.usual_effect(road, call) && run.err.empty() &&
      Is_Whole_Fields_Of(run.out, normal.out, line_end))
    return {Ending::Usual_Effect};
  if (run.end.signal != 0)
    return {Ending::Broken, std::string("ended by SIG") + sigabbrev_np(run.end.signal) + wrote};
  if (run.end.status >= first_exception_code)
    return {Ending::Broken, "ended by the exception " + Hex(run.end.status) + wrote};
  if (run.end.status == 0) {
    // A road that normally ends with a report can't pass with status 0. Sizes are compared, not
    // bytes, because the first field may differ from run to run.
    if (normal.end.status == 0 && run.out.size() == normal.out.size() &&
        run.out.ends_with(line_end) && Is_Whole_Fields_Of(run.out, normal.out, line_end) &&
        run.err.empty())
      return {Ending::Line};
    return {Ending::Broken, "status 0" + wrote};
  }
  if (run.end.status != 1 || !Is_Whole_Fields_Of(run.out, normal.out, line_end))
    return {Ending::Broken, "status " + std::to_string(run.end.status) + wrote};
  // A stream that asks to be tried again gets the write again, and the road
  // goes on as it would have: the whole of what it writes on either stream.
  const bool tried_again =
      call.stream != Stream::None && system.asking_to_try_again.contains(error);
  if (tried_again && run.out.size() != normal.out.size())
    return {Ending::Broken, "a write tried again is lost" + wrote};
  const std::string write_failed = Write_Failed_Pattern(line_end);
  bool report_whole;
  if (call.stream == Stream::Err) {
    // After any other error the write's bytes are lost, and the rest of the
    // report follows. Where an LF leaves as two bytes, the program writes them
    // together; a write of the first alone that fails loses the line end.
    std::string expected = normal.err;
    // With "\n" as line end, a cost of 1 and 3 bytes written before, "\nraised" is expected as
    // "\nrased". With "\r\n" and nothing written before, the cost of 1 grows to 2.
    if (!tried_again) {
      std::size_t lost = system.failed_write_costs(call);
      if (lost == 1 && line_end.size() > 1 &&
          expected.compare(call.report_before, line_end.size(), line_end) == 0)
        lost = line_end.size();
      expected.erase(call.report_before, lost);
    }
    report_whole = run.err == expected;
  } else if (call.stream == Stream::Out) {
    report_whole = std::regex_match(run.err, std::regex(tried_again ? road.report : write_failed));
  } else {
    const bool unnamed = !road.naming_call.empty() && call.traced.starts_with(road.naming_call);
    const std::string also = system.also_reported(call);
    // The group keeps any alternatives inside the road's own pattern apart from those added here,
    // and regex_match lets nothing stand before or after the report.
    report_whole = std::regex_match(
        run.err, std::regex("(" + (unnamed ? road.report_unnamed : road.report) + ")|" +
                            write_failed + (also.empty() ? "" : "|" + also)));
  }
  if (!report_whole) return {Ending::Broken, "status 1" + wrote};
  return {Ending::Report};
}

void Sweep(const System_Data& system, const std::vector<Road>& roads) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<Run> normal;
  std::vector<Job> jobs;
  for (std::size_t r = 0; r < roads.size(); ++r) {
    const Count count = system.count(roads[r]);
    // Added even for a road that is then skipped, so that normal keeps the same indices as roads.
    normal.push_back(count.run);
    if (!count.run.unfinished.empty()) {
      ADD_FAILURE() << roads[r].name << ": " << count.run.unfinished;
      continue;
    }
    Expect_Road_As_It_Should(system, roads[r], count);
    // A road with 30 calls and 11 errors for each gives 330 jobs.
    for (const Call& call : count.calls)
      for (const std::string& error : system.errors(call))
        jobs.push_back({r, call, error});
  }
  // Without a sound normal run there is nothing to judge by, so no call is failed once a count has
  // gone wrong.
  if (testing::Test::HasFailure()) return;

  // Sized beforehand, so each job writes an element of its own and the vector never moves while
  // workers run.
  std::vector<Run> runs(jobs.size());
  In_Parallel(jobs.size(), [&](std::size_t worker, std::size_t i) {
    runs[i] = system.fail(roads[jobs[i].road], jobs[i].call, jobs[i].error, worker);
  });

  std::vector<std::map<Ending, int>> endings(roads.size());
  int broken = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    const Verdict verdict =
        Judge(system, roads[job.road], normal[job.road], job.call, job.error, runs[i]);
    ++endings[job.road][verdict.ending];
    // The count goes up for broken runs only, and past 20 without a message: 25 of them give 20
    // messages, and the check after the loop reports 25.
    if (verdict.ending == Ending::Broken && ++broken <= 20)
      ADD_FAILURE() << roads[job.road].name << ": occurrence " << job.call.occurrence << " of "
                    << job.call.name << (job.call.traced.empty() ? "" : ", " + job.call.traced)
                    << ", failed with " << job.error << ": " << verdict.why;
  }
  EXPECT_EQ(broken, 0) << "runs that broke the contract (the first 20 are shown above)";

  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << jobs.size() << " runs in " << static_cast<int>(seconds) << " s\n";
  for (std::size_t r = 0; r < roads.size(); ++r) {
    // Not const, because looking up an ending that never occurred inserts it with a count of 0.
    std::map<Ending, int>& ended = endings[r];
    int runs_of_road = 0;
    for (const auto& [ending, count] : ended)
      runs_of_road += count;
    std::cout << "  " << roads[r].name << ": " << runs_of_road << " runs; " << ended[Ending::Line]
              << " whole lines, " << ended[Ending::Report] << " reports, "
              << ended[Ending::Usual_Effect] << " faults with their usual effect, "
              << ended[Ending::Broken] << " broken\n";
  }
}

} // namespace e2e::failing
