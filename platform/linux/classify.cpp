#include "platform/access_fault.h"
#include "platform/linux/faults.h"
#include "platform/linux/processor.h"

#include <stdint.h>

namespace platform {

namespace {

// A stack that runs into its end faults just below the stack pointer, or
// within the frame just made below it, at whatever alignment the access had
// (a byte store may come first). Nothing else near the stack pointer can
// fault: above it is the stack in use.
bool Near_Stack_Pointer(uintptr_t address, const void* context) {
  constexpr uintptr_t below = 4096, within = uintptr_t{64} * 1024;
  uintptr_t sp = Stack_Pointer(context);
  return address + below >= sp && address < sp + within;
}

} // namespace

Fault_Kind Classify(int signal, const siginfo_t* info, const void* context, const char*& rule) {
  if (Is_Privileged_Instruction(signal, info, context)) {
    rule = "the instruction at the fault";
    return Fault_Kind::Privileged_Instruction;
  }
  switch (signal) {
  case SIGSEGV: {
    auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    rule = "near the stack pointer";
    if (Near_Stack_Pointer(address, context)) return Fault_Kind::Stack_Access_Violation;
    return Access_Fault(
        address,
        [](uintptr_t at) {
          // NOLINTNEXTLINE(performance-no-int-to-ptr): an address the fault names
          return Readable(reinterpret_cast<const void*>(at));
        },
        rule);
  }
  case SIGBUS:
    return info->si_code == BUS_ADRALN ? Fault_Kind::Datatype_Misalignment : Fault_Kind::Other;
  case SIGFPE:
    if (info->si_code == FPE_INTDIV) return Fault_Kind::Integer_Divide_By_Zero;
    return info->si_code == FPE_INTOVF ? Fault_Kind::Integer_Overflow : Fault_Kind::Other;
  case SIGILL:
    return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG
               ? Fault_Kind::Privileged_Instruction
               : Fault_Kind::Other;
  case SIGTRAP:
    return info->si_code == TRAP_TRACE ? Fault_Kind::Single_Step : Fault_Kind::Other;
  default:
    return Fault_Kind::Other;
  }
}

} // namespace platform
