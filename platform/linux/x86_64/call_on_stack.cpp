/*
 * Runs body on another stack for good.
 */
#include "platform/linux/processor.h"

namespace platform {

void Call_On_Stack(uintptr_t top, void (*body)()) {
  // The old rsp is not kept, so ud2 traps if body returns.
  asm volatile("movq %0, %%rsp\n\t"
               "callq *%1\n\t"
               "ud2"
               :
               : "r"(top), "r"(body)
               : "memory");
  __builtin_unreachable();
}

} // namespace platform
