// Faults that only a processor's own instructions cause; each processor's are
// in a folder of its own.
#pragma once

namespace programs {

// Does what the fault name says with this processor's instructions, and
// returns where the processor lets the run go on; false when it has no
// instruction for such a fault.
bool Processor_Fault(const char* name);

} // namespace programs
