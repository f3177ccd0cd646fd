/*
 * Reads the interrupted code's rsp and rip from context, which must point to the ucontext_t that a
 * signal handler receives.
 */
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

} // namespace platform
