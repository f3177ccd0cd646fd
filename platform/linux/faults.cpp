#include "platform/linux/faults.h"
#include "platform/linux/fault_signals.h"
#include "platform/linux/processor.h"

#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

Fault_Handler fault_handler;

// Set while the fault signals are unblocked at start-up. A fault signal that
// arrives then was pending before the handler was there, left by whatever
// came before this program in the process (pending signals survive exec):
// it is no fault of this run, and is dropped.
volatile sig_atomic_t unblocking;

// By the process's number, which the system gives afresh, not by the
// thread's, which the C library keeps from a start-up that may have been
// refused it. A refused getpid answers -1, and to kill that means every
// process there is.
void Send_To_Self(int signal) {
  pid_t self = getpid();
  // NOLINTNEXTLINE(cert-err33-c): a signal that cannot be sent leaves nothing else to do
  if (self > 0) kill(self, signal);
}

// The signal then does what it would have done without the handler: a fault
// recurs when the instruction is retried, a signal that is no fault is raised
// again.
void Pass_On(int signal, bool own_fault) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  if (!own_fault) Send_To_Self(signal);
}

} // namespace

void Install_Fault_Handler(Fault_Handler handler) {
  fault_handler = handler;
  stack_t stack = {};
  stack.ss_sp = spare_stack;
  stack.ss_size = Spare_Stack_Size;
  sigaltstack(&stack, nullptr);

  struct sigaction action = {};
  action.sa_sigaction = quil_fault_entry;
  // The handler leaves by a jump, not through the kernel's return path, so
  // its signal must not stay blocked; and the probe of an address relies on
  // taking a fault inside the handler.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigset_t faults;
  sigemptyset(&faults);
  for (const Fault_Signal& row : fault_signals)
    if (sigaction(row.signal, &action, nullptr) == 0) sigaddset(&faults, row.signal);
  // A parent may start the process with these blocked, and the kernel ends a
  // process that faults with its signal blocked without running any handler.
  // One whose handler the system refused stays as the parent left it: were
  // it unblocked, what is pending of it would take its usual effect.
  unblocking = 1;
  sigprocmask(SIG_UNBLOCK, &faults, nullptr);
  unblocking = 0;
}

// Faults are taken on the spare stack, which keeps nothing of a fault once it
// has been left.
void Restore_After_Fault() {}

} // namespace platform

// Reached through the processor's quil_fault_entry.
void quil_on_fault(int signal, siginfo_t* info, void* context) {
  using namespace platform;
  if (unblocking != 0) return;
  Resume_Probe();
  bool own_fault = Is_Own_Fault(signal, info->si_code);
  if (own_fault && fault_handler != nullptr) {
    Fault_Details& details = Describe_Fault(signal, info, context);
    fault_handler(Row(Classify(signal, info, context, details.rule)), details);
  }
  Pass_On(signal, own_fault);
}
