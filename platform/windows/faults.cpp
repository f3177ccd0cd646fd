// Processor faults reach the handler through a vectored exception handler: it
// is asked before any frame's own handler, the same way on 32- and 64-bit, and
// the handler leaves it by a jump that unwinds nothing (platform.h).
#include "platform/platform.h"

#include <malloc.h>
#include <windows.h>

namespace platform {

namespace {

Fault_Handler fault_handler;

// Set while a fault is being classified and handed on. A fault inside (the
// memory probe below raises one under a handler of its own) is not ours.
bool handling;

// A stack overflow used up the stack's guard page; the next one would go
// unnoticed until it is restored.
bool guard_page_used;

// The part of the thread's stack that the system keeps back for handlers when
// the stack overflows. Taking a fault and raising its error needs little.
constexpr ULONG handler_stack = 64 * 1024;

#if defined(__i386__)
// On 32-bit Windows the frames' own handlers form a chain from the thread's
// information block. The jump leaves without unwinding it, so the chain is
// put back as it was when the handler was installed: nothing between that
// point and any landing links a record of its own.
void* outer_frame_handlers;

void* Frame_Handler_Chain() {
  void* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void Set_Frame_Handler_Chain(void* head) {
  asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}
#endif

// An access violation at an aligned address whose page-above neighbour can be
// read is taken for a stack that ran into its end.
Fault Access_Fault(const EXCEPTION_RECORD& record) {
  if (record.NumberParameters < 2) return Fault::Access_Violation;
  ULONG_PTR address = record.ExceptionInformation[1];
  if (address % 4 == 0 && !IsBadCodePtr(reinterpret_cast<FARPROC>(address + 4096)))
    return Fault::Stack_Access_Violation;
  return Fault::Access_Violation;
}

Fault Classify(const EXCEPTION_RECORD& record) {
  switch (record.ExceptionCode) {
  case EXCEPTION_ACCESS_VIOLATION:
    return Access_Fault(record);
  case EXCEPTION_STACK_OVERFLOW:
    return Fault::Stack_Overflow;
  case EXCEPTION_INT_DIVIDE_BY_ZERO:
    return Fault::Integer_Divide_By_Zero;
  case EXCEPTION_INT_OVERFLOW:
    return Fault::Integer_Overflow;
  case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    return Fault::Array_Bounds_Exceeded;
  case EXCEPTION_DATATYPE_MISALIGNMENT:
    return Fault::Datatype_Misalignment;
  case EXCEPTION_PRIV_INSTRUCTION:
    return Fault::Privileged_Instruction;
  case EXCEPTION_SINGLE_STEP:
    return Fault::Single_Step;
  case EXCEPTION_NONCONTINUABLE_EXCEPTION:
    return Fault::Noncontinuable_Exception;
  case EXCEPTION_INVALID_DISPOSITION:
    return Fault::Invalid_Disposition;
  default:
    return Fault::Other;
  }
}

// Returning passes the fault on to the frames' handlers and, when none takes
// it, to the runtime library's last-resort filter, which ends the process
// with the fault's code.
LONG CALLBACK On_Exception(EXCEPTION_POINTERS* exception) {
  if (fault_handler == nullptr || handling) return EXCEPTION_CONTINUE_SEARCH;
  handling = true;
  Fault fault = Classify(*exception->ExceptionRecord);
  guard_page_used = fault == Fault::Stack_Overflow;
  fault_handler(fault);
  guard_page_used = false;
  handling = false;
  return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void Install_Fault_Handler(Fault_Handler handler) {
  bool first = fault_handler == nullptr;
  fault_handler = handler;
  if (!first) return;
#if defined(__i386__)
  outer_frame_handlers = Frame_Handler_Chain();
#endif
  ULONG reserve = handler_stack;
  SetThreadStackGuarantee(&reserve);
  AddVectoredExceptionHandler(1, On_Exception);
}

// The landing's frames are live again: the guard page goes back below them,
// where the stack is free.
void Landed() {
  if (!handling) return;
  handling = false;
#if defined(__i386__)
  Set_Frame_Handler_Chain(outer_frame_handlers);
#endif
  if (guard_page_used) {
    guard_page_used = false;
    _resetstkoflw();
  }
}

} // namespace platform
