// What each processor gives the Linux layer, and the two entries that the
// Linux layer gives the processor's code back. A port provides every other
// function here in platform/linux/<processor>/processor.cpp, and names it,
// with any flags the processor needs, in that folder's processor.cmake; the
// build takes the folder of the processor it compiles for, and stops where
// there is none.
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

// What the instruction at a fault is found to be, where the signal's code
// alone does not tell: the one asked about or not, or that what would tell
// cannot be read from the handler (the instruction's own bytes, or the memory
// or segment base its operand names). The processor may execute code that the
// handler cannot read, code that the system maps execute-only; the handler
// probes each page before it reads (Readable, faults.h), so that a read which
// faults is the probe's answer, never a fault reported in place of the one
// being named. Where it cannot be read, the fault is named by the signal's
// code alone.
enum class Answer { Yes, No, Instruction_Unreadable, Operand_Unreadable };

// Whether the instruction at a general protection fault (SIGSEGV with
// SI_KERNEL) is one that only the system may execute; a processor that
// reports such instructions by a signal's code of their own answers No.
Answer Is_Privileged_Instruction(const void* context);

// Whether the division at a divide-by-zero fault (SIGFPE with FPE_INTDIV)
// divided by something other than 0, and so overflowed; a processor that
// reports an overflow by a code of its own, or never traps, answers No.
Answer Is_Division_Overflow(const void* context);

// Given by the Linux layer (faults.cpp) to a processor on which a division is
// a call of a helper that finds a divisor of 0 itself, not an instruction that
// traps (32-bit Arm's run-time ABI): the helper's answer to a divisor of 0
// calls it, with where the division was called from and the stack pointer
// there. The division is then the fault that a trap would have made it, and
// this returns only where neither the fault handler takes it nor the signal
// that the helper would have sent ends the run (a parent that ignores it, where
// the system refuses to let its action be set).
void Divided_By_Zero(uintptr_t caller, uintptr_t stack_pointer);

} // namespace platform

extern "C" {
// The handler that the kernel calls for a fault signal. It puts right whatever
// state of the processor the fault leaves that would make compiled code fault
// again, before any runs, then goes on to quil_on_fault.
void quil_fault_entry(int signal, siginfo_t* info, void* context);
void quil_on_fault(int signal, siginfo_t* info, void* context);
}
