# arm64: nothing a program can set makes compiled code fault, so the fault
# entry goes straight on; an instruction of a higher exception level faults as
# an undefined one.
set(QUIL_PROCESSOR_SOURCES
  platform/linux/aarch64/call_on_stack.cpp
  platform/linux/aarch64/context.cpp
  platform/linux/aarch64/fault_entry.cpp
  platform/linux/aarch64/privileged_instruction.cpp
)
set(QUIL_PROCESSOR_MUSL_OPTIONS)
