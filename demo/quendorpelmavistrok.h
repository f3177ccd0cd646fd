// The demonstration: one heap record reached through two nullable references.
#pragma once

#include <stdint.h>

namespace demo {

struct cell;
// A nullable reference. Unlike the references it stands for, a pointer declared
// without a value is not null: each link is given null where it is declared.
using link = cell*;

struct cell {
  int32_t value; // no default: a new cell leaves it unset
  link next = nullptr;
};

} // namespace demo

// Called once by the program frame after start-up.
void quendorpelmavistrok();
