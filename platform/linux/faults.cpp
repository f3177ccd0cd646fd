// Processor faults on Linux, decided here from top to bottom: whether a
// signal is a fault of this run's own, which row of the fault table it is, and
// what the trace is told of it; and the division by zero that a processor's
// division helper finds, where no instruction traps. The processor's folder
// reads its registers and its instructions; the probe of an address and the
// spare stack on which faults are taken have files of their own.
#include "platform/linux/faults.h"
#include "platform/fault_table.h"
#include "platform/linux/processor.h"

#include <signal.h>
#include <stdint.h>
#include <unistd.h>

namespace platform {

namespace {

// The signals by which Linux tells a process of its own faults, and for each
// the codes that mean such a fault. The same signal with any other code (sent
// by another process, queued by the process itself, raised by a watcher's
// performance event) is not a fault of this run, and keeps its usual effect.
//
// Some codes that faults do give are left out on purpose, and end the run by
// their signal: a shadow-stack fault (SEGV_CPERR) says that a return address
// was overwritten, a tag-check fault (SEGV_MTEAERR, SEGV_MTESERR) that memory
// was reached through a stale or stray pointer, and a machine check
// (BUS_MCEERR_AR, BUS_MCEERR_AO) that the memory itself has failed. None is a
// fault of the table's kinds, and after any of them the shutdown and the
// report would run on state that can no longer be trusted.
struct Fault_Signal {
  int signal;
  int codes[9]; // ended by 0, which no fault gives
  const char* name;
};

constexpr Fault_Signal fault_signals[] = {
    // SI_KERNEL: x86's general protection fault (a privileged instruction, an
    // address outside the canonical range, an instruction longer than any
    // that executes).
    {SIGSEGV, {SEGV_MAPERR, SEGV_ACCERR, SEGV_BNDERR, SEGV_PKUERR, SI_KERNEL}, "SIGSEGV"},
    // SI_KERNEL: x86-64's stack-segment fault, an address outside the
    // canonical range reached through the stack pointer or the frame pointer
    // (a frame pointer overwritten, say), which is an access fault like any
    // other there. It stands in every processor's list: the kernel alone
    // gives a signal this code, and no other process can send one with it.
    {SIGBUS, {BUS_ADRALN, BUS_ADRERR, BUS_OBJERR, SI_KERNEL}, "SIGBUS"},
    {SIGFPE,
     {FPE_INTDIV, FPE_INTOVF, FPE_FLTDIV, FPE_FLTOVF, FPE_FLTUND, FPE_FLTRES, FPE_FLTINV,
      FPE_FLTSUB},
     "SIGFPE"},
    {SIGILL,
     {ILL_ILLOPC, ILL_ILLOPN, ILL_ILLADR, ILL_ILLTRP, ILL_PRVOPC, ILL_PRVREG, ILL_COPROC,
      ILL_BADSTK},
     "SIGILL"},
    // SI_KERNEL: x86's breakpoint instruction.
    {SIGTRAP, {TRAP_BRKPT, TRAP_TRACE, SI_KERNEL}, "SIGTRAP"},
};

// The signal's row; null for a signal that no fault gives.
const Fault_Signal* Fault_Signal_Of(int signal) {
  for (const Fault_Signal& row : fault_signals)
    if (row.signal == signal) return &row;
  return nullptr;
}

bool Is_Own_Fault(const Fault_Signal* row, int code) {
  if (row == nullptr) return false;
  for (int own : row->codes) {
    if (own == 0) return false;
    if (own == code) return true;
  }
  return false;
}

bool Readable_At(uintptr_t address) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): an address the fault names
  return Readable(reinterpret_cast<const void*>(address));
}

// A stack that runs into its end faults just below the stack pointer, or
// within the frame just made above it, at whatever alignment the access had
// (a byte store may come first). Then either the page above the fault is the
// stack in use (a push, a small frame), or the stack pointer itself has
// already gone past the stack's end (a frame larger than a page). An access
// past the top of a shallow stack is near the stack pointer too, but there
// neither holds: nothing is mapped above the top, and the stack pointer is
// well inside the stack.
bool Stack_Ran_Out(uintptr_t address, uintptr_t sp) {
  constexpr uintptr_t below = 4096, within = uintptr_t{64} * 1024;
  if (address + below < sp || address >= sp + within) return false;
  return Readable_At(address + Page_Above) || !Readable_At(sp);
}

// Where the instruction at the fault, or the operand that would tell, cannot
// be read from the handler, the signal's code alone names the fault.
constexpr const char* instruction_unreadable = "the signal's code, the instruction unreadable";
constexpr const char* divisor_unreadable = "the signal's code, the divisor unreadable";

// An access fault: a privileged instruction that the processor reports as
// one, a stack that ran out, or an access violation.
Fault_Kind Segmentation_Fault(const siginfo_t* info, const void* context, const char*& rule) {
  if (info->si_code == SI_KERNEL) {
    const Answer privileged = Is_Privileged_Instruction(context);
    if (privileged == Answer::Yes) {
      rule = "the instruction at the fault";
      return Fault_Kind::Privileged_Instruction;
    }
    if (privileged == Answer::Instruction_Unreadable) {
      rule = instruction_unreadable;
      return Fault_Kind::Access_Violation;
    }
  }
  auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  rule = "near the stack pointer, at the stack's end";
  if (Stack_Ran_Out(address, Stack_Pointer(context))) return Fault_Kind::Stack_Access_Violation;
  return Access_Fault(address, Readable_At, rule);
}

// A divide error: a division by zero, or one that overflowed.
Fault_Kind Divide_Error(const void* context, const char*& rule) {
  switch (Is_Division_Overflow(context)) {
  case Answer::Yes:
    rule = "the divisor at the fault, not 0";
    return Fault_Kind::Integer_Overflow;
  case Answer::Instruction_Unreadable:
    rule = instruction_unreadable;
    break;
  case Answer::Operand_Unreadable:
    rule = divisor_unreadable;
    break;
  case Answer::No:
    break;
  }
  return Fault_Kind::Integer_Divide_By_Zero;
}

// Which row the fault is. Where a rule other than the signal's code names it,
// rule says which.
Fault_Kind Classify(int signal, const siginfo_t* info, const void* context, const char*& rule) {
  const int code = info->si_code;
  switch (signal) {
  case SIGSEGV:
    return Segmentation_Fault(info, context, rule);
  case SIGBUS:
    if (code == SI_KERNEL) return Fault_Kind::Access_Violation;
    return code == BUS_ADRALN ? Fault_Kind::Datatype_Misalignment : Fault_Kind::Other;
  case SIGFPE:
    if (code == FPE_INTDIV) return Divide_Error(context, rule);
    return code == FPE_INTOVF ? Fault_Kind::Integer_Overflow : Fault_Kind::Other;
  case SIGILL:
    return code == ILL_PRVOPC || code == ILL_PRVREG ? Fault_Kind::Privileged_Instruction
                                                    : Fault_Kind::Other;
  case SIGTRAP:
    return code == TRAP_TRACE ? Fault_Kind::Single_Step : Fault_Kind::Other;
  default:
    return Fault_Kind::Other;
  }
}

Fault_Handler fault_handler;

// The fault signals whose action is the fault handler's: the system may refuse
// some, and those keep their usual effect.
sigset_t handled;

// One fault at a time reaches the handler, and a second one (a stack that runs
// out again in the shutdown) is told once the first has been raised.
Fault_Details details;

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
  sigemptyset(&handled);
  for (const Fault_Signal& row : fault_signals)
    if (sigaction(row.signal, &action, nullptr) == 0) sigaddset(&handled, row.signal);
  // A parent may start the process with these blocked, and the kernel ends a
  // process that faults with its signal blocked without running any handler.
  // One whose handler the system refused stays as the parent left it: were
  // it unblocked, what is pending of it would take its usual effect.
  unblocking = 1;
  sigprocmask(SIG_UNBLOCK, &handled, nullptr);
  unblocking = 0;
}

// What a divide instruction that traps would have given, SIGFPE with
// FPE_INTDIV, goes where that signal would have gone: to the handler where its
// action is the handler's; otherwise, or where the handler passes it on, it
// has the helper's usual effect, the signal sent. It runs on the stack of the
// division, which a helper's call has just shown to have room.
void Divided_By_Zero(uintptr_t caller, uintptr_t stack_pointer) {
  if (fault_handler != nullptr && sigismember(&handled, SIGFPE) == 1) {
    details = {
        .signal = "SIGFPE",
        .code = FPE_INTDIV,
        .address = caller,
        .instruction_pointer = caller,
        .stack_pointer = stack_pointer,
        .rule = "the division's helper, at a divisor of 0",
    };
    fault_handler(Row(Fault_Kind::Integer_Divide_By_Zero), details);
  }
  Pass_On(SIGFPE, false);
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
  const Fault_Signal* row = Fault_Signal_Of(signal);
  bool own_fault = Is_Own_Fault(row, info->si_code);
  if (own_fault && fault_handler != nullptr) {
    details = {
        .signal = row->name,
        .code = static_cast<uint32_t>(info->si_code),
        .address = reinterpret_cast<uintptr_t>(info->si_addr),
        .instruction_pointer = Instruction_Pointer(context),
        .stack_pointer = Stack_Pointer(context),
        .rule = "the signal's code",
    };
    fault_handler(Row(Classify(signal, info, context, details.rule)), details);
  }
  Pass_On(signal, own_fault);
}
