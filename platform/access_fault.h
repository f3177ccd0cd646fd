// How an access fault is told apart by its address: at an address that is a
// multiple of 4, with the page above it readable, it is taken for a stack that
// ran into its end. Windows applies this alone; Linux first asks whether the
// stack pointer shows the stack running out, at any alignment
// (platform/linux/classify.cpp).
#pragma once

#include "platform/fault_table.h"

#include <stdint.h>

namespace platform {

constexpr uintptr_t Page_Above = 4096;

// rule says which way the address went, for the error trace.
template <class Readable>
Fault_Kind Access_Fault(uintptr_t address, Readable readable, const char*& rule) {
  if (address % 4 != 0) {
    rule = "unaligned";
    return Fault_Kind::Access_Violation;
  }
  if (readable(address + Page_Above)) {
    rule = "aligned, page above readable";
    return Fault_Kind::Stack_Access_Violation;
  }
  rule = "aligned, page above not readable";
  return Fault_Kind::Access_Violation;
}

} // namespace platform
