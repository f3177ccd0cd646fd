// The frame in which main runs, whose handler turns the exceptions that no
// frame called later takes into faults for the fault handler (faults.cpp).
#pragma once

namespace platform {

int Run_Main(int (*main)(int, char**, char**), int argc, char** argv, char** envp);

} // namespace platform
