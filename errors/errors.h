// Run-time errors: identities, the current error, how an error travels, the
// messages of failed checks, the heap allocator and the final report.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace platform {
struct Stream;
struct Fault_Details;
} // namespace platform

namespace errors {

// Characters with their count, not ended by a null: a message or a part of
// one. A string literal or any other null-terminated string converts to it.
struct Text {
  const char* data;
  size_t length;
  constexpr Text(const char* chars, size_t count) : data(chars), length(count) {}
  // cppcheck-suppress noExplicitConstructor ; a literal stands for its text, as in messages
  // NOLINTNEXTLINE(google-explicit-constructor): the same
  constexpr Text(const char* chars) : data(chars), length(0) {
    while (chars[length] != '\0')
      ++length;
  }
  constexpr const char* begin() const { return data; }
  constexpr const char* end() const { return data + length; }
};

struct Identity {
  const char* full_name;
};

// NOLINTNEXTLINE(bugprone-reserved-identifier): the identity's name as the system has it
extern const Identity _ABORT_SIGNAL;
extern const Identity TASKING_ERROR;
extern const Identity STORAGE_ERROR;
extern const Identity PROGRAM_ERROR;
extern const Identity NUMERIC_ERROR;
extern const Identity CONSTRAINT_ERROR;
extern const Identity STATUS_ERROR; // KEB.IO_EXCEPTIONS.*
extern const Identity MODE_ERROR;
extern const Identity NAME_ERROR;
extern const Identity USE_ERROR;
extern const Identity DEVICE_ERROR;
extern const Identity END_ERROR;
extern const Identity DATA_ERROR;
extern const Identity LAYOUT_ERROR;
extern const Identity TAG_ERROR; // KEB.TAGS.TAG_ERROR

// The table of registered identities, in the order of registration.
void Clear_Identity_Table();
void Register_Identity(const Identity& id);
int Registered_Identity_Count();
const Identity* Registered_Identity(int index);

constexpr int Max_Message_Length = 200;

struct Occurrence {
  const Identity* id;
  char msg[Max_Message_Length];
  int msg_length;
  int num_tracebacks; // always 0: no call chain is recorded
  Text Message() const { return {msg, static_cast<size_t>(msg_length)}; }
};

// The one current error of the process; each raise overwrites it.
extern Occurrence current_error;

// Makes the current error a new one of the identity, with no message yet and
// no call chain (this run-time records none).
void Begin_Error(const Identity& id);
// Adds text to the current error's message, as far as 200 characters allow.
void Append_To_Message(Text text);

// Where an error came from, beyond its message: what its raise tells the
// trace. Each raise states its own, in the same call.
struct Origin {
  enum class Kind { Check, Heap, Write, Fault, Replacing };
  Kind kind;
  const char* source = nullptr; // a failed check: where it stands
  int line = 0;
  uint32_t size = 0; // a refused heap request, the allowance left then, and
  uint32_t left = 0; // QUIL_MEMORY_LIMIT as the allocator read it (null: unset)
  const char* limit = nullptr;
  const platform::Stream* stream = nullptr; // a failed write, and the system's error
  int system_error = 0;
  const platform::Fault_Details* fault = nullptr;
  const Identity* replaced = nullptr; // the error that this one is raised in place of
};

// Makes the current error the identity with the text, cut to 200 characters,
// and sends it on its way.
[[noreturn]] void Raise_With_Text(const Identity& id, Text text, const Origin& origin);

// Composes the message of a failed check in the current error, without the
// heap: source name, ":" and the line when it is positive, a blank and the
// check text when there is one, each part only as far as 200 characters allow.
void Set_Check_Message(const Identity& id, const char* source, int line, const char* check);
// The same, then sends the error on its way as a failed check.
[[noreturn]] void Raise_At(const Identity& id, const char* source, int line, const char* check);
// Makes the current error the identity with a source location for its
// message (source name, ":" and the line), and sends it on its way.
[[noreturn]] void Raise_Located(const Identity& id, const char* source, int line,
                                const Origin& origin);

// Sends the current error out to the innermost protected call.
[[noreturn]] void Raise_Current(const Origin& origin);

// Runs body(context). True when it returned; false when an error left it,
// which is then the current error. Only the shutdown and the outermost level
// use this: nothing else in the system handles an error.
bool Run_Protected(void (*body)(void*), void* context);

// Bytes the allocator may still hand out; 0 until the first allocation.
extern uint32_t Available_Memory;
// QUIL_MEMORY_LIMIT as that first allocation read it, kept for the trace; null
// when it is unset.
extern const char* Memory_Limit;
// What the allowance holds beyond the limit that is set, and the allowance
// when none is.
constexpr uint32_t Heap_Reserve = 4096;
constexpr uint32_t No_Limit = UINT32_MAX;

// A number as atoi reads it: leading white space, an optional sign, then the
// digits up to the first other character (none reads as 0). The magnitude
// stops at UINT32_MAX, where a 32-bit count would overflow.
struct Leading_Number {
  bool negative;
  uint32_t magnitude;
};
Leading_Number Read_Leading_Number(const char* text);

// The allowance that a QUIL_MEMORY_LIMIT value gives, read as atoi reads.
uint32_t Memory_Allowance(const char* text);

// The report of an error that reached the outermost level: runs the shutdown
// (when given) first, then writes the report on the standard error and ends
// the process with status 1. Only a fault can bring an error back here while
// a report is under way: during the shutdown it takes the place of the one
// reported; once the report is being written, it ends the process at once,
// with status 1.
[[noreturn]] void Report_Unhandled_Error(const Occurrence& error, void (*shutdown)());
enum class Report_Stage { None, Shutting_Down, Writing };
extern Report_Stage report_stage;

// Writes text on the platform's standard error, character by character, never
// a CR. A character whose write fails is lost, and the next is tried.
void Write_Stderr(Text text);

// Puts everything this subsystem keeps back as it was at process start: the
// current error, the allowance and the limit read, the report's stage, the
// identity table, the chain of protected calls and the trace. For tests,
// between one and the next, since a test may leave a protected call by a way
// of its own (the substitute platform's exit); no program calls it.
void Reset_For_Test();

// The trace of an error's road that EH_DEBUG asks for (trace.cpp): each event
// is kept as a line when it happens, and the lines that EH_DEBUG selects are
// written before the report.
constexpr unsigned Trace_Raises = 1; // each raise: the error, and where it came from
constexpr unsigned Trace_Travel = 2; // each protected call it leaves, and the outermost level
// The kinds of trace that an EH_DEBUG value selects; null is unset.
unsigned Trace_Selection(const char* eh_debug);

// The events: the current error raised, a protected call left (what it was
// running, and what becomes of the error there, or null), and the outermost
// level reached with no handler.
void Trace_Raise(const Origin& origin);
void Trace_Leave(const char* what, const char* fate);
void Trace_Outermost(const char* how);

// Reads EH_DEBUG and writes the lines it selects with Write_Stderr.
void Write_Trace();
// Forgets every line kept, as at process start; for tests.
void Forget_Trace();

// A block of the allocator's, for the placement form of new below.
struct Storage {
  void* block;
};

} // namespace errors

// Run-time entry points that compiled code calls.
extern "C" {
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name compiled code calls
[[noreturn]] void __quil_rcheck_00(const char* source, int line);
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name compiled code calls
void* __quil_malloc(uint32_t size);
}

// Makes an object in a block that __quil_malloc gave, which is never null:
// new (errors::Storage{block}) T.
inline void* operator new(size_t, errors::Storage storage) {
  return storage.block;
}
// What a constructor that failed would call; none here can fail.
inline void operator delete(void*, errors::Storage) {}
