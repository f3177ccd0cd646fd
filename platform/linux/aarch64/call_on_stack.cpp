/*
 * Runs body on another stack, for good.
 */
#include "platform/linux/processor.h"

namespace platform {

void Call_On_Stack(uintptr_t top, void (*body)()) {
  // The old sp is not kept, so udf traps if body returns.
  asm volatile("mov sp, %0\n\t"
               "blr %1\n\t"
               "udf #0"
               :
               : "r"(top), "r"(body)
               : "memory");
  __builtin_unreachable();
}

} // namespace platform
