// How an access fault is told apart, the same on every system: at an address
// that is a multiple of 4, with the page above it readable, it is taken for a
// stack that ran into its end.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace platform {

constexpr std::uintptr_t Page_Above = 4096;

template <class Readable> Fault Access_Fault(std::uintptr_t address, Readable readable) {
  if (address % 4 == 0 && readable(address + Page_Above)) return Fault::Stack_Access_Violation;
  return Fault::Access_Violation;
}

} // namespace platform
