// An error travels by a long jump to the innermost protected call. The jump
// needs no storage, so it works with the heap exhausted, and a fault handler
// on its own stack can take it too. No frame between the raise and the catch
// has anything to clean up: the run-time's code keeps no resources in
// automatic objects.
#include "errors/errors.h"
#include "platform/platform.h"

namespace errors {

namespace {

struct Protected_Call {
  platform::Landing landing;
  Protected_Call* outer;
};

Protected_Call* innermost;

} // namespace

bool Run_Protected(void (*body)(void*), void* context) {
  Protected_Call call;
  call.outer = innermost;
  // The call becomes the innermost only once its landing is set: until then
  // (the stack may run out while it is being set) an error lands outside.
  // NOLINTNEXTLINE(cert-err52-cpp): errors travel by long jump, see above
  if (PLATFORM_SET_LANDING(call.landing) != 0) {
    innermost = call.outer;
    platform::Restore_After_Fault();
    return false;
  }
  innermost = &call;
  body(context);
  innermost = call.outer;
  return true;
}

void Raise_Current(const Origin& origin) {
  Trace_Raise(origin);
  if (innermost == nullptr) Report_Unhandled_Error(current_error, nullptr);
  platform::Jump_To_Landing(innermost->landing);
}

// Here, beside the one piece of state that no other file can reach. The copy
// of the error that a report writes from is made afresh by each report.
void Reset_For_Test() {
  innermost = nullptr;
  current_error = {};
  Available_Memory = 0;
  Memory_Limit = nullptr;
  report_stage = Report_Stage::None;
  Clear_Identity_Table();
  Forget_Trace();
}

} // namespace errors
