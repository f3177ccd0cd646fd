# arm64: nothing a program can set makes compiled code fault, so the fault
# entry goes straight on; an instruction of a higher exception level faults as
# an undefined one. Its compiler has no option that places large variables
# after the others.
set(QUIL_PROCESSOR_SOURCES platform/linux/aarch64/processor.cpp)
set(QUIL_PROCESSOR_MUSL_COMPILE_OPTIONS)
set(QUIL_PROCESSOR_MUSL_LINK_OPTIONS)
