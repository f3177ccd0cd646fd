#include "platform/access_fault.h"
#include "platform/linux/faults.h"

#include <cstdint>

namespace platform {

Fault Classify(int signal, const siginfo_t* info, void* context) {
  switch (signal) {
  case SIGSEGV:
    if (info->si_code == SI_KERNEL && Is_Privileged_Instruction(context))
      return Fault::Privileged_Instruction;
    return Access_Fault(reinterpret_cast<std::uintptr_t>(info->si_addr), [](std::uintptr_t at) {
      // NOLINTNEXTLINE(performance-no-int-to-ptr): an address the fault names
      return Readable(reinterpret_cast<const void*>(at));
    });
  case SIGBUS:
    return info->si_code == BUS_ADRALN ? Fault::Datatype_Misalignment : Fault::Other;
  case SIGFPE:
    if (info->si_code == FPE_INTDIV) return Fault::Integer_Divide_By_Zero;
    return info->si_code == FPE_INTOVF ? Fault::Integer_Overflow : Fault::Other;
  case SIGILL:
    return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG
               ? Fault::Privileged_Instruction
               : Fault::Other;
  case SIGTRAP:
    return info->si_code == TRAP_TRACE ? Fault::Single_Step : Fault::Other;
  default:
    return Fault::Other;
  }
}

} // namespace platform
