// x64: the system finds the handler of a frame in the code's unwind tables, by
// the address that the frame's function is executing. Nothing on the stack
// names a handler, so frames that a jump leaves behind leave nothing to undo.
#include "platform/windows/processor.h"

namespace platform {

uintptr_t Stack_Pointer(const CONTEXT& context) {
  return context.Rsp;
}

uintptr_t Instruction_Pointer(const CONTEXT& context) {
  return context.Rip;
}

int Run_Main(int (*main)(int, char**, char**), int argc, char** argv, char** envp) {
  // The code's tables name the handler of this function's frame.
  asm volatile(".seh_handler %c0, @except" : : "i"(On_Exception));
  int status = main(argc, argv, envp);
  // An instruction between the call and the epilogue: the call stays a call,
  // and the system, which takes a return address at the epilogue for a frame
  // already leaving, does not pass over this frame's handler.
  asm volatile("nop");
  return status;
}

void Forget_Frames_Left() {}

// The caller's stack pointer waits in a register that the call keeps (rbx);
// body gets the 32 bytes of room for its arguments that every call leaves.
void Call_On_Stack(uintptr_t top, void (*body)(void*), void* argument) {
  asm volatile("movq %%rsp, %%rbx\n\t"
               "movq %0, %%rsp\n\t"
               "subq $32, %%rsp\n\t"
               "callq *%1\n\t"
               "movq %%rbx, %%rsp"
               : "+a"(top), "+d"(body), "+c"(argument)
               :
               : "rbx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
                 "memory", "cc");
}

} // namespace platform
