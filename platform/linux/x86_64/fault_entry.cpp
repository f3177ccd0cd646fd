// A misaligned access faults only while the alignment-check flag is set, and
// the kernel leaves it set for the handler. It is cleared before any compiled
// code runs, since a compiler (or a sanitizer's instrumentation) may touch
// memory unaligned in a function's very first instructions.
#include "platform/linux/processor.h"

asm(".text\n"
    ".globl quil_fault_entry\n"
    ".type quil_fault_entry, @function\n"
    "quil_fault_entry:\n\t"
    "pushfq\n\t"
    "andq $~0x40000, (%rsp)\n\t"
    "popfq\n\t"
    "jmp quil_on_fault\n"
    ".size quil_fault_entry, . - quil_fault_entry\n");
