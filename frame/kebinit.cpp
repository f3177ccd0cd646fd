#include "frame/frame.h"
#include "textout/textout.h"

int32_t __quil_handler_installed;

namespace frame {

Runtime_Parameters runtime_parameters;
Restrictions restrictions;
void* secondary_stack;

namespace {

void Record_Parameters() {
  runtime_parameters = {
      .main_priority = -1,
      .time_slice = -1,
      .wide_character_encoding = 'b',
      .locking_policy = ' ',
      .queuing_policy = ' ',
      .task_dispatching_policy = ' ',
      .priority_specific_dispatching_count = 0,
      .interrupt_states_count = 0,
      .unreserve_all_interrupts = 0,
      .exception_tracebacks = 0, // off: an error records no call chain
      .zero_cost_exceptions = 1,
      .detect_blocking = 0,
      .default_stack_size = -1,
  };
  restrictions = {};
}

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

} // namespace frame

// Each step relies only on those before it. The type descriptors that the
// finalization list dispatches through are constants, so they need no step.
void kebinit() {
  using namespace frame;
  Record_Parameters();
  if (__quil_handler_installed == 0) __quil_handler_installed = 1;
  Start_Task_Hooks();
  Start_Secondary_Stack();
  Register_Identities();
  finalize_library = Finalize_Global_List;
  Register_Final(file_control_block_collection);
  Register_Final(file_io_clean_up_object);
  textout::Open_Standard_Files();
}
