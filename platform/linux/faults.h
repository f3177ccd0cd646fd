// What the Linux fault handling shares between its files.
#pragma once

#include "platform/fault_table.h"
#include "platform/platform.h"

#include <signal.h>
#include <stddef.h>

namespace platform {

// Stack space apart from the thread's own (spare_stack.cpp).
constexpr size_t Spare_Stack_Size = 64 * 1024;
extern char spare_stack[Spare_Stack_Size];

// Which fault of the table a signal is. Where a rule other than the signal's
// code names it, rule says which.
Fault_Kind Classify(int signal, const siginfo_t* info, const void* context, const char*& rule);

// What the system told of the fault, in static storage, with the signal's code
// as the rule until Classify names another.
Fault_Details& Describe_Fault(int signal, const siginfo_t* info, const void* context);

// True when the byte at address can be read. A fault on the way is caught by
// the fault handler, which calls Resume_Probe first.
bool Readable(const void* address);
// Goes back into Readable when it is the one that faulted; otherwise returns.
void Resume_Probe();

} // namespace platform
