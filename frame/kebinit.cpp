#include "frame/frame.h"
#include "textout/textout.h"

int32_t __quil_handler_installed;

namespace frame {

void* secondary_stack;

namespace {

// One thread: the per-task state is one instance for the process.
void Start_Task_Hooks() {
  errors::current_error = {};
  secondary_stack = nullptr;
}

void Start_Secondary_Stack() {
  secondary_stack = __quil_malloc(Secondary_Stack_Size + Secondary_Stack_Header);
}

void Register_Identities() {
  using namespace errors;
  Clear_Identity_Table();
  const Identity* const identities[] = {
      &_ABORT_SIGNAL,    &TASKING_ERROR, &STORAGE_ERROR, &PROGRAM_ERROR, &NUMERIC_ERROR,
      &CONSTRAINT_ERROR, &STATUS_ERROR,  &MODE_ERROR,    &NAME_ERROR,    &USE_ERROR,
      &DEVICE_ERROR,     &END_ERROR,     &DATA_ERROR,    &LAYOUT_ERROR,  &TAG_ERROR};
  for (const Identity* id : identities)
    Register_Identity(*id);
}

} // namespace

// The steps mark nothing as they go, so that a run pays nothing for a trace
// that it may never write: the step under way is told by what the steps
// before it have left, the latest first. The steps before the secondary stack
// can raise nothing and are named with it; the unbuffering of the standard
// files is named with the demonstration that follows.
const char* Start_Up_Step() {
  if (textout::Open_Files == &textout::Standard_Err) return nullptr;
  if (file_io_clean_up_object.next != nullptr)
    return "the start-up, at its step: the standard files";
  if (finalize_library != nullptr) return "the start-up, at its step: the finalization list";
  if (secondary_stack != nullptr) return "the start-up, at its step: the error identities";
  return "the start-up, at its step: the secondary stack";
}

const char* What_Was_Running() {
  if (runtime_finalized) return "the shutdown";
  if (const char* step = Start_Up_Step()) return step;
  return "the demonstration";
}

} // namespace frame

// Each step relies only on those before it. The type descriptors that the
// finalization list dispatches through are constants, so they need no step.
// The run-time parameters are fixed, and only two of them make a difference
// here, both by what is not done: exception tracebacks are off, so no error
// records a call chain, and abort is not in use, so the shutdown has no task
// to stop.
void kebinit() {
  using namespace frame;
  if (__quil_handler_installed == 0) __quil_handler_installed = 1;
  Start_Task_Hooks();
  Start_Secondary_Stack();
  Register_Identities();
  finalize_library = Finalize_Global_List;
  Register_Final(file_control_block_collection);
  Register_Final(file_io_clean_up_object);
  textout::Open_Standard_Files();
}
