# x86-64: the fault entry clears the alignment-check flag, and a privileged
# instruction, which the kernel reports as a general protection fault, is told
# apart by its opcode.
set(QUIL_PROCESSOR_SOURCES platform/linux/x86_64/processor.cpp)
# Large variables (the spare stack for faults, the heap's large store), which a
# run does not touch, go after all others, so that the small ones it does touch
# share as few pages as they can. Only the musl build places its data so.
set(QUIL_PROCESSOR_MUSL_COMPILE_OPTIONS -mcmodel=medium -mlarge-data-threshold=1024)
set(QUIL_PROCESSOR_MUSL_LINK_OPTIONS)
