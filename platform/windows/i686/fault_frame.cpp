// i386: the system finds the handlers of the frames in a chain of records on
// the stack, which the thread's information block starts. Main's frame puts
// its record at the head; a jump to a landing leaves the records of the frames
// it leaves behind, so main's record is put back at the head after it.
#include "platform/windows/processor.h"

namespace platform {

namespace {

EXCEPTION_REGISTRATION_RECORD* main_record;

EXCEPTION_REGISTRATION_RECORD* Chain_Head() {
  EXCEPTION_REGISTRATION_RECORD* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

void Set_Chain_Head(EXCEPTION_REGISTRATION_RECORD* head) {
  asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

} // namespace

uintptr_t Stack_Pointer(const CONTEXT& context) {
  return context.Esp;
}

uintptr_t Instruction_Pointer(const CONTEXT& context) {
  return context.Eip;
}

int Run_Main(int (*main)(int, char**, char**), int argc, char** argv, char** envp) {
  // The record lives in this frame, at the head of the chain.
  EXCEPTION_REGISTRATION_RECORD record;
  record.Next = Chain_Head();
  record.Handler = On_Exception;
  main_record = &record;
  Set_Chain_Head(&record);
  int status = main(argc, argv, envp);
  Set_Chain_Head(record.Next);
  main_record = nullptr;
  return status;
}

void Forget_Frames_Left() {
  Set_Chain_Head(main_record);
}

// The caller's stack pointer waits in a register that the call keeps (esi);
// the argument goes on the new stack, which stays 16-byte aligned at the call.
void Call_On_Stack(uintptr_t top, void (*body)(void*), void* argument) {
  asm volatile("movl %%esp, %%esi\n\t"
               "movl %0, %%esp\n\t"
               "subl $12, %%esp\n\t"
               "pushl %2\n\t"
               "calll *%1\n\t"
               "movl %%esi, %%esp"
               : "+a"(top), "+c"(body), "+d"(argument)
               :
               : "esi", "memory", "cc");
}

} // namespace platform
