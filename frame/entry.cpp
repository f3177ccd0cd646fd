// The process entry. The C library's start calls this main, as it calls any
// program's, and the platform is handed the frame's own to run, as that start
// is handed this one.
#include "frame/frame.h"

int main(int argc, char** argv, char** envp) {
  return platform::Start(frame::main, argc, argv, envp);
}
