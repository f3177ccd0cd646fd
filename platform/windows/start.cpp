// The process entry: the runtime library's start-up marks the process as a
// console one, splits the command line and calls this main; its exit work runs
// when main returns. The frame's main runs in a frame whose handler takes the
// faults that nothing called later takes. The main thread's 32 MiB stack is reserved by the linker.
#include "frame/frame.h"
#include "platform/platform.h"
#include "platform/windows/fault_frame.h"

#include <fcntl.h>
#include <stdlib.h>

// Arguments reach main as typed, wildcard characters and all: nothing reads
// them, and expanding them would search a folder for each one, at a cost
// without bound.
extern "C" int _CRT_glob = 0;

int main(int argc, char** argv, char** envp) {
  // Files opened from now on default to text mode. The standard streams
  // already have it and keep it.
  _fmode = _O_TEXT;
  platform::Reset_Floating_Point();
  return platform::Run_Main(frame::main, argc, argv, envp);
}
