// x86, in both widths.
#include "tests/programs/processor_faults.h"
#include "textout/textout.h"

#include <stdint.h>
#include <string.h>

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
  } else {
    return false;
  }
  return true;
}
