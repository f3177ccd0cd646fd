#include "errors/errors.h"
#include "platform/platform.h"

namespace errors {

namespace {

// Static, so that reporting asks for no storage when the heap has none left.
Occurrence reported;

void Run_Shutdown(void* shutdown) {
  (*static_cast<void (**)()>(shutdown))();
}

} // namespace

void Report_Unhandled_Error(const Occurrence& error, void (*shutdown)()) {
  reported = error;
  // The shutdown ends the standard output's line before the report begins; an
  // error of its own replaces the one that brought us here.
  if (shutdown != nullptr && !Run_Protected(Run_Shutdown, &shutdown)) reported = current_error;

  Write_Stderr("\nraised ");
  Write_Stderr(reported.id->full_name);
  if (reported.msg_length > 0) {
    Write_Stderr(" : ");
    Write_Stderr(reported.Message());
  }
  Write_Stderr("\n");
  platform::Exit(1);
}

} // namespace errors
