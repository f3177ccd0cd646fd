#include "platform/access_fault.h"
#include "platform/linux/faults.h"

#include <stdint.h>
#include <ucontext.h>

namespace platform {

namespace {

// A stack that runs into its end faults just below the stack pointer, or
// within the frame just made below it, at whatever alignment the access had
// (a byte store may come first). Nothing else near the stack pointer can
// fault: above it is the stack in use.
bool Near_Stack_Pointer(uintptr_t address, void* context) {
#if defined(__x86_64__)
  constexpr uintptr_t below = 4096, within = uintptr_t{64} * 1024;
  auto sp = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
  return address + below >= sp && address < sp + within;
#else
  (void)address;
  (void)context;
  return false;
#endif
}

} // namespace

const Fault& Classify(int signal, const siginfo_t* info, void* context) {
  switch (signal) {
  case SIGSEGV: {
    if (info->si_code == SI_KERNEL && Is_Privileged_Instruction(context))
      return Privileged_Instruction;
    auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (Near_Stack_Pointer(address, context)) return Stack_Access_Violation;
    return Access_Fault(address, [](uintptr_t at) {
      // NOLINTNEXTLINE(performance-no-int-to-ptr): an address the fault names
      return Readable(reinterpret_cast<const void*>(at));
    });
  }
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
