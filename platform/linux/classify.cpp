#include "platform/access_fault.h"
#include "platform/linux/faults.h"
#include "platform/linux/processor.h"

#include <stdint.h>

namespace platform {

namespace {

// A stack that runs into its end faults just below the stack pointer, or
// within the frame just made above it, at whatever alignment the access had
// (a byte store may come first). Then either the page above the fault is the
// stack in use (a push, a small frame), or the stack pointer itself has
// already gone past the stack's end (a frame larger than a page). An access
// past the top of a shallow stack is near the stack pointer too, but there
// neither holds: nothing is mapped above the top, and the stack pointer is
// well inside the stack.
template <class Readable>
bool Stack_Ran_Out(uintptr_t address, const void* context, Readable readable) {
  constexpr uintptr_t below = 4096, within = uintptr_t{64} * 1024;
  uintptr_t sp = Stack_Pointer(context);
  if (address + below < sp || address >= sp + within) return false;
  return readable(address + Page_Above) || !readable(sp);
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
    auto readable = [](uintptr_t at) {
      // NOLINTNEXTLINE(performance-no-int-to-ptr): an address the fault names
      return Readable(reinterpret_cast<const void*>(at));
    };
    rule = "near the stack pointer, at the stack's end";
    if (Stack_Ran_Out(address, context, readable)) return Fault_Kind::Stack_Access_Violation;
    return Access_Fault(address, readable, rule);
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
