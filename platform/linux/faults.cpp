#include "platform/linux/faults.h"
#include "platform/linux/processor.h"

#include <signal.h>

namespace platform {

namespace {

Fault_Handler fault_handler;

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

// The signal then does what it would have done without the handler: a fault
// recurs when the instruction is retried, a signal from elsewhere is raised
// again.
void Pass_On(int signal, const siginfo_t* info) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  // NOLINTNEXTLINE(cert-err33-c): a signal that cannot be raised leaves nothing else to do
  if (info->si_code <= 0) raise(signal);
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
  for (int signal : fault_signals) {
    sigaction(signal, &action, nullptr);
    sigaddset(&faults, signal);
  }
  // A parent may start the process with these blocked, and the kernel ends a
  // process that faults with its signal blocked without running any handler.
  sigprocmask(SIG_UNBLOCK, &faults, nullptr);
}

// Faults are taken on the spare stack, which keeps nothing of a fault once it
// has been left.
void Restore_After_Fault() {}

} // namespace platform

// Reached through the processor's quil_fault_entry.
void quil_on_fault(int signal, siginfo_t* info, void* context) {
  using namespace platform;
  Resume_Probe();
  // A signal that another process sent is not a fault of this one.
  if (info->si_code > 0 && fault_handler != nullptr) {
    Fault_Details& details = Describe_Fault(signal, info, context);
    fault_handler(Row(Classify(signal, info, context, details.rule)), details);
  }
  Pass_On(signal, info);
}
