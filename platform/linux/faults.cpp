#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {

namespace {

Fault_Handler fault_handler;

// A stack overflow leaves no room on the main stack, so the handler runs here.
alignas(16) char alternate_stack[64 * 1024];

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

// The kernel keeps this much unmapped space below a growing stack.
constexpr uintptr_t stack_guard_gap = uintptr_t{1024} * 1024;

uintptr_t Parse_Hex(const char* p) {
  uintptr_t value = 0;
  for (;; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9')
      value = value * 16 + static_cast<uintptr_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value = value * 16 + static_cast<uintptr_t>(c - 'a' + 10);
    else
      return value;
  }
}

bool Ends_With_Stack_Name(const char* line, const char* end) {
  constexpr char name[] = "[stack]";
  constexpr long length = sizeof name - 1;
  if (end - line < length) return false;
  for (long i = 0; i < length; ++i)
    if (end[i - length] != name[i]) return false;
  return true;
}

// The lowest address of the main thread's stack, read from the kernel's map of
// the process: only open, read and close, which a signal handler may call.
// Returns 0 when the map cannot be read.
uintptr_t Main_Stack_Start() {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  static char buffer[4096];
  uintptr_t start = 0;
  size_t held = 0;
  for (;;) {
    ssize_t got = read(fd, buffer + held, sizeof buffer - held);
    if (got <= 0) break;
    held += static_cast<size_t>(got);
    char* line = buffer;
    char* limit = buffer + held;
    for (char* p = line; p < limit; ++p) {
      if (*p != '\n') continue;
      if (Ends_With_Stack_Name(line, p)) start = Parse_Hex(line);
      line = p + 1;
    }
    held = static_cast<size_t>(limit - line);
    if (held == sizeof buffer) // a line longer than the buffer: not one we want
      held = 0;
    for (size_t i = 0; i < held; ++i)
      buffer[i] = line[i];
  }
  close(fd);
  return start;
}

bool In_Stack_Guard(uintptr_t address) {
  uintptr_t start = Main_Stack_Start();
  return start != 0 && address < start && start - address <= stack_guard_gap;
}

#if defined(__x86_64__)
const unsigned char* Fault_Instruction(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the kernel saves the address as a register
  return reinterpret_cast<const unsigned char*>(uc->uc_mcontext.gregs[REG_RIP]);
}

// x86 reports a privileged instruction as a general protection fault, as it
// does an access outside the canonical address range; the opcode tells them
// apart. The pointer is where the processor was executing, so it is mapped.
bool Is_Privileged_Instruction(const unsigned char* code) {
  int prefixes = 0;
  while (prefixes < 15 && (*code == 0x66 || *code == 0x67 || *code == 0xF2 || *code == 0xF3 ||
                           (*code >= 0x40 && *code <= 0x4F))) {
    ++code;
    ++prefixes;
  }
  unsigned char op = code[0];
  if (op == 0xF4 || op == 0xFA || op == 0xFB) // hlt, cli, sti
    return true;
  if ((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) || (op >= 0x6C && op <= 0x6F))
    return true; // in, out, ins, outs
  if (op != 0x0F) return false;
  unsigned char op2 = code[1];
  return op2 == 0x06 || op2 == 0x07 || op2 == 0x08 || op2 == 0x09 || // clts, sysret, invd, wbinvd
         (op2 >= 0x20 && op2 <= 0x23) ||            // mov to/from control registers
         op2 == 0x30 || op2 == 0x32 || op2 == 0x35; // wrmsr, rdmsr, sysexit
}
#else
bool Is_Privileged_Instruction(const void*) {
  return false;
}
const void* Fault_Instruction(void*) {
  return nullptr;
}
#endif

Fault Classify(int signal, const siginfo_t* info, void* context) {
  switch (signal) {
  case SIGSEGV:
    if (info->si_code == SI_KERNEL && Is_Privileged_Instruction(Fault_Instruction(context)))
      return Fault::Privileged_Instruction;
    if (In_Stack_Guard(reinterpret_cast<uintptr_t>(info->si_addr)))
      return Fault::Stack_Access_Violation;
    return Fault::Access_Violation;
  case SIGBUS:
    return info->si_code == BUS_ADRALN ? Fault::Datatype_Misalignment : Fault::Other;
  case SIGFPE:
    if (info->si_code == FPE_INTDIV) return Fault::Integer_Divide_By_Zero;
    return info->si_code == FPE_INTOVF ? Fault::Integer_Overflow : Fault::Other;
  case SIGILL:
    return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG
               ? Fault::Privileged_Instruction
               : Fault::Other;
  case SIGTRAP:
    return info->si_code == TRAP_TRACE ? Fault::Single_Step : Fault::Other;
  default:
    return Fault::Other;
  }
}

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

void On_Fault(int signal, siginfo_t* info, void* context) {
#if defined(__x86_64__)
  // A misaligned access faults only while the alignment-check flag is set,
  // and the kernel leaves it set for the handler: clear it before anything
  // here touches memory unaligned.
  asm volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
#endif
  // A signal that another process sent is not a fault of this one.
  if (info->si_code > 0 && fault_handler != nullptr) {
    Fault fault = Classify(signal, info, context);
    // The handler leaves by a jump, not through the kernel's return path, so
    // the signal must be unblocked here to be caught again later.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    fault_handler(fault);
  }
  Pass_On(signal, info);
}

} // namespace

void Install_Fault_Handler(Fault_Handler handler) {
  fault_handler = handler;
  stack_t stack = {};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction action = {};
  action.sa_sigaction = On_Fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : fault_signals)
    sigaction(signal, &action, nullptr);
}

// Faults are taken on the alternate stack, which keeps nothing of a fault
// once it has been left.
void Landed() {}

} // namespace platform
