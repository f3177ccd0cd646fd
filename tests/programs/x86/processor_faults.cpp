// x86, in both widths.
#include "tests/programs/processor_faults.h"
#include "textout/textout.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#if defined(__x86_64__) && defined(__linux__)
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

volatile int zero = 0;
volatile int seven = 7;
volatile int minus_one = -1;

// Sets bits of the flags register for the instructions that follow.
template <unsigned bits> [[gnu::always_inline]] inline void Set_Flags() {
#if defined(__x86_64__)
  asm volatile("pushfq\n\torq %0, (%%rsp)\n\tpopfq" : : "i"(bits) : "memory", "cc");
#else
  asm volatile("pushfl\n\torl %0, (%%esp)\n\tpopfl" : : "i"(bits) : "memory", "cc");
#endif
}

#if defined(__x86_64__) && defined(__linux__)
// A store BYTES under a stack pointer that stands ABOVE bytes above the end
// of a stack of the program's own (a negative ABOVE: past it), where the two
// pages under the stack cannot be read: a stack that has run out, to the
// fault handler, as far from the stack pointer as it looks for one.
void Store_Below_Stack_Pointer(long above, long bytes) {
  constexpr size_t page = 4096;
  void* pages = mmap(nullptr, 3 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return;
  char* end = static_cast<char*>(pages) + 2 * page;
  if (mprotect(end, page, PROT_READ | PROT_WRITE) != 0) return;
  asm volatile("movq %%rsp, %%rcx\n\t"
               "movq %0, %%rsp\n\t"
               "movb $1, (%%rsp,%1)\n\t"
               "movq %%rcx, %%rsp"
               :
               : "r"(end + above), "r"(-bytes)
               : "rcx", "memory");
}

// A thread's own variable, which a static program reaches through FS.
thread_local int thread_minus_one = -1;

// Machine code, each ending in a return: a division by zero, the division
// that overflows, with the divisor in a register, and a privileged
// instruction.
constexpr unsigned char divide_code[] = {0xB8, 0x07, 0x00, 0x00, 0x00, // mov $7, %eax
                                         0x99,                         // cltd
                                         0x31, 0xC9,                   // xor %ecx, %ecx
                                         0xF7, 0xF9,                   // idiv %ecx
                                         0xC3};
constexpr unsigned char divide_overflow_code[] = {
    0xB8, 0x00, 0x00, 0x00, 0x80, // mov $0x80000000, %eax
    0x99,                         // cltd
    0xB9, 0xFF, 0xFF, 0xFF, 0xFF, // mov $-1, %ecx
    0xF7, 0xF9,                   // idiv %ecx
    0xC3};
constexpr unsigned char privileged_code[] = {0xF4, 0xC3}; // hlt
// One more prefix than the longest instruction has room for, before a hlt.
constexpr unsigned char too_long_code[] = {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                           0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0xF4, 0xC3};
constexpr size_t page = 4096;

// Copies code into a page of its own, with nothing mapped after it, gives the
// page the protection asked for, and runs the code there: from the page's
// start, or so that its last byte is the page's last.
void Run_Copied(const unsigned char* code, size_t size, int protection, bool at_page_end) {
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return;
  auto* start = static_cast<unsigned char*>(pages);
  if (munmap(start + page, page) != 0) return;
  unsigned char* at = at_page_end ? start + page - size : start;
  memcpy(at, code, size);
  if (mprotect(start, page, protection) != 0) return;
  // Called by the instruction itself: a sanitizer's check of a call through a
  // pointer reads the code it calls, which code mapped execute-only forbids.
  // The call's return address goes below the part of the stack that a leaf
  // function may use unannounced.
  asm volatile("subq $128, %%rsp\n\t"
               "callq *%0\n\t"
               "addq $128, %%rsp"
               :
               : "r"(at)
               : "rax", "rcx", "rdx", "memory", "cc");
}

template <size_t size> void Run_Execute_Only(const unsigned char (&code)[size]) {
  Run_Copied(code, size, PROT_EXEC, false);
}

// Divides the most negative number by -1 read from a page of its own, which
// a protection key of the program's own guards where the system gives one:
// the program may read it, a signal's handler, with the default rights, not.
void Divide_By_Key_Protected() {
  void* divisor_page =
      mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (divisor_page == MAP_FAILED) return;
  auto* divisor = static_cast<int*>(divisor_page);
  *divisor = -1;
  if (const long key = syscall(SYS_pkey_alloc, 0, 0); key > 0)
    if (syscall(SYS_pkey_mprotect, divisor_page, page, PROT_READ | PROT_WRITE, key) != 0) return;
  int quotient = INT32_MIN;
  asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "m"(*divisor) : "edx", "cc");
  textout::Put(quotient);
}
#endif

} // namespace

bool programs::Processor_Fault(const char* name) {
  if (strcmp(name, "divide") == 0) {
    int quotient = seven; // divided by the processor, not folded or checked by the compiler
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(zero) : "edx", "cc");
    textout::Put(quotient);
  } else if (strcmp(name, "divide_overflow") == 0) {
    // The divisor read from memory, as the divide above reads it from a
    // register: both are decoded to tell the two faults apart.
    int quotient = INT32_MIN; // the one quotient that does not fit: 2147483648
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "m"(minus_one) : "edx", "cc");
    textout::Put(quotient);
  } else if (strcmp(name, "misaligned") == 0) {
    alignas(8) static char bytes[16];
    Set_Flags<0x40000>(); // alignment check
    textout::Put(*reinterpret_cast<volatile int32_t*>(bytes + 1));
  } else if (strcmp(name, "privileged") == 0) {
    asm volatile("hlt");
  } else if (strcmp(name, "privileged_table") == 0) {
    static const unsigned char table[10] = {};
    asm volatile("lgdt %0" : : "m"(table)); // a system table's register
  } else if (strcmp(name, "privileged_task") == 0) {
    asm volatile("ltr %w0" : : "r"(0)); // the task register
  } else if (strcmp(name, "single_step") == 0) {
    Set_Flags<0x100>(); // trap after the next instruction
    asm volatile("nop");
  } else if (strcmp(name, "illegal") == 0) {
    asm volatile("ud2");
  } else if (strcmp(name, "breakpoint") == 0) {
    asm volatile("int3");
#if defined(__x86_64__)
  } else if (strcmp(name, "noncanonical") == 0) {
    *reinterpret_cast<volatile int*>(0x8000000000000000) = 1;
#endif
#if defined(__x86_64__) && defined(__linux__)
  } else if (strcmp(name, "noncanonical_rbp") == 0) {
    // A store through a frame pointer overwritten with the bytes of "AAAAAAAA".
    asm volatile("movq %%rbp, %%rcx\n\t"
                 "movabsq $0x4141414141414141, %%rbp\n\t"
                 "movl $1, (%%rbp)\n\t"
                 "movq %%rcx, %%rbp"
                 :
                 :
                 : "rcx", "memory");
  } else if (strcmp(name, "noncanonical_rsp") == 0) {
    // A function's return from a frame whose saved frame pointer was
    // overwritten: leave moves it into the stack pointer and pops from there.
    asm volatile("movq %%rbp, %%rcx\n\t"
                 "movq %%rsp, %%rdx\n\t"
                 "movabsq $0x4141414141414141, %%rbp\n\t"
                 "leave\n\t"
                 "movq %%rdx, %%rsp\n\t"
                 "movq %%rcx, %%rbp"
                 :
                 :
                 : "rcx", "rdx", "memory");
  } else if (strcmp(name, "divide_overflow_fs") == 0) {
    int quotient = INT32_MIN;
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "m"(thread_minus_one) : "edx", "cc");
    textout::Put(quotient);
  } else if (strcmp(name, "divide_overflow_gs") == 0) {
    // GS, which the C library leaves alone, based at the divisor.
    constexpr long arch_set_gs = 0x1001; // <asm/prctl.h>, which musl does not carry
    if (syscall(SYS_arch_prctl, arch_set_gs, &minus_one) != 0) return true;
    int quotient = INT32_MIN;
    asm volatile("cltd\n\tidivl %%gs:0" : "+a"(quotient) : : "edx", "cc", "memory");
    textout::Put(quotient);
  } else if (strcmp(name, "divide_overflow_key_protected") == 0) {
    Divide_By_Key_Protected();
  } else if (strcmp(name, "execute_only_divide") == 0) {
    Run_Execute_Only(divide_code);
  } else if (strcmp(name, "execute_only_divide_overflow") == 0) {
    Run_Execute_Only(divide_overflow_code);
  } else if (strcmp(name, "execute_only_privileged") == 0) {
    Run_Execute_Only(privileged_code);
  } else if (strcmp(name, "too_long") == 0) {
    Run_Copied(too_long_code, sizeof too_long_code, PROT_READ | PROT_EXEC, false);
  } else if (strcmp(name, "too_long_at_page_end") == 0) {
    // Its prefixes alone fill the page's last bytes; the page after is not there.
    Run_Copied(too_long_code, 15, PROT_READ | PROT_EXEC, true);
  } else if (strcmp(name, "below_stack_pointer_4096") == 0) {
    Store_Below_Stack_Pointer(64, 4096);
  } else if (strcmp(name, "below_stack_pointer_4100") == 0) {
    Store_Below_Stack_Pointer(64, 4100);
  } else if (strcmp(name, "stack_pointer_past_end") == 0) {
    // A frame larger than a page has taken the stack pointer past the end.
    Store_Below_Stack_Pointer(64 - 4096, 128);
#endif
  } else {
    return false;
  }
  return true;
}
