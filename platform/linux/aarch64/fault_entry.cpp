// A program at the lowest exception level cannot make its own accesses fault
// by their alignment (the system alone holds that control), so no state of
// the processor needs putting right before compiled code runs.
#include "platform/linux/processor.h"

asm(".text\n"
    ".globl quil_fault_entry\n"
    ".type quil_fault_entry, %function\n"
    "quil_fault_entry:\n\t"
    "b quil_on_fault\n"
    ".size quil_fault_entry, . - quil_fault_entry\n");
