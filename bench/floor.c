/* The floor: a program that asks the system for exactly what a complete run
   of ours asks for, call for call in the same order, and does nothing else. It
   has no C library and no writable data with bytes in the file, so what it
   costs is the exec, those calls and the exit: the least a run that makes them
   can cost. Its output is held as it is written rather than formatted, since
   making it is work of the kind the floor leaves out. */
#include <asm/resource.h>
#include <asm/signal.h>
#include <asm/unistd.h>

#define STRING(x) #x
#define NUMBER(x) STRING(x)

static char spare_stack[64 * 1024];
/* Stands for the C library's record of its thread, where the thread pointer
   and the word the kernel clears at exit point; nothing here reads it. */
static struct {
  void* self;
  int tid;
} thread;

void floor_restore(void);
static void on_fault(int signal);

#if defined(__x86_64__)
#include <asm/prctl.h>

static long sys(long number, long a, long b, long c, long d) {
  register long r10 __asm__("r10") = d;
  __asm__ volatile("syscall"
                   : "+a"(number)
                   : "D"(a), "S"(b), "d"(c), "r"(r10)
                   : "rcx", "r11", "memory");
  return number;
}

/* The call leaves the stack aligned as a function expects it. */
__asm__(".text\n"
        ".global _start\n"
        "_start: call run\n"
        "floor_restore: mov $" NUMBER(__NR_rt_sigreturn) ", %eax; syscall\n");

static void set_thread(void) {
  sys(__NR_arch_prctl, ARCH_SET_FS, (long)&thread, 0, 0);
  sys(__NR_set_tid_address, (long)&thread.tid, 0, 0, 0);
}

/* The kernel returns from a handler only through a restorer named here. */
#define RESTORER_FLAG SA_RESTORER
#define RESTORER floor_restore

#elif defined(__aarch64__)

static long sys(long number, long a, long b, long c, long d) {
  register long x8 __asm__("x8") = number;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  register long x3 __asm__("x3") = d;
  __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
  return x0;
}

__asm__(".text\n"
        ".global _start\n"
        "_start: bl run\n");

/* The thread pointer is a register set without a call. */
static void set_thread(void) {
  sys(__NR_set_tid_address, (long)&thread.tid, 0, 0, 0);
}

/* The kernel provides the return from a handler. */
#define RESTORER_FLAG 0
#define RESTORER 0

#else
#error "bench/floor.c has no port to this processor: add one beside x86-64's and aarch64's"
#endif

/* The system's own sigaction, as the C library hands it over. */
struct action {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)(void);
  unsigned long mask;
};

#define BIT(signal) (1UL << ((signal)-1))

static const struct action ignore = {SIG_IGN, RESTORER_FLAG, RESTORER, 0};
static const struct action fault = {on_fault, SA_SIGINFO | SA_ONSTACK | SA_NODEFER | RESTORER_FLAG,
                                    RESTORER, 0};
static const struct {
  void* sp;
  int flags;
  unsigned long size;
} spare = {spare_stack, 0, sizeof spare_stack};
/* Ours asks for it as the first handler goes in: the two real-time signals
   its C library keeps for itself. */
static const unsigned long internal = BIT(SIGRTMIN + 1) | BIT(SIGRTMIN + 2);
static const unsigned long faults =
    BIT(SIGILL) | BIT(SIGTRAP) | BIT(SIGBUS) | BIT(SIGFPE) | BIT(SIGSEGV);
static const int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
enum { numbers = 7, field = 11 };
static const char output[numbers * field + 1] = "          0         37         37         37"
                                                "         48         48         48\n";

__attribute__((noreturn)) static void exit_group(int status) {
  for (;;)
    sys(__NR_exit_group, status, 0, 0, 0);
}

/* Installed as ours is, and never run: a run of the floor has no fault. */
static void on_fault(int signal) {
  exit_group(128 + signal);
}

static void set_stack_limit(void) {
  const unsigned long wanted = 32UL * 1024 * 1024;
  struct {
    unsigned long cur, max;
  } limit;
  if (sys(__NR_prlimit64, 0, RLIMIT_STACK, 0, (long)&limit) != 0) return;
  unsigned long want = limit.max < wanted ? limit.max : wanted;
  if (limit.cur == want) return;
  limit.cur = want;
  sys(__NR_prlimit64, 0, RLIMIT_STACK, (long)&limit, 0);
}

__attribute__((noreturn)) void run(void) {
  set_thread();
  sys(__NR_rt_sigaction, SIGPIPE, (long)&ignore, 0, 8);
  sys(__NR_rt_sigaction, SIGXFSZ, (long)&ignore, 0, 8);
  set_stack_limit();
  sys(__NR_sigaltstack, (long)&spare, 0, 0, 0);
  sys(__NR_rt_sigprocmask, SIG_UNBLOCK, (long)&internal, 0, 8);
  for (unsigned i = 0; i < sizeof fault_signals / sizeof *fault_signals; ++i)
    sys(__NR_rt_sigaction, fault_signals[i], (long)&fault, 0, 8);
  sys(__NR_rt_sigprocmask, SIG_UNBLOCK, (long)&faults, 0, 8);
  for (int i = 0; i < numbers; ++i)
    sys(__NR_write, 1, (long)(output + i * field), field, 0);
  sys(__NR_write, 1, (long)(output + numbers * field), 1, 0);
  exit_group(0);
}
