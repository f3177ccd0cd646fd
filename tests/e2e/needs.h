// What a test, or a row of a table, needs of the system whose programs it
// runs, which a system or a runner between it and the programs may not give.
// Each system says which it lacks, and why (system.h); a test states its own
// needs, and a row those that it adds to its test's.
#pragma once

#include <vector>

namespace e2e {

enum class Need {
  // Processor faults reach the programs as the processor raised them.
  Processor_Faults,
  // The processor runs the programs' code itself, at its own speed: no
  // emulator stands between (32-bit x86 on a kernel that cannot run it).
  Native_X86,
  // A call can raise a C++ exception in the programs, which needs the C++
  // library's support.
  Cxx_Exceptions,
  // The programs carry no sanitizers' run-time, which needs descriptors,
  // /proc, a roomy stack and the signals' actions of its own, and lays out
  // the stack its own way.
  Unsanitized_Programs,
  // The programs start on musl, whose start-up the tests know call by call.
  Musl_Start_Up,
  // strace can run the programs, to make their system calls fail on demand.
  Strace,
  // What a parent sets reaches the programs themselves, not a runner between,
  // and can be set here.
  Descriptor_Limit,
  Stack_Limit,
  Pending_Signals,
  // A seccomp filter that the parent sets makes every change of a signal's
  // action fail.
  Seccomp_Filter,
  // A mount namespace of the program's own, where /proc holds nothing.
  Hidden_Proc,
  // No hard limit of the stack, so that a soft one may be set as high as a
  // user can.
  Unlimited_Stack,
  // Memory shared between a Windows program and the parent that makes its
  // calls fail (failing_calls_parent), mapped into the program.
  Shared_Memory,
  // What single runs of the fault program need to fault as their rows say:
  // a single step that the program switches on for itself,
  Single_Step,
  // the alignment check that the program switches on for itself,
  Alignment_Check,
  // an instruction that only the kernel may run faulting as the processor
  // raises it,
  Privileged_Instructions,
  // and one of the 0F 00 and 0F 01 groups told from an access violation,
  Privileged_Groups_Told,
  // a division that overflows told from one by zero,
  Division_Overflow_Told,
  // the processor itself fetching the instructions as their pages let it,
  // to any length, not a runner that reads them to translate them,
  Native_Instruction_Fetch,
  // a page mapped to be executed only that cannot be read, as the
  // processor's protection keys make it (a row whose report depends on it
  // gives the other report where it lacks it, rather than being skipped),
  Execute_Only_Memory,
  // a protection key of the program's own, whose memory the fault
  // handler, with the default rights, cannot read (likewise),
  Protection_Keys,
  // a deliberate access to memory that is not the program's reaching it as a
  // fault, not a checker as an error,
  Unwatched_Memory,
  // and nothing mapped right above the stack's top, as the kernel leaves it.
  Nothing_Above_The_Stack,
};

using Needs = std::vector<Need>;

} // namespace e2e
