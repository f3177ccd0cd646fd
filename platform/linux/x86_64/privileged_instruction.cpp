#include "platform/linux/processor.h"

namespace platform {

// x86 reports a privileged instruction as it does an access outside the
// canonical address range, a general protection fault; the instruction at the
// fault tells them apart. The pointer is where the processor was executing,
// so it can be read.
bool Is_Privileged_Instruction(int signal, const siginfo_t* info, const void* context) {
  if (signal != SIGSEGV || info->si_code != SI_KERNEL) return false;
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
