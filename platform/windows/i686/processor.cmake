# i386: the system finds a frame's handler in a chain of records on the stack.
set(QUIL_PROCESSOR_SOURCES platform/windows/i686/fault_frame.cpp)
