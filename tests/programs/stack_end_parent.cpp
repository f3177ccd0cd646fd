// A parent on Windows that runs the fault program with the main stack nearly
// used up, at every depth of a range, as a Windows user's own program would
// start it: one start of Wine for hundreds of runs.
//
//   stack_end_parent PROGRAM FROM TO STEP FAULT...
//
// For each FAULT and each number of bytes LEFT from FROM to TO by STEP, the
// parent starts PROGRAM with FAULT=low_stack:LEFT:FAULT and pipes as its
// standard output and error, several at a time, and writes one line for the
// run once it has ended:
//
//   FAULT LEFT STATUS OUT ERR
//
// STATUS is the exit code in hex, or "hung" for a run that had not ended after
// 30 seconds, which the parent then ended. OUT and ERR are the bytes written
// to each stream, in hex, or "-" when none. A run that cannot be set up (a
// start that fails five times) ends the parent with 125.
#include "tests/programs/waiting_bytes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr int set_up_failed = 125;
constexpr DWORD run_limit_ms = 30000;
constexpr size_t at_once = 6;

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "stack_end_parent: %s (error %lu)\n", what, GetLastError());
  ExitProcess(set_up_failed);
}

struct Run {
  std::string fault;
  unsigned long left = 0;
  PROCESS_INFORMATION process = {};
  HANDLE out = nullptr, err = nullptr; // the reading ends
  ULONGLONG started = 0;
};

// A pipe whose writing end the program inherits. Each end is read only once
// its program has ended, and only what it holds then: another program started
// meanwhile may have inherited the writing end too, so the end of the stream
// would come only with that one.
void Make_Pipe(HANDLE& reader, HANDLE& writer) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  if (!CreatePipe(&reader, &writer, &inherited, 65536)) Fail("CreatePipe failed");
  if (!SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0)) Fail("SetHandleInformation failed");
}

std::string Held(HANDLE reader) {
  std::string bytes;
  programs::Read_Waiting_Bytes(reader, bytes);
  return bytes;
}

std::string Hex(const std::string& bytes) {
  if (bytes.empty()) return "-";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += "0123456789abcdef"[c >> 4];
    hex += "0123456789abcdef"[c & 15];
  }
  return hex;
}

Run Start(const char* program, const std::string& fault, unsigned long left) {
  Run run = {fault, left};
  const std::string value = "low_stack:" + std::to_string(left) + ":" + fault;
  if (!SetEnvironmentVariableA("FAULT", value.c_str())) Fail("SetEnvironmentVariableA failed");
  HANDLE out_writer = nullptr, err_writer = nullptr;
  Make_Pipe(run.out, out_writer);
  Make_Pipe(run.err, err_writer);
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nullptr;
  start.hStdOutput = out_writer;
  start.hStdError = err_writer;
  std::string command = std::string("\"") + program + "\"";
  // Wine now and then fails one start among several at once with
  // ERROR_INTERNAL_ERROR, handing back no process; the start is tried again.
  for (int tries = 1; !CreateProcessA(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &start, &run.process);
       ++tries) {
    if (tries == 5) Fail("the program cannot be started");
    Sleep(100);
  }
  CloseHandle(out_writer);
  CloseHandle(err_writer);
  CloseHandle(run.process.hThread);
  run.started = GetTickCount64();
  return run;
}

void Finish(Run& run, bool hung) {
  DWORD status = 0;
  if (hung) {
    TerminateProcess(run.process.hProcess, 1);
    WaitForSingleObject(run.process.hProcess, INFINITE);
  } else if (!GetExitCodeProcess(run.process.hProcess, &status)) {
    Fail("GetExitCodeProcess failed");
  }
  const std::string out = Held(run.out), err = Held(run.err);
  char shown_status[16];
  snprintf(shown_status, sizeof shown_status, "%lx", static_cast<unsigned long>(status));
  printf("%s %lu %s %s %s\n", run.fault.c_str(), run.left, hung ? "hung" : shown_status,
         Hex(out).c_str(), Hex(err).c_str());
  for (HANDLE handle : {run.process.hProcess, run.out, run.err})
    CloseHandle(handle);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    fputs("usage: stack_end_parent PROGRAM FROM TO STEP FAULT...\n", stderr);
    return 2;
  }
  const unsigned long from = strtoul(argv[2], nullptr, 10), to = strtoul(argv[3], nullptr, 10),
                      step = strtoul(argv[4], nullptr, 10);
  if (step == 0) {
    fputs("stack_end_parent: STEP must not be 0\n", stderr);
    return 2;
  }
  struct Order {
    std::string fault;
    unsigned long left;
  };
  std::vector<Order> orders;
  for (int i = 5; i < argc; ++i)
    for (unsigned long left = from; left <= to; left += step)
      orders.push_back({argv[i], left});

  std::vector<Run> running;
  for (size_t next = 0; next < orders.size() || !running.empty();) {
    while (running.size() < at_once && next < orders.size()) {
      running.push_back(Start(argv[1], orders[next].fault, orders[next].left));
      ++next;
    }
    std::vector<HANDLE> processes;
    for (const Run& run : running)
      processes.push_back(run.process.hProcess);
    const DWORD ended =
        WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), FALSE, 100);
    if (ended == WAIT_FAILED) Fail("waiting for the programs failed");
    for (size_t i = 0; i < running.size();) {
      const bool done = WaitForSingleObject(running[i].process.hProcess, 0) == WAIT_OBJECT_0;
      const bool hung = !done && GetTickCount64() - running[i].started >= run_limit_ms;
      if (done || hung) {
        Finish(running[i], hung);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  return fflush(stdout) == 0 ? 0 : set_up_failed;
}
