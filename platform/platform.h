// The services the run-time takes from the operating system. Nothing outside
// platform/ talks to the system; everything reaches it through this header.
#pragma once

#include <stddef.h>
#include <stdint.h>
#if !defined(_WIN32)
#include <setjmp.h>
#endif

namespace platform {

// Standard streams. Once Set_Unbuffered has been called on one (Linux's never
// buffer), every write to it has left the process when the call returns.
struct Stream;
Stream* Standard_Input();
Stream* Standard_Output();
Stream* Standard_Error();

// True when every byte was written. A write that the system takes in part
// goes on with the rest, never the whole again; on failure whatever part the
// system took stays written.
bool Write_Block(Stream* stream, const char* data, size_t length);

constexpr int End_Of_File = -1;
// The character written, as an unsigned char, or End_Of_File on failure.
int Write_Char(Stream* stream, char c);

// Both writes try again where the stream is only interrupted, or full while
// another process shares it without blocking: neither is a failure. But a
// stream that never takes anything must not hold the end of the run for
// long: a write answered so Max_Stalls times in a row has failed, and every
// wait of a run for room in a full stream, on either output stream, draws on
// one budget of Wait_Budget_Ms. Once that is spent, each write is still
// tried, once, without waiting. Any other refusal fails the write at once.
constexpr int Max_Stalls = 1000;
constexpr int Wait_Budget_Ms = 2000;

// The system's error for the write that failed last (errno; GetLastError on
// Windows), for the error trace; 0 where the system took nothing and named no
// error. Ask straight after the failure.
int Write_Error();

void Set_Unbuffered(Stream* stream);

// Heap.
void* Heap_Allocate(size_t size); // null when the heap refuses
size_t Heap_Block_Size(void* block);

// Environment: the value of a variable, or null when it is not set.
const char* Environment_Value(const char* name);

// Process. The process entry hands the program's main to Start, which runs
// it, with what the system needs set first, and returns its exit status.
using Main = int (*)(int argc, char** argv, char** envp);
int Start(Main main, int argc, char** argv, char** envp);
void Reset_Floating_Point(); // every exception masked, round to nearest
[[noreturn]] void Exit(int status);
// Ends the process at once, without the exit work.
[[noreturn]] void Exit_Now(int status);

// Runs body, which must not return, where the report has room to run.
// Linux: on the spare stack on which faults are taken (spare_stack.cpp),
// however little the thread's own stack has left, for a parent may start the
// process with a stack of a few pages. Windows: body runs where it is called.
// The report calls it from main's frame, near the top of the main stack that
// the program's header reserves, once the error's jump has given back what a
// fault used up of the stack (Restore_After_Fault). Only an error that finds
// no protected call is reported where it was raised, which for a fault is the
// stack that the fault handler raises on (windows/faults.cpp).
[[noreturn]] void Run_On_Spare_Stack(void (*body)());

// What the system told of a fault, and by which rule the platform named its
// row, for the error trace. The platform fills it in static storage as it
// classifies the fault.
struct Fault_Details {
  const char* signal; // Linux: the signal's name; null where the system raises exceptions
  uint32_t code;      // the signal's code (si_code), or the exception's code
  uintptr_t address;  // the address the fault names: the data's, or the instruction's
  uintptr_t instruction_pointer;
  uintptr_t stack_pointer;
  const char* rule;
};

// The handler either takes the fault and never returns, or returns to pass it
// on, and the fault then has the effect it would have had without a handler.
// It runs on stack space kept for it, so a stack overflow can reach it.
struct Fault; // a row of fault_table.h
using Fault_Handler = void (*)(const Fault& fault, const Fault_Details& details);
void Install_Fault_Handler(Fault_Handler handler);

// The jump by which an error reaches the innermost protected call. Windows'
// own long jump unwinds the frames it leaves, which it cannot do from a fault
// handler; there the jump restores the registers and nothing more. The landing
// is set by a macro because it must be taken in the caller's own frame: it is
// 0 when set, and non-zero when a jump arrives.
#if defined(_WIN32)
using Landing = void* [5];
#define PLATFORM_SET_LANDING(landing) __builtin_setjmp(landing)
[[noreturn]] inline void Jump_To_Landing(Landing& landing) {
  __builtin_longjmp(landing, 1);
}
#else
using Landing = jmp_buf;
#define PLATFORM_SET_LANDING(landing) setjmp(landing)
[[noreturn]] inline void Jump_To_Landing(Landing& landing) {
  // NOLINTNEXTLINE(cert-err52-cpp): the jump errors travel by, as said above
  longjmp(landing, 1);
}
#endif

// Called where a jump arrived, back on the frames that the landing belongs to:
// gives back what a fault taken on the way used up (the guard of the stack).
void Restore_After_Fault();

} // namespace platform
