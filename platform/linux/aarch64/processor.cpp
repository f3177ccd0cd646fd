// What arm64 gives the Linux layer: its registers in a fault's context, the
// fault entry and the switch of stacks. It raises an instruction of a higher
// exception level as an undefined one, and no division traps.
#include "platform/linux/processor.h"

#include <ucontext.h>

namespace platform {

uintptr_t Stack_Pointer(const void* context) {
  return static_cast<const ucontext_t*>(context)->uc_mcontext.sp;
}

uintptr_t Instruction_Pointer(const void* context) {
  return static_cast<const ucontext_t*>(context)->uc_mcontext.pc;
}

void Call_On_Stack(uintptr_t top, void (*body)()) {
  asm volatile("mov sp, %0\n\t"
               "blr %1\n\t"
               "udf #0"
               :
               : "r"(top), "r"(body)
               : "memory");
  __builtin_unreachable();
}

// Linux reports an instruction of a higher exception level as it does an
// undefined one (SIGILL, ILL_ILLOPC), never as an access fault.
Answer Is_Privileged_Instruction(const void*) {
  return Answer::No;
}

// No division traps: a quotient by 0 is 0, and one that overflows wraps.
Answer Is_Division_Overflow(const void*) {
  return Answer::No;
}

} // namespace platform

// A program at the lowest exception level cannot make its own accesses fault
// by their alignment (the system alone holds that control), so no state of
// the processor needs putting right before compiled code runs.
asm(".text\n"
    ".globl quil_fault_entry\n"
    ".type quil_fault_entry, %function\n"
    "quil_fault_entry:\n\t"
    "b quil_on_fault\n"
    ".size quil_fault_entry, . - quil_fault_entry\n");
