// A hostile parent on Windows: it starts a program whose standard output or
// standard error is an anonymous pipe set to PIPE_NOWAIT and filled to the
// brim, the Windows form of a non-blocking stream shared with another process.
//
//   full_pipe_parent drain|never out|err PROGRAM SIZE
//
// The pipe has room for SIZE bytes. With drain it is read from about half a
// second after the start, whatever has arrived every 10 ms, with never not
// until the program has ended. The program's other standard streams are the
// parent's own. What arrived through the pipe after the filling goes, byte for
// byte, to the parent's own stream of the same name once the program has
// ended, and the parent ends with the program's exit status. A program that
// has not ended after a minute is ended, and the parent says so on its
// standard error and ends with 124; a pipe that could not be set up ends it
// with 125.
#include "tests/programs/waiting_bytes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>

namespace {

constexpr int set_up_failed = 125;
constexpr int program_hung = 124;
constexpr DWORD drain_after_ms = 500;
constexpr DWORD program_limit_ms = 60000;

[[noreturn]] void Fail(int status, const char* what) {
  fprintf(stderr, "full_pipe_parent: %s (error %lu)\n", what, GetLastError());
  ExitProcess(static_cast<UINT>(status));
}

// Fills the pipe until a write takes nothing, in blocks and then byte by byte
// so that not even one byte more fits; the bytes written.
size_t Fill(HANDLE writer) {
  static const char block[4096] = {};
  size_t filled = 0;
  for (DWORD size : {DWORD{sizeof block}, DWORD{1}}) {
    for (DWORD put = 1; put > 0;) {
      if (!WriteFile(writer, block, size, &put, nullptr)) Fail(set_up_failed, "filling failed");
      filled += put;
      // A pipe that takes without end is not the pipe under test.
      if (filled > (size_t{64} << 20)) Fail(set_up_failed, "the pipe never filled");
    }
  }
  return filled;
}

HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (strcmp(argv[1], "drain") != 0 && strcmp(argv[1], "never") != 0) ||
      (strcmp(argv[2], "out") != 0 && strcmp(argv[2], "err") != 0)) {
    fputs("usage: full_pipe_parent drain|never out|err PROGRAM SIZE\n", stderr);
    return 2;
  }
  const bool drain = strcmp(argv[1], "drain") == 0;
  const DWORD piped_stream = strcmp(argv[2], "out") == 0 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  const char* const program_path = argv[3];
  const DWORD size = strtoul(argv[4], nullptr, 10);

  HANDLE reader = nullptr, writer = nullptr;
  if (!CreatePipe(&reader, &writer, nullptr, size)) Fail(set_up_failed, "CreatePipe failed");
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  if (!SetNamedPipeHandleState(writer, &mode, nullptr, nullptr))
    Fail(set_up_failed, "SetNamedPipeHandleState failed");
  const size_t filled = Fill(writer);

  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = Inheritable(GetStdHandle(STD_INPUT_HANDLE));
  const bool out = piped_stream == STD_OUTPUT_HANDLE;
  start.hStdOutput = Inheritable(out ? writer : GetStdHandle(STD_OUTPUT_HANDLE));
  start.hStdError = Inheritable(out ? GetStdHandle(STD_ERROR_HANDLE) : writer);
  if ((out ? start.hStdOutput : start.hStdError) == nullptr)
    Fail(set_up_failed, "the pipe cannot be handed on");
  CloseHandle(writer);
  std::string command = std::string("\"") + program_path + "\"";
  PROCESS_INFORMATION program = {};
  if (!CreateProcessA(program_path, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &start, &program))
    Fail(set_up_failed, "the program cannot be started");
  // Only the program holds the writing end now, so the pipe ends with it.
  for (HANDLE handed : {start.hStdInput, start.hStdOutput, start.hStdError})
    if (handed != nullptr) CloseHandle(handed);

  std::string piped;
  const ULONGLONG started = GetTickCount64();
  DWORD ended = WAIT_TIMEOUT;
  while ((ended = WaitForSingleObject(program.hProcess, 10)) == WAIT_TIMEOUT) {
    const ULONGLONG now = GetTickCount64();
    if (drain && now - started >= drain_after_ms) programs::Read_Waiting_Bytes(reader, piped);
    if (now - started >= program_limit_ms) {
      TerminateProcess(program.hProcess, program_hung);
      fputs("full_pipe_parent: the program did not end\n", stderr);
      return program_hung;
    }
  }
  if (ended != WAIT_OBJECT_0) Fail(set_up_failed, "waiting for the program failed");
  // The rest, up to the end of the pipe.
  char buffer[4096];
  for (DWORD got = 0; ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0;)
    piped.append(buffer, got);

  DWORD status = 0;
  GetExitCodeProcess(program.hProcess, &status);
  if (piped.size() > filled) {
    DWORD written = 0;
    WriteFile(GetStdHandle(piped_stream), piped.data() + filled,
              static_cast<DWORD>(piped.size() - filled), &written, nullptr);
  }
  return static_cast<int>(status);
}
