// What each processor fault becomes: one row per fault that the system tells
// apart. The platforms name a fault by its kind, the frame raises the error of
// its row.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace platform {

// The error a fault becomes, by the identity's name.
enum class Fault_Error { CONSTRAINT_ERROR, PROGRAM_ERROR, STORAGE_ERROR };

// A fault is named by its kind, never by its place in the table: the table's
// rows are checked below to stand in the order of the kinds.
enum class Fault_Kind {
  Access_Violation,
  Stack_Access_Violation,
  Stack_Overflow,
  Integer_Divide_By_Zero,
  Integer_Overflow,
  Array_Bounds_Exceeded,
  Datatype_Misalignment,
  Privileged_Instruction,
  Single_Step,
  Noncontinuable_Exception,
  Invalid_Disposition,
  Other,
};

struct Fault {
  Fault_Kind kind;
  uint32_t code; // the system's exception code, where it has one of its own
  Fault_Error error;
  const char* message;
};

// Where a processor has no such fault, the row says so. Linux raises each row
// from the signal its fault gives; Windows from the exception code.
inline constexpr Fault fault_table[] = {
    {Fault_Kind::Access_Violation, 0xC0000005, Fault_Error::PROGRAM_ERROR,
     "EXCEPTION_ACCESS_VIOLATION"},
    // An access fault that looks like a stack that ran into its end
    // (Access_Fault, below).
    {Fault_Kind::Stack_Access_Violation, 0, Fault_Error::STORAGE_ERROR,
     "stack overflow (or erroneous memory access)"},
    // Windows' own; Linux tells a stack overflow by the row above.
    {Fault_Kind::Stack_Overflow, 0xC00000FD, Fault_Error::STORAGE_ERROR,
     "EXCEPTION_STACK_OVERFLOW"},
    // arm64 does not trap a division by zero: the quotient is 0. 32-bit Arm
    // divides by a helper, which finds the divisor of 0 and raises this row
    // itself (platform/linux/arm).
    {Fault_Kind::Integer_Divide_By_Zero, 0xC0000094, Fault_Error::CONSTRAINT_ERROR,
     "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    // x86 raises the one overflowing division, the most negative number by
    // -1, as a divide error, which Linux tells apart by the divisor where the
    // handler can read it (a division by zero where not); neither Arm traps
    // it.
    {Fault_Kind::Integer_Overflow, 0xC0000095, Fault_Error::CONSTRAINT_ERROR,
     "EXCEPTION_INT_OVERFLOW"},
    // Windows' own.
    {Fault_Kind::Array_Bounds_Exceeded, 0xC000008C, Fault_Error::CONSTRAINT_ERROR,
     "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    // x86 with the alignment-check flag set; arm64 for an exclusive or atomic
    // access, 32-bit Arm for an exclusive one.
    {Fault_Kind::Datatype_Misalignment, 0x80000002, Fault_Error::CONSTRAINT_ERROR,
     "EXCEPTION_DATATYPE_MISALIGNMENT"},
    // Both Arms raise an instruction that only the system may execute as an
    // undefined one, which is the last row.
    {Fault_Kind::Privileged_Instruction, 0xC0000096, Fault_Error::PROGRAM_ERROR,
     "EXCEPTION_PRIV_INSTRUCTION"},
    // Neither Arm has a single step that a program can switch on for itself.
    {Fault_Kind::Single_Step, 0x80000004, Fault_Error::PROGRAM_ERROR, "EXCEPTION_SINGLE_STEP"},
    // Windows' own.
    {Fault_Kind::Noncontinuable_Exception, 0xC0000025, Fault_Error::PROGRAM_ERROR,
     "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {Fault_Kind::Invalid_Disposition, 0xC0000026, Fault_Error::PROGRAM_ERROR,
     "EXCEPTION_INVALID_DISPOSITION"},
    // Any other: an undefined instruction, a breakpoint.
    {Fault_Kind::Other, 0, Fault_Error::PROGRAM_ERROR, "unhandled signal"},
};

constexpr bool Rows_In_Order_Of_Kinds() {
  size_t row = 0;
  for (const Fault& fault : fault_table)
    if (static_cast<size_t>(fault.kind) != row++) return false;
  return row == static_cast<size_t>(Fault_Kind::Other) + 1;
}
static_assert(Rows_In_Order_Of_Kinds(), "one row per kind, in the order of Fault_Kind");

constexpr const Fault& Row(Fault_Kind kind) {
  return fault_table[static_cast<size_t>(kind)];
}

// How an access fault is told apart by its address: at an address that is a
// multiple of 4, with the page above it readable, it is taken for a stack that
// ran into its end. Windows applies this alone; Linux first asks whether the
// stack pointer shows the stack running out, at any alignment
// (platform/linux/faults.cpp). rule says which way the address went, for the
// error trace.
constexpr uintptr_t Page_Above = 4096;

template <class Readable>
Fault_Kind Access_Fault(uintptr_t address, Readable readable, const char*& rule) {
  if (address % 4 != 0) {
    rule = "unaligned";
    return Fault_Kind::Access_Violation;
  }
  if (readable(address + Page_Above)) {
    rule = "aligned, page above readable";
    return Fault_Kind::Stack_Access_Violation;
  }
  rule = "aligned, page above not readable";
  return Fault_Kind::Access_Violation;
}

// The kind of a system's exception code; Other for a code of none.
constexpr Fault_Kind Kind_For_Code(uint32_t code) {
  for (const Fault& fault : fault_table)
    if (fault.code != 0 && fault.code == code) return fault.kind;
  return Fault_Kind::Other;
}

} // namespace platform
