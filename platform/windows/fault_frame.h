// The frame in which main runs, whose handler (faults.cpp) turns the exceptions
// that no frame called later takes into faults for the fault handler. Each
// processor makes it in its own folder (processor.h).
#pragma once

namespace platform {

// The frame's handler is in force from the start; it takes nothing until the
// fault handler is installed.
int Run_Main(int (*main)(int, char**, char**), int argc, char** argv, char** envp);

} // namespace platform
