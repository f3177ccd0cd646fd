// The standard streams are the runtime library's own: entries 0, 1 and 2 of
// its stream table, in the text mode it gives them, so that each LF leaves as
// CR LF.
#include "platform/platform.h"

#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace platform {

namespace {

FILE* File(Stream* stream) {
  return reinterpret_cast<FILE*>(stream);
}

DWORD write_error;
ULONGLONG wait_left_ms = Wait_Budget_Ms;

// The pause after a write that took nothing, so that Max_Stalls of them span
// the whole budget. The system's clock counts in steps coarser than that, so
// each pause spends at least its own length.
constexpr DWORD stall_wait_ms = Wait_Budget_Ms / Max_Stalls;

// A pipe that another process set to PIPE_NOWAIT answers a write for which it
// has no room at once, with success and fewer bytes taken than given, none at
// all when it is full; Wine's takes nothing of a write longer than the room it
// has, so a write that took nothing is tried with its first byte alone before
// it counts as a stall. Whatever part was taken stays taken, and the rest is
// tried again after a pause, out of what is left of the run's budget.
bool Write_All_To_Pipe(HANDLE pipe, const char* data, DWORD length) {
  int stalls = 0;
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(pipe, data, length, &written, nullptr) ||
        (written == 0 && length > 1 && !WriteFile(pipe, data, 1, &written, nullptr))) {
      write_error = GetLastError();
      return false;
    }
    if (written > 0) {
      data += written;
      length -= written;
      stalls = 0;
      continue;
    }
    if (wait_left_ms == 0 || ++stalls == Max_Stalls) {
      write_error = 0;
      return false;
    }
    const ULONGLONG start = GetTickCount64();
    Sleep(stall_wait_ms);
    const ULONGLONG spent = GetTickCount64() - start;
    const ULONGLONG charged = spent > stall_wait_ms ? spent : stall_wait_ms;
    wait_left_ms = charged >= wait_left_ms ? 0 : wait_left_ms - charged;
  }
  return true;
}

// The pipe that a standard stream is, or null when the library writes the
// stream. The system is asked once for each stream, at its first write, and
// the answer kept for the run: the library buffers a stream until it is made
// unbuffered (a report of the start-up comes before that), so a character
// sent the other way than those before it would overtake them or be
// overtaken. A stream whose type the system cannot tell is the library's.
HANDLE Pipe_Of(Stream* stream) {
  static HANDLE pipes[3];
  static bool asked[3];
  const int number = _fileno(File(stream));
  if (number < 0 || number > 2) return nullptr;
  if (!asked[number]) {
    asked[number] = true;
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(number));
    if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE)
      pipes[number] = handle;
  }
  return pipes[number];
}

// The library's console and file writes are done or fail. A pipe may take
// part of a write or nothing (Write_All_To_Pipe), which the library cannot
// say: a field of which a part was taken would be written whole again, and
// the CR of a text-mode LF taken without its LF would be doubled. So a pipe is
// written to directly, with each LF made CR LF here as the stream's text mode
// makes it. The two stand for one character and are written together, so
// that a write which fails loses both, as any character whose write failed;
// only a pipe that has room for the CR alone and never for the LF after it
// keeps the CR, as it keeps the part of a field that it took.
bool Write_To_Pipe(HANDLE pipe, const char* data, size_t length) {
  while (length > 0) {
    const auto* line_end = static_cast<const char*>(memchr(data, '\n', length));
    const size_t before = line_end == nullptr ? length : static_cast<size_t>(line_end - data);
    if (before > 0 && !Write_All_To_Pipe(pipe, data, static_cast<DWORD>(before))) return false;
    if (line_end == nullptr) return true;
    if (!Write_All_To_Pipe(pipe, "\r\n", 2)) return false;
    data += before + 1;
    length -= before + 1;
  }
  return true;
}

} // namespace

Stream* Standard_Input() {
  return reinterpret_cast<Stream*>(stdin);
}
Stream* Standard_Output() {
  return reinterpret_cast<Stream*>(stdout);
}
Stream* Standard_Error() {
  return reinterpret_cast<Stream*>(stderr);
}

// Elsewhere one item of the whole length: the library answers 1 only when all
// of it was taken.
bool Write_Block(Stream* stream, const char* data, size_t length) {
  if (const HANDLE pipe = Pipe_Of(stream)) return Write_To_Pipe(pipe, data, length);
  if (length == 0 || fwrite(data, length, 1, File(stream)) == 1) return true;
  write_error = GetLastError();
  return false;
}

int Write_Char(Stream* stream, char c) {
  if (const HANDLE pipe = Pipe_Of(stream))
    return Write_To_Pipe(pipe, &c, 1) ? static_cast<unsigned char>(c) : End_Of_File;
  const int written = fputc(static_cast<unsigned char>(c), File(stream));
  if (written == End_Of_File) write_error = GetLastError();
  return written;
}

int Write_Error() {
  return static_cast<int>(write_error);
}

// With no buffer every write goes straight to the system, so nothing is left
// for the exit work to flush.
void Set_Unbuffered(Stream* stream) {
  setvbuf(File(stream), nullptr, _IONBF, 0);
}

} // namespace platform
