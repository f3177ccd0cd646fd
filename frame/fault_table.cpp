/*
 * Pairs each processor fault with the identity of the error it becomes and the message that goes
 * with it, by one switch that keeps no state.
 */
#include "frame/frame.h"

namespace frame {

Fault_Error Error_For(platform::Fault fault) {
  using platform::Fault;
  switch (fault) {
  // Gives the same error as Stack_Overflow, but the message leaves open that it may have been a
  // stray access.
  case Fault::Stack_Access_Violation:
    return {&errors::STORAGE_ERROR, "stack overflow (or erroneous memory access)"};
  case Fault::Access_Violation:
    return {&errors::PROGRAM_ERROR, "EXCEPTION_ACCESS_VIOLATION"};
  case Fault::Stack_Overflow:
    return {&errors::STORAGE_ERROR, "EXCEPTION_STACK_OVERFLOW"};
  case Fault::Integer_Divide_By_Zero:
    return {&errors::CONSTRAINT_ERROR, "EXCEPTION_INT_DIVIDE_BY_ZERO"};
  case Fault::Integer_Overflow:
    return {&errors::CONSTRAINT_ERROR, "EXCEPTION_INT_OVERFLOW"};
  case Fault::Array_Bounds_Exceeded:
    return {&errors::CONSTRAINT_ERROR, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"};
  // A misaligned access counts as a constraint error, while Access_Violation gives PROGRAM_ERROR.
  case Fault::Datatype_Misalignment:
    return {&errors::CONSTRAINT_ERROR, "EXCEPTION_DATATYPE_MISALIGNMENT"};
  case Fault::Privileged_Instruction:
    return {&errors::PROGRAM_ERROR, "EXCEPTION_PRIV_INSTRUCTION"};
  case Fault::Single_Step:
    return {&errors::PROGRAM_ERROR, "EXCEPTION_SINGLE_STEP"};
  case Fault::Noncontinuable_Exception:
    return {&errors::PROGRAM_ERROR, "EXCEPTION_NONCONTINUABLE_EXCEPTION"};
  case Fault::Invalid_Disposition:
    return {&errors::PROGRAM_ERROR, "EXCEPTION_INVALID_DISPOSITION"};
  // Without a default label, a compiler's switch warning can point out a new fault that has no
  // case.
  case Fault::Other:
    break;
  }
  return {&errors::PROGRAM_ERROR, "unhandled signal"};
}

} // namespace frame
