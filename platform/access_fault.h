// How an access fault is told apart, the same on every system: at an address
// that is a multiple of 4, with the page above it readable, it is taken for a
// stack that ran into its end.
#pragma once

#include "platform/fault_table.h"

#include <cstdint>

namespace platform {

constexpr std::uintptr_t Page_Above = 4096;

template <class Readable> const Fault& Access_Fault(std::uintptr_t address, Readable readable) {
  if (address % 4 == 0 && readable(address + Page_Above)) return Stack_Access_Violation;
  return Access_Violation;
}

} // namespace platform
