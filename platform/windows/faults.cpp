// Processor faults reach the handler through a vectored exception handler: it
// is asked before any frame's own handler, the same way on 32- and 64-bit, and
// the handler leaves it by a jump that unwinds nothing (platform.h).
#include "platform/access_fault.h"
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

const Fault& Classify(const EXCEPTION_RECORD& record) {
  if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
    return Fault_For_Code(record.ExceptionCode);
  if (record.NumberParameters < 2) return Access_Violation;
  return Access_Fault(record.ExceptionInformation[1], [](ULONG_PTR address) {
    return !IsBadCodePtr(reinterpret_cast<FARPROC>(address));
  });
}

// Returning passes the fault on to the frames' handlers and, when none takes
// it, to the runtime library's last-resort filter, which ends the process
// with the fault's code.
LONG CALLBACK On_Exception(EXCEPTION_POINTERS* exception) {
  if (fault_handler == nullptr || handling) return EXCEPTION_CONTINUE_SEARCH;
  handling = true;
  const Fault& fault = Classify(*exception->ExceptionRecord);
  guard_page_used = &fault == &Stack_Overflow;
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
void Restore_After_Fault() {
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
