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

} // namespace platform
