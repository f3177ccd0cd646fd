// A C++ exception thrown and caught within called code, which the run-time
// must leave to that code.
#pragma once

namespace programs {

// Throws value from a call further down and returns what the catch received.
int Thrown_And_Caught(int value);

} // namespace programs
