// The cases of Windows alone, under Wine (the system of windows_system.cpp,
// against which the cases of every system, cases_test.cpp, run too): its
// faults told apart by the system's own codes.
#include "tests/e2e/expected.h"
#include "tests/e2e/system.h"
#include "tests/e2e/wine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

using e2e::Run_Under_Wine;
using e2e::Windows_Path;

// The count of arguments, as fault_program writes it between its two fields.
std::string Argument_Count_Line(std::size_t arguments) {
  char count[12];
  std::snprintf(count, sizeof count, "%11zu", 1 + arguments);
  return "          1" + std::string(count) + "          2\r\n";
}

// Each row would match at least one file if it were expanded.
TEST(Program, ArgumentsReachTheProgramAsTyped) {
  const std::filesystem::path folder = std::filesystem::path(FAULT_PROGRAM).parent_path();
  const std::vector<std::vector<std::string>> lines = {
      {Windows_Path(folder / "*.exe")},
      {Windows_Path(folder / "fault_program.ex?"), Windows_Path(folder / "*")},
      {"*", "\"*\"", "?*"},
  };
  for (const auto& args : lines) {
    auto run = Run_Under_Wine(FAULT_PROGRAM, {.args = args, .env = {"FAULT=argc"}});
    EXPECT_EQ(run.out, Argument_Count_Line(args.size())) << args.front();
    EXPECT_EQ(run.status, 0) << args.front();
  }
}

// A thousand patterns that would each match a thousand files start the
// program as an empty command line does, within the same time: they reach it
// unexpanded, not as a million names.
TEST(Program, ManyPatternsAmongManyFilesCostNothing) {
  namespace fs = std::filesystem;
  char place[] = "/tmp/quil-many-files-XXXXXX";
  ASSERT_NE(mkdtemp(place), nullptr);
  const fs::path folder = place;
  constexpr int files = 1000;
  for (int i = 0; i < files; ++i)
    std::ofstream(folder / ("file" + std::to_string(i) + ".txt")).put('x');
  const std::vector<std::string> patterns(files, "*");
  for (const auto& args : {std::vector<std::string>{}, patterns}) {
    auto run = Run_Under_Wine(
        FAULT_PROGRAM,
        {.args = args, .env = {"FAULT=argc"}, .directory = folder.string(), .timeout_seconds = 60});
    EXPECT_EQ(run.out, Argument_Count_Line(args.size())) << args.size() << " patterns";
    EXPECT_EQ(run.status, 0) << args.size() << " patterns";
  }
  e2e::Expect_Complete_Run(
      Run_Under_Wine(PROGRAM, {.args = patterns, .directory = folder.string()}), "\r\n");
  fs::remove_all(folder);
}

// full_pipe_parent starts a program with, as its standard error, an
// anonymous pipe with room for size bytes, set to PIPE_NOWAIT and filled,
// drains it or not, writes what arrived through it on its own standard error,
// and ends with the program's status.
e2e::Outcome Run_With_Full_No_Wait_Pipe(const char* drain, const std::string& program,
                                        const std::vector<std::string>& env = {},
                                        const char* size = "4096", const char* stream = "err") {
  return Run_Under_Wine(
      FULL_PIPE_PARENT,
      {.args = {drain, stream, Windows_Path(program), size}, .env = env, .timeout_seconds = 90});
}

TEST(Program, AReportToAFullNoWaitPipeWaitsForRoom) {
  // Drained after half a second: the report arrives whole, also through a
  // pipe with room for one byte, which never has room for a CR LF at once.
  for (const char* size : {"4096", "1"}) {
    auto limit = Run_With_Full_No_Wait_Pipe("drain", PROGRAM, {"QUIL_MEMORY_LIMIT=1"}, size);
    EXPECT_EQ(limit.out, "") << size;
    EXPECT_EQ(limit.err, e2e::Report("STORAGE_ERROR", "heap memory limit exceeded", "\r\n"))
        << size;
    EXPECT_EQ(limit.status, 1) << size;
  }
  auto check = Run_With_Full_No_Wait_Pipe("drain", CHECK_FAILS_PROGRAM);
  EXPECT_TRUE(e2e::Is_Line_Of_Fields(check.out, 6, "\r\n")) << check.out;
  EXPECT_EQ(check.err,
            e2e::Report("CONSTRAINT_ERROR", "quendorpelmavistrok:39 access check failed", "\r\n"));
  EXPECT_EQ(check.status, 1);
}

// A pipe with room for one byte takes a part of each field's write at a time:
// the rest follows, never the whole again.
TEST(Program, ALineToAFullNoWaitPipeWaitsForRoom) {
  for (const char* size : {"4096", "1"})
    e2e::Expect_Complete_Run(Run_With_Full_No_Wait_Pipe("drain", PROGRAM, {}, size, "out"), "\r\n");
}

TEST(Program, AReportToANoWaitPipeNeverDrainedIsGivenUp) {
  auto run = Run_With_Full_No_Wait_Pipe("never", CHECK_FAILS_PROGRAM);
  EXPECT_TRUE(e2e::Is_Line_Of_Fields(run.out, 6, "\r\n")) << run.out;
  EXPECT_EQ(run.err, "") << "not a byte of the report had room";
  EXPECT_EQ(run.status, 1);
}

// Whether every line of a text ends in CR LF, and no CR stands alone, as the
// texts that Windows' own tools show in lines.
bool Has_Windows_Lines(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) return false;
    if (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n')) return false;
  }
  return text.ends_with("\r\n");
}

// What a Windows user downloads: the zip that the build's package step made,
// named for the program's width, holding one folder with the program, a
// README written for it, the licence and the manual as plain text, each text
// in Windows' lines and under a name that Windows opens, and none naming a
// file that is not there.
TEST(Program, TheDownloadUnpacksAndItsProgramRuns) {
  namespace fs = std::filesystem;
  const std::string width = e2e::Is_64_Bit(PROGRAM) ? "win64" : "win32";
  std::vector<fs::path> zips;
  for (const auto& entry : fs::directory_iterator(fs::path(PROGRAM).parent_path()))
    if (entry.path().extension() == ".zip") zips.push_back(entry.path());
  ASSERT_EQ(zips.size(), 1u);
  const fs::path zip = zips.front();
  ASSERT_TRUE(zip.stem().string().ends_with("-" + width)) << zip;

  char place[] = "/tmp/quil-download-XXXXXX";
  ASSERT_NE(mkdtemp(place), nullptr);
  const fs::path into = place;
  auto unpacked = e2e::Run_Program(
      CMAKE_COMMAND,
      {.args = {"-E", "chdir", into.string(), CMAKE_COMMAND, "-E", "tar", "xf", zip.string()}});
  EXPECT_EQ(unpacked.status, 0) << unpacked.err;
  const fs::path folder = into / zip.stem();
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"LICENSE.txt", "README.txt", "quendorpelmavistrok.exe",
                                          "quendorpelmavistrok.txt"}));
  std::map<std::string, std::string> texts;
  for (const std::string name : {"README.txt", "LICENSE.txt", "quendorpelmavistrok.txt"}) {
    std::ifstream file(folder / name, std::ios::binary);
    const std::string& text = texts[name] = {std::istreambuf_iterator<char>(file), {}};
    EXPECT_TRUE(Has_Windows_Lines(text)) << name;
    EXPECT_EQ(text.find_first_of("\b\x1b"), std::string::npos) << name << " is not plain text";
    static const std::regex file_name(R"([A-Za-z0-9_-][A-Za-z0-9_.-]*\.(txt|exe|md|zip|1|gz))");
    for (std::sregex_iterator named(text.begin(), text.end(), file_name), end; named != end;
         ++named)
      EXPECT_TRUE(files.contains(named->str())) << name << " names " << named->str();
  }
  EXPECT_TRUE(texts["LICENSE.txt"].starts_with("MIT License\r\n")) << texts["LICENSE.txt"];
  for (const std::string& file : files)
    EXPECT_NE(texts["README.txt"].find(file), std::string::npos) << "README.txt names " << file;
  EXPECT_NE(texts["README.txt"].find(width == "win64" ? "64-bit" : "32-bit"), std::string::npos);
  EXPECT_NE(texts["quendorpelmavistrok.txt"].find("QUIL_MEMORY_LIMIT"), std::string::npos);
  e2e::Expect_Complete_Run(Run_Under_Wine((folder / "quendorpelmavistrok.exe").string()), "\r\n");
  fs::remove_all(into);
}

// Bytes that stack_end_parent wrote in hex, "-" for none.
std::string From_Hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t at = 0; hex != "-" && at + 1 < hex.size(); at += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  return bytes;
}

// stack_end_parent starts the fault program once for each fault at each
// depth: with 8,000 to 20,000 bytes of the main stack left, in 16-byte steps,
// the fault is met where the system's dispatch of it, or the handler's raise,
// runs out of stack at every point in turn. Each run ends with its line, status
// 1 and the fault's own report, or the stack overflow's where the stack ran out
// before the fault's error could be raised.
TEST(Program, AFaultAtAnyDepthOfTheStackIsReported) {
  MUST_HAVE(e2e::Need::Native_X86);
  MUST_HAVE(e2e::Need::Processor_Faults);
  const std::vector<std::string> faults = {"null",       "read_only",  "divide",       "illegal",
                                           "breakpoint", "privileged", "code=E0000001"};
  constexpr int from = 8000, to = 20000, step = 16;
  constexpr int depths = (to - from) / step + 1;
  std::vector<std::string> args = {Windows_Path(FAULT_PROGRAM), std::to_string(from),
                                   std::to_string(to), std::to_string(step)};
  args.insert(args.end(), faults.begin(), faults.end());
  auto parent = Run_Under_Wine(STACK_END_PARENT, {.args = args, .timeout_seconds = 280});
  ASSERT_EQ(parent.status, 0) << parent.err;

  const std::string overflow = e2e::Report("STORAGE_ERROR", e2e::overflow_message, "\r\n");
  std::map<std::string, int> runs, overflows;
  int broken = 0;
  std::istringstream lines(parent.out);
  for (std::string fault, left, status, out, err; lines >> fault >> left >> status >> out >> err;) {
    const auto row =
        std::find_if(e2e::This_System().faults.begin(), e2e::This_System().faults.end(),
                     [&](const e2e::Fault_Case& row) { return row.fault == fault; });
    ASSERT_NE(row, e2e::This_System().faults.end()) << "no row for " << fault;
    const std::string report = e2e::Report(row->name, row->message, "\r\n");
    const std::string out_bytes = From_Hex(out), err_bytes = From_Hex(err);
    ++runs[fault];
    if (err_bytes == overflow) ++overflows[fault];
    if (status == "1" && out_bytes == "          1\r\n" &&
        (err_bytes == report || err_bytes == overflow))
      continue;
    if (++broken <= 20)
      ADD_FAILURE() << fault << " with " << left << " bytes of the stack left: status " << status
                    << " after " << e2e::Shown(out_bytes) << " and " << e2e::Shown(err_bytes);
  }
  EXPECT_EQ(broken, 0) << "runs that did not end in a report (the first 20 are shown above)";
  for (const std::string& fault : faults) {
    EXPECT_EQ(runs[fault], depths) << fault;
    // The window reaches from where the stack runs out first to where the
    // fault's own report has room.
    EXPECT_GT(overflows[fault], 0) << fault;
    EXPECT_LT(overflows[fault], depths) << fault;
  }
}

TEST(Program, AFaultAfterMainHasReturnedEndsTheProcessWithItsCode) {
  MUST_HAVE(e2e::Need::Processor_Faults);
  // Wine hands on the low byte of the code: 0xC0000005 ends it with 5.
  auto run = Run_Under_Wine(FAULT_PROGRAM, {.env = {"FAULT=at_exit"}});
  EXPECT_EQ(run.out, "          1          2\r\n");
  EXPECT_EQ(run.err.find("raised"), std::string::npos) << run.err;
  EXPECT_EQ(run.status, 0xC0000005 & 0xFF);
}

} // namespace
