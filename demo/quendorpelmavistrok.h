// The demonstration: one heap record reached through two nullable references.
#pragma once

#include <stdint.h>

namespace demo {

struct cell;
using link = cell*; // null when declared without a value

struct cell {
  int32_t value; // no default: a new cell leaves it unset
  link next = nullptr;
};

} // namespace demo

// Called once by the program frame after start-up.
void quendorpelmavistrok();
