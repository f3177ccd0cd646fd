// The program frame: main, the start-up of the run-time services in their
// fixed order, the once-only shutdown, and processor faults as run-time errors.
#pragma once

#include "errors/errors.h"
#include "platform/fault_table.h"
#include "platform/platform.h"

#include <stdint.h>

namespace frame {
// Runs the program and returns its exit status; the platform's entry calls it.
int main(int argc, char** argv, char** envp);
} // namespace frame

// Stored by main for the program's own code; the run-time never reads them,
// and neither does the demonstration (a test program does).
extern int32_t quil_argc;
extern char** quil_argv;
extern char** quil_envp;

extern int32_t quil_exit_status;
extern bool runtime_finalized;
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the system gives it
extern int32_t __quil_handler_installed;

// A link of the fault-handler chain; main keeps its own in its frame.
struct Fault_Handler_Record {
  Fault_Handler_Record* previous;
  void (*handler)(const platform::Fault& fault, const platform::Fault_Details& details);
};

// Links the record at the head of the fault-handler chain (none when null)
// and resets the floating-point unit.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the system gives it
void __quil_initialize(Fault_Handler_Record* seh);
void kebinit();
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name a debugger looks for
void __quil_break_start();
void kebfinal(); // does its work once per process
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the system gives it
void __quil_finalize();

namespace frame {

// Unlinks the record that __quil_initialize linked, as main returns.
void Unlink_Fault_Handler(Fault_Handler_Record* seh);

// Puts everything this subsystem keeps back as it was at process start: the
// stored arguments and exit status, the start-up and shutdown flags, the
// fault-handler chain, the finalization list and its entries' links, the
// finalization step and the secondary stack. For tests, between one and the
// next, since a test may leave a record of its own frame on the chain; no
// program calls it.
void Reset_For_Test();

// What the program was running when an error left it, for the error trace: a
// step of the start-up, the demonstration or the shutdown.
const char* What_Was_Running();
// The step of the start-up under way, told by what the steps before it left.
const char* Start_Up_Step();

// The identity of the error that a fault becomes.
const errors::Identity& Identity_For(platform::Fault_Error error);

// Objects finalized at shutdown, through their type's descriptor.
struct Final_Entry;
struct Type_Descriptor {
  void (*finalize)(Final_Entry& object);
};
struct Final_Entry {
  const Type_Descriptor* tag;
  Final_Entry* next;
};

// Newest first: the last entry registered is finalized first.
extern Final_Entry* global_final_list;
void Register_Final(Final_Entry& object);

// The shutdown's finalization step: nothing until start-up points it at
// Finalize_Global_List.
extern void (*finalize_library)();
void Finalize_Global_List();

extern Final_Entry file_io_clean_up_object; // finalized by closing the text files
extern Final_Entry file_control_block_collection;

// The secondary stack, room for run-time results whose size is known only at
// run time, is one heap block taken at start-up: the run's first request, and
// by far its largest. It is what sets the smallest QUIL_MEMORY_LIMIT that
// works: a limit of N KiB refuses any request of N KiB or more, and 10 KiB
// falls 16 bytes (the header) short of this one, so 11 is the least that lets
// a run start.
constexpr uint32_t Secondary_Stack_Size = 10240;
constexpr uint32_t Secondary_Stack_Header = 16;
extern void* secondary_stack;

} // namespace frame
