#include "frame/frame.h"
#include "textout/textout.h"

std::int32_t __quil_handler_installed;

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
  for (const Identity* id : {&_ABORT_SIGNAL, &TASKING_ERROR, &STORAGE_ERROR, &PROGRAM_ERROR,
                             &NUMERIC_ERROR, &CONSTRAINT_ERROR})
    Register_Identity(*id);
  for (const Identity* id : {&STATUS_ERROR, &MODE_ERROR, &NAME_ERROR, &USE_ERROR, &DEVICE_ERROR,
                             &END_ERROR, &DATA_ERROR, &LAYOUT_ERROR})
    Register_Identity(*id);
  Register_Identity(TAG_ERROR);
}

} // namespace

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
