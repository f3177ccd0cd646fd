// The signals by which Linux tells a process of its own faults, and for each
// the codes that mean such a fault, beside the fault table that names them
// (platform/fault_table.h). The same signal with any other code (sent by
// another process, queued by the process itself, raised by a watcher's
// performance event) is not a fault of this run, and keeps its usual effect.
#pragma once

#include <signal.h>

namespace platform {

struct Fault_Signal {
  int signal;
  const char* name;
  int codes[9]; // ended by 0, which no fault gives
};

inline constexpr Fault_Signal fault_signals[] = {
    // SI_KERNEL: x86's general protection fault (a privileged instruction, an
    // address outside the canonical range).
    {SIGSEGV, "SIGSEGV", {SEGV_MAPERR, SEGV_ACCERR, SEGV_BNDERR, SEGV_PKUERR, SI_KERNEL}},
    {SIGBUS, "SIGBUS", {BUS_ADRALN, BUS_ADRERR, BUS_OBJERR}},
    {SIGFPE,
     "SIGFPE",
     {FPE_INTDIV, FPE_INTOVF, FPE_FLTDIV, FPE_FLTOVF, FPE_FLTUND, FPE_FLTRES, FPE_FLTINV,
      FPE_FLTSUB}},
    {SIGILL,
     "SIGILL",
     {ILL_ILLOPC, ILL_ILLOPN, ILL_ILLADR, ILL_ILLTRP, ILL_PRVOPC, ILL_PRVREG, ILL_COPROC,
      ILL_BADSTK}},
    // SI_KERNEL: x86's breakpoint instruction.
    {SIGTRAP, "SIGTRAP", {TRAP_BRKPT, TRAP_TRACE, SI_KERNEL}},
};

constexpr bool Is_Own_Fault(int signal, int code) {
  for (const Fault_Signal& row : fault_signals)
    if (row.signal == signal)
      for (int own : row.codes) {
        if (own == 0) return false;
        if (own == code) return true;
      }
  return false;
}

} // namespace platform
