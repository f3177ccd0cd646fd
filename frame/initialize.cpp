#include "frame/frame.h"

namespace {

Fault_Handler_Record* fault_chain;

void Dispatch_Fault(const platform::Fault& fault, const platform::Fault_Details& details) {
  for (Fault_Handler_Record* record = fault_chain; record != nullptr; record = record->previous)
    record->handler(fault, details);
}

// Only while main's record is linked: after main a fault keeps its usual
// effect.
void Raise_For_Fault(const platform::Fault& fault, const platform::Fault_Details& details) {
  errors::Raise_With_Text(frame::Identity_For(fault.error), fault.message,
                          {.kind = errors::Origin::Kind::Fault, .fault = &details});
}

} // namespace

void __quil_initialize(Fault_Handler_Record* seh) {
  platform::Reset_Floating_Point();
  if (seh == nullptr) return;
  seh->previous = fault_chain;
  seh->handler = Raise_For_Fault;
  fault_chain = seh;
  platform::Install_Fault_Handler(Dispatch_Fault);
}

namespace frame {

void Unlink_Fault_Handler(Fault_Handler_Record* seh) {
  if (fault_chain == seh) fault_chain = seh->previous;
}

// Here, beside the one piece of state that no other file can reach. The copy
// of a failed finalization's error is made afresh by each shutdown.
void Reset_For_Test() {
  fault_chain = nullptr;
  quil_argc = 0;
  quil_argv = quil_envp = nullptr;
  quil_exit_status = 0;
  __quil_handler_installed = 0;
  runtime_finalized = false;
  global_final_list = nullptr;
  file_io_clean_up_object.next = file_control_block_collection.next = nullptr;
  finalize_library = nullptr;
  secondary_stack = nullptr;
}

} // namespace frame
