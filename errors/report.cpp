#include "errors/errors.h"
#include "platform/platform.h"

namespace errors {

Report_Stage report_stage;

namespace {

// Static, so that reporting asks for no storage when the heap has none left.
Occurrence reported;

void Run_Shutdown(void* shutdown) {
  (*static_cast<void (**)()>(shutdown))();
}

// A character that the stream fails to take is lost, and the status is 1 all
// the same. The trace goes before the report, which is written as it would be
// without it.
[[noreturn]] void Write_Report_And_Exit() {
  Write_Trace();
  Write_Stderr("\nraised ");
  Write_Stderr(reported.id->full_name);
  if (reported.msg_length > 0) {
    Write_Stderr(" : ");
    Write_Stderr(reported.Message());
  }
  Write_Stderr("\n");
  platform::Exit(1);
}

} // namespace

void Report_Unhandled_Error(const Occurrence& error, void (*shutdown)()) {
  switch (report_stage) {
  case Report_Stage::None:
    Trace_Outermost("no handler at the outermost level");
    report_stage = Report_Stage::Shutting_Down;
    reported = error;
    // The shutdown ends the standard output's line before the report begins;
    // an error of its own replaces the one that brought us here. It runs here,
    // on the thread's own stack, which can take an overflow of its own.
    if (shutdown != nullptr && !Run_Protected(Run_Shutdown, &shutdown)) {
      Trace_Leave("the shutdown that the report runs", "the report takes this error instead");
      reported = current_error;
    }
    break;
  case Report_Stage::Shutting_Down:
    // The stack ran out before the shutdown's protection was in place: this
    // error is the one to report, and the shutdown is not tried again.
    Trace_Outermost("no handler at the outermost level; the report takes this error instead");
    reported = error;
    break;
  case Report_Stage::Writing:
    // What has been written stands; a second report would garble it.
    platform::Exit_Now(1);
  }
  report_stage = Report_Stage::Writing;
  // After a stack overflow the stack may have no room left even for the
  // writes of the report and the exit work.
  platform::Run_On_Spare_Stack(Write_Report_And_Exit);
}

} // namespace errors
