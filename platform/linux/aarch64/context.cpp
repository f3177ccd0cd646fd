/*
 * Reads the interrupted code's registers from a signal's context.
 */
#include "platform/linux/processor.h"

#include <ucontext.h>

namespace platform {

uintptr_t Stack_Pointer(const void* context) {
  // The cast is unchecked: context must point to a ucontext_t.
  return static_cast<const ucontext_t*>(context)->uc_mcontext.sp;
}

uintptr_t Instruction_Pointer(const void* context) {
  return static_cast<const ucontext_t*>(context)->uc_mcontext.pc;
}

} // namespace platform
