// What each processor gives the Linux layer. A port provides every function
// here in platform/linux/<processor>/, and names its files, with any flags the
// processor needs, in that folder's processor.cmake; the build takes the
// folder of the processor it compiles for, and stops where there is none.
#pragma once

#include <signal.h>
#include <stdint.h>

namespace platform {

// Where the interrupted code was, from a fault signal's context.
uintptr_t Stack_Pointer(const void* context);
uintptr_t Instruction_Pointer(const void* context);

// Moves the stack pointer to top (the end of a stack that grows down, aligned
// as calls need it) and calls body there, never to come back.
[[noreturn]] void Call_On_Stack(uintptr_t top, void (*body)());

// True when the fault is an instruction that only the system may execute,
// where the processor reports it as something else (a signal's code would
// say so otherwise).
bool Is_Privileged_Instruction(int signal, const siginfo_t* info, const void* context);

} // namespace platform

extern "C" {
// The handler that the kernel calls for a fault signal. It puts right whatever
// state of the processor the fault leaves that would make compiled code fault
// again, before any runs, then goes on to quil_on_fault.
void quil_fault_entry(int signal, siginfo_t* info, void* context);
void quil_on_fault(int signal, siginfo_t* info, void* context);
}
