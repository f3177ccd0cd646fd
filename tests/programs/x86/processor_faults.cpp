// x86, in both widths.
#include "tests/programs/processor_faults.h"
#include "textout/textout.h"

#include <stdint.h>
#include <string.h>

namespace {

volatile int zero = 0;
volatile int seven = 7;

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
  } else if (strcmp(name, "misaligned") == 0) {
    alignas(8) static char bytes[16];
    Set_Flags<0x40000>(); // alignment check
    textout::Put(*reinterpret_cast<volatile int32_t*>(bytes + 1));
  } else if (strcmp(name, "privileged") == 0) {
    asm volatile("hlt");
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
