// Processor faults reach the handler through a handler of the frame that runs
// main, which each processor makes its own way (processor.h). The system asks
// the frames' handlers newest first, so code called later that handles its own
// exceptions (a C++ try, OutputDebugStringA, IsBadReadPtr) keeps them, and only
// an exception that none of them takes reaches this one; a stack overflow alone
// is taken first (On_Stack_Overflow). The handler leaves by a jump that unwinds
// nothing (platform.h).
#include "platform/fault_table.h"
#include "platform/platform.h"
#include "platform/windows/processor.h"

#include <malloc.h>
#include <windows.h>

namespace platform {

namespace {

Fault_Handler fault_handler;

// Set while a fault is being classified and handed on. A fault inside is not
// ours: it keeps its usual effect.
bool handling;

// A stack overflow used up the stack's guard page; the next one would go
// unnoticed until it is restored.
bool guard_page_used;

// The part of the thread's stack that the system keeps back when the stack
// overflows, for its own dispatch of the overflow (Wine raises the overflow at
// the last page, whatever is kept back).
constexpr ULONG handler_stack = 64 * 1024;

// The handler's own stack. A fault met with little of the thread's stack left
// leaves too little for the handler to raise its error on it: the system's
// dispatch has used most of the rest, and an overflow within the raise would
// find no room to be dispatched in, so that the thread would end without a
// report. Nothing on it ever faults, and the error's jump leaves it.
alignas(16) char handler_room[64 * 1024];

// Whether the process may read at address, asked of the system rather than
// tried: a read that faults, within the dispatch of a fault on a stack that may
// be nearly used up, raises a fault of its own that the stack has no room left
// to dispatch. A guard page cannot be read without raising its own exception.
bool Readable(uintptr_t address) {
  constexpr DWORD reading = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  MEMORY_BASIC_INFORMATION region;
  return VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) != 0 &&
         region.State == MEM_COMMIT && (region.Protect & reading) != 0 &&
         (region.Protect & PAGE_GUARD) == 0;
}

// Where a rule other than the exception code names the fault, rule says which.
Fault_Kind Classify(const EXCEPTION_RECORD& record, const char*& rule) {
  if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
    return Kind_For_Code(record.ExceptionCode);
  if (record.NumberParameters < 2) {
    rule = "no address given";
    return Fault_Kind::Access_Violation;
  }
  return Access_Fault(record.ExceptionInformation[1], Readable, rule);
}

// An access fault, and a stack overflow where the system says where, names
// the address it could not reach; any other exception names the instruction
// that raised it.
Fault_Details Describe(const EXCEPTION_RECORD& record, const CONTEXT& context) {
  bool names_data = (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
                     record.ExceptionCode == EXCEPTION_STACK_OVERFLOW) &&
                    record.NumberParameters >= 2;
  return {
      .signal = nullptr,
      .code = record.ExceptionCode,
      .address = names_data ? record.ExceptionInformation[1]
                            : reinterpret_cast<uintptr_t>(record.ExceptionAddress),
      .instruction_pointer = Instruction_Pointer(context),
      .stack_pointer = Stack_Pointer(context),
      .rule = "the exception code",
  };
}

// Kept here, not on the stack, which may have overflowed.
Fault_Details details;

struct Exception {
  const EXCEPTION_RECORD* record;
  const CONTEXT* context;
};

void Classify_And_Hand_On(void* argument) {
  const Exception& exception = *static_cast<const Exception*>(argument);
  details = Describe(*exception.record, *exception.context);
  Fault_Kind kind = Classify(*exception.record, details.rule);
  guard_page_used = kind == Fault_Kind::Stack_Overflow;
  fault_handler(Row(kind), details);
}

// Classifies the exception and hands it to the fault handler, on the
// handler's own stack. The handler either takes it and never returns or
// passes it on. Passing on an exception leaves it to the frames older than
// main's and, when none takes it, to the runtime library's last-resort filter,
// which ends the process with its code.
void Hand_To_Handler(const EXCEPTION_RECORD& record, const CONTEXT& context) {
  if (fault_handler == nullptr || handling) return;
  handling = true;
  Exception exception = {&record, &context};
  Call_On_Stack(reinterpret_cast<uintptr_t>(handler_room + sizeof handler_room),
                Classify_And_Hand_On, &exception);
  guard_page_used = false;
  handling = false;
}

// A stack overflow is taken before the frames are asked. Searching them needs
// more stack than Wine leaves once the stack has overflowed (it raises the
// overflow at the last page, whatever the thread's guarantee), and nothing
// that the program calls handles an overflow of its own.
LONG CALLBACK On_Stack_Overflow(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW)
    Hand_To_Handler(*exception->ExceptionRecord, *exception->ContextRecord);
  return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

// Asked while the system searches for a frame that takes an exception, after
// every frame called later has declined it; asked again, and passing, while
// frames are unwound.
EXCEPTION_DISPOSITION NTAPI On_Exception(EXCEPTION_RECORD* record, void*, CONTEXT* context, void*) {
  if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) == 0)
    Hand_To_Handler(*record, *context);
  return ExceptionContinueSearch;
}

void Install_Fault_Handler(Fault_Handler handler) {
  bool first = fault_handler == nullptr;
  fault_handler = handler;
  if (!first) return;
  ULONG reserve = handler_stack;
  SetThreadStackGuarantee(&reserve);
  AddVectoredExceptionHandler(1, On_Stack_Overflow);
}

// The landing's frames are live again: those that the jump left behind are
// forgotten, and the guard page goes back below the landing's, where the stack
// is free.
void Restore_After_Fault() {
  if (!handling) return;
  handling = false;
  Forget_Frames_Left();
  if (guard_page_used) {
    guard_page_used = false;
    _resetstkoflw();
  }
}

} // namespace platform
