#include "demo/quendorpelmavistrok.h"
#include "frame/frame.h"

int32_t quil_argc;
char** quil_argv;
char** quil_envp;
int32_t quil_exit_status;

void __quil_break_start() {} // a place for a debugger's breakpoint

void __quil_finalize() {}

namespace {

void Run_Program(void*) {
  kebinit();
  __quil_break_start();
  quendorpelmavistrok();
  kebfinal();
  __quil_finalize();
}

} // namespace

namespace frame {

int main(int argc, char** argv, char** envp) {
  quil_argc = argc;
  quil_argv = argv;
  quil_envp = envp;
  Fault_Handler_Record seh;
  __quil_initialize(&seh);
  // The outermost level: an error that gets here has met no handler.
  if (!errors::Run_Protected(Run_Program, nullptr)) {
    errors::Trace_Leave(frame::What_Was_Running(), nullptr);
    errors::Report_Unhandled_Error(errors::current_error, kebfinal);
  }
  Unlink_Fault_Handler(&seh);
  return quil_exit_status;
}

} // namespace frame
