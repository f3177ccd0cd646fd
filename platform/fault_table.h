// What each processor fault becomes: one row per fault that the system tells
// apart. The platforms read it to name a fault, the frame to raise its error.
#pragma once

#include <cstdint>

namespace platform {

// The error a fault becomes, by the identity's name.
enum class Fault_Error { CONSTRAINT_ERROR, PROGRAM_ERROR, STORAGE_ERROR };

struct Fault {
  std::uint32_t code; // the system's exception code, where it has one of its own
  Fault_Error error;
  const char* message;
};

inline constexpr Fault fault_table[] = {
    {0xC0000005, Fault_Error::PROGRAM_ERROR, "EXCEPTION_ACCESS_VIOLATION"},
    // An access fault that looks like a stack that ran into its end
    // (access_fault.h).
    {0, Fault_Error::STORAGE_ERROR, "stack overflow (or erroneous memory access)"},
    {0xC00000FD, Fault_Error::STORAGE_ERROR, "EXCEPTION_STACK_OVERFLOW"},
    {0xC0000094, Fault_Error::CONSTRAINT_ERROR, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, Fault_Error::CONSTRAINT_ERROR, "EXCEPTION_INT_OVERFLOW"},
    {0xC000008C, Fault_Error::CONSTRAINT_ERROR, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0x80000002, Fault_Error::CONSTRAINT_ERROR, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0xC0000096, Fault_Error::PROGRAM_ERROR, "EXCEPTION_PRIV_INSTRUCTION"},
    {0x80000004, Fault_Error::PROGRAM_ERROR, "EXCEPTION_SINGLE_STEP"},
    {0xC0000025, Fault_Error::PROGRAM_ERROR, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, Fault_Error::PROGRAM_ERROR, "EXCEPTION_INVALID_DISPOSITION"},
    // Any other.
    {0, Fault_Error::PROGRAM_ERROR, "unhandled signal"},
};

// The rows a platform names when it tells a fault apart by other means than
// its code.
inline constexpr const Fault& Access_Violation = fault_table[0];
inline constexpr const Fault& Stack_Access_Violation = fault_table[1];
inline constexpr const Fault& Stack_Overflow = fault_table[2];
inline constexpr const Fault& Integer_Divide_By_Zero = fault_table[3];
inline constexpr const Fault& Integer_Overflow = fault_table[4];
inline constexpr const Fault& Datatype_Misalignment = fault_table[6];
inline constexpr const Fault& Privileged_Instruction = fault_table[7];
inline constexpr const Fault& Single_Step = fault_table[8];
inline constexpr const Fault& Other_Fault = fault_table[11];

// The row of a system's exception code; Other_Fault for a code of none.
constexpr const Fault& Fault_For_Code(std::uint32_t code) {
  for (const Fault& fault : fault_table)
    if (fault.code != 0 && fault.code == code) return fault;
  return Other_Fault;
}

} // namespace platform
