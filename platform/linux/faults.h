// What the Linux fault handling shares between its files.
#pragma once

#include "platform/platform.h"

#include <stddef.h>

namespace platform {

// Stack space apart from the thread's own (spare_stack.cpp).
constexpr size_t Spare_Stack_Size = 64 * 1024;
extern char spare_stack[Spare_Stack_Size];

// True when the byte at address can be read. A fault on the way is caught by
// the fault handler, which calls Resume_Probe first.
bool Readable(const void* address);
// Goes back into Readable when it is the one that faulted; otherwise returns.
void Resume_Probe();

} // namespace platform
