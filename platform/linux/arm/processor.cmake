# 32-bit Arm (armv7-a and later, as Debian's armhf builds for it): the fault
# entry goes straight on, an instruction that only the system may execute
# faults as an undefined one, and a division by zero is found by the helper
# that divides, which the folder supplies. Its compiler has no option that
# places large variables after the others.
set(QUIL_PROCESSOR_SOURCES platform/linux/arm/processor.cpp)
set(QUIL_PROCESSOR_MUSL_COMPILE_OPTIONS)
set(QUIL_PROCESSOR_MUSL_LINK_OPTIONS)
