// What a hostile parent leaves a program it starts that a fork does not pass
// on: set up in the process that is about to execute the program.
#pragma once

namespace e2e {

// Blocks the signal and queues it to this process with the code, as a fault
// of its own would have it; it stays pending across exec. False on failure.
bool Leave_Pending(int signal, int code);

// From here on, and across exec, every rt_sigaction fails with EPERM. False
// when the filter cannot be set up.
bool Refuse_Signal_Actions();

} // namespace e2e
