#include "platform/access_fault.h"
#include "platform/linux/faults.h"

#include <cstdint>

namespace platform {

const Fault& Classify(int signal, const siginfo_t* info, void* context) {
  switch (signal) {
  case SIGSEGV:
    if (info->si_code == SI_KERNEL && Is_Privileged_Instruction(context))
      return Privileged_Instruction;
    return Access_Fault(reinterpret_cast<std::uintptr_t>(info->si_addr), [](std::uintptr_t at) {
      // NOLINTNEXTLINE(performance-no-int-to-ptr): an address the fault names
      return Readable(reinterpret_cast<const void*>(at));
    });
  case SIGBUS:
    return info->si_code == BUS_ADRALN ? Datatype_Misalignment : Other_Fault;
  case SIGFPE:
    if (info->si_code == FPE_INTDIV) return Integer_Divide_By_Zero;
    return info->si_code == FPE_INTOVF ? Integer_Overflow : Other_Fault;
  case SIGILL:
    return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? Privileged_Instruction
                                                                      : Other_Fault;
  case SIGTRAP:
    return info->si_code == TRAP_TRACE ? Single_Step : Other_Fault;
  default:
    return Other_Fault;
  }
}

} // namespace platform
