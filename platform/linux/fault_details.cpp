#include "platform/linux/fault_signals.h"
#include "platform/linux/faults.h"
#include "platform/linux/processor.h"

#include <stdint.h>

namespace platform {

namespace {

// One fault at a time reaches the handler, and a second one (a stack that runs
// out again in the shutdown) is told once the first has been copied.
Fault_Details details;

const char* Signal_Name(int signal) {
  for (const Fault_Signal& row : fault_signals)
    if (row.signal == signal) return row.name;
  return "a signal";
}

} // namespace

Fault_Details& Describe_Fault(int signal, const siginfo_t* info, const void* context) {
  details = {
      .signal = Signal_Name(signal),
      .code = static_cast<uint32_t>(info->si_code),
      .address = reinterpret_cast<uintptr_t>(info->si_addr),
      .instruction_pointer = Instruction_Pointer(context),
      .stack_pointer = Stack_Pointer(context),
      .rule = "the signal's code",
  };
  return details;
}

} // namespace platform
