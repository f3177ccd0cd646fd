# x64: the system finds a frame's handler in the code's unwind tables.
set(QUIL_PROCESSOR_SOURCES platform/windows/x86_64/fault_frame.cpp)
