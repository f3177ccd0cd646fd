// What each processor gives the Windows layer: the frame in which main runs
// (Run_Main, fault_frame.h), made as the processor's exception handling finds
// a frame's handler, and the registers of an exception's context. A port
// provides Run_Main and every function here but On_Exception in
// platform/windows/<processor>/, and names its files in that folder's
// processor.cmake; the build takes the folder of the processor it compiles
// for, and stops where there is none.
#pragma once

#include "platform/windows/fault_frame.h"

#include <stdint.h>
#include <windows.h>

namespace platform {

// Where the interrupted code was, from an exception's context.
uintptr_t Stack_Pointer(const CONTEXT& context);
uintptr_t Instruction_Pointer(const CONTEXT& context);

// Calls body with its argument on the stack that ends (from above) at top,
// 16-byte aligned, and returns there once body returns. No exception may pass
// through body's frames: the system would not find them on the thread's
// stack.
void Call_On_Stack(uintptr_t top, void (*body)(void*), void* argument);

// Called after a fault's error has jumped to its landing, which leaves frames
// behind without unwinding them (platform.h): the system must ask none of
// their handlers again, and main's frame's handler stays in force.
void Forget_Frames_Left();

// The handler of main's frame, which Run_Main puts in force (faults.cpp).
EXCEPTION_DISPOSITION NTAPI On_Exception(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                         void* dispatch);

} // namespace platform
