// The main stack can run out at any point of a run: a runaway recursion does
// it, and so does a parent that starts the process with a stack limit of a few
// pages. The kernel cannot deliver a fault signal on a stack that has no room
// left, so fault signals are taken on this spare stack instead (sigaltstack).
//
// The error that the fault becomes then lands by a long jump in a frame near
// the top of the main stack, and what runs from there (the shutdown, the
// report, the exit work) may need more stack than is left below that frame.
// So the report moves here too before it starts. Nothing leaves this stack
// except by the long jump of an error, or by ending the process, so the two
// uses never meet: whether the kernel takes a signal on the spare stack depends
// only on where the stack pointer is, and a fault during the report is taken
// below the report's own frames.
#include "platform/linux/faults.h"
#include "platform/linux/processor.h"

#include <stdint.h>

namespace platform {

alignas(16) char spare_stack[Spare_Stack_Size];

void Run_On_Spare_Stack(void (*body)()) {
  auto at = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  auto bottom = reinterpret_cast<uintptr_t>(spare_stack);
  // Reached from a fault, it is here already.
  if (at - bottom >= Spare_Stack_Size) Call_On_Stack(bottom + Spare_Stack_Size, body);
  body();
  __builtin_unreachable();
}

} // namespace platform
