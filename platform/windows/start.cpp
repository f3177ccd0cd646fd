// The runtime library's start-up marks the process as a console one, splits
// the command line and calls the program's main, which comes here; the
// library's exit work runs when it returns. The program's own main runs in a
// frame whose handler takes the faults that nothing called later takes. The
// main thread's 32 MiB stack is reserved by the linker.
#include "platform/platform.h"
#include "platform/windows/fault_frame.h"

#include <fcntl.h>
#include <stdlib.h>

// Arguments reach main as typed, wildcard characters and all: nothing reads
// them, and expanding them would search a folder for each one, at a cost
// without bound.
extern "C" int _CRT_glob = 0;

int platform::Start(Main main, int argc, char** argv, char** envp) {
  // Files opened from now on default to text mode. The standard streams
  // already have it and keep it.
  _fmode = _O_TEXT;
  Reset_Floating_Point();
  return Run_Main(main, argc, argv, envp);
}
