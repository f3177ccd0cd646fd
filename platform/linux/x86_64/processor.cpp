// What x86-64 gives the Linux layer: its registers in a fault's context, the
// fault entry, the switch of stacks, and the decoding of a privileged
// instruction, which the kernel reports as an access fault.
#include "platform/linux/processor.h"

#include <ucontext.h>

namespace platform {

uintptr_t Stack_Pointer(const void* context) {
  return static_cast<uintptr_t>(
      static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
}

uintptr_t Instruction_Pointer(const void* context) {
  return static_cast<uintptr_t>(
      static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
}

void Call_On_Stack(uintptr_t top, void (*body)()) {
  asm volatile("movq %0, %%rsp\n\t"
               "callq *%1\n\t"
               "ud2"
               :
               : "r"(top), "r"(body)
               : "memory");
  __builtin_unreachable();
}

// x86 reports a privileged instruction as it does an access outside the
// canonical address range, a general protection fault; the instruction at the
// fault tells them apart. The pointer is where the processor was executing,
// so it can be read.
bool Is_Privileged_Instruction(const void* context) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the kernel saves the address as a register
  const auto* code = reinterpret_cast<const unsigned char*>(Instruction_Pointer(context));
  int prefixes = 0;
  while (prefixes < 15 && (*code == 0x66 || *code == 0x67 || *code == 0xF2 || *code == 0xF3 ||
                           (*code >= 0x40 && *code <= 0x4F))) {
    ++code;
    ++prefixes;
  }
  unsigned char op = code[0];
  if (op == 0xF4 || op == 0xFA || op == 0xFB) // hlt, cli, sti
    return true;
  if ((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) || (op >= 0x6C && op <= 0x6F))
    return true; // in, out, ins, outs
  if (op != 0x0F) return false;
  unsigned char op2 = code[1];
  return op2 == 0x06 || op2 == 0x07 || op2 == 0x08 || op2 == 0x09 || // clts, sysret, invd, wbinvd
         (op2 >= 0x20 && op2 <= 0x23) ||            // mov to/from control registers
         op2 == 0x30 || op2 == 0x32 || op2 == 0x35; // wrmsr, rdmsr, sysexit
}

} // namespace platform

// A misaligned access faults only while the alignment-check flag is set, and
// the kernel leaves it set for the handler. It is cleared before any compiled
// code runs, since a compiler (or a sanitizer's instrumentation) may touch
// memory unaligned in a function's very first instructions.
asm(".text\n"
    ".globl quil_fault_entry\n"
    ".type quil_fault_entry, @function\n"
    "quil_fault_entry:\n\t"
    "pushfq\n\t"
    "andq $~0x40000, (%rsp)\n\t"
    "popfq\n\t"
    "jmp quil_on_fault\n"
    ".size quil_fault_entry, . - quil_fault_entry\n");
