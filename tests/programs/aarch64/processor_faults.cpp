// arm64.
#include "tests/programs/processor_faults.h"
#include "textout/textout.h"

#include <stdint.h>
#include <string.h>

namespace {

volatile int zero = 0;
volatile int seven = 7;
volatile int minus_one = -1;
volatile int most_negative = INT32_MIN;

} // namespace

bool programs::Processor_Fault(const char* name) {
  if (strcmp(name, "divide") == 0) {
    // Does not trap: the quotient is 0.
    int quotient;
    asm volatile("sdiv %w0, %w1, %w2" : "=r"(quotient) : "r"(seven), "r"(zero));
    textout::Put(quotient);
  } else if (strcmp(name, "divide_overflow") == 0) {
    // Does not trap either: the quotient that does not fit is the dividend.
    int quotient;
    asm volatile("sdiv %w0, %w1, %w2" : "=r"(quotient) : "r"(most_negative), "r"(minus_one));
    textout::Put(quotient);
  } else if (strcmp(name, "misaligned") == 0) {
    // An exclusive load must be aligned to its size, whatever the system's
    // alignment control says of plain loads.
    alignas(8) static char bytes[16];
    int32_t value;
    asm volatile("ldxr %w0, [%1]" : "=r"(value) : "r"(bytes + 1) : "memory");
    textout::Put(value);
  } else if (strcmp(name, "privileged") == 0) {
    uint64_t control;
    asm volatile("mrs %0, sctlr_el1" : "=r"(control)); // the system's own register
    textout::Put(static_cast<int32_t>(control));
  } else if (strcmp(name, "illegal") == 0) {
    asm volatile("udf #0");
  } else if (strcmp(name, "breakpoint") == 0) {
    asm volatile("brk #0");
  } else if (strcmp(name, "wild") == 0) {
    // Above every address that a program's 48-bit address space holds.
    *reinterpret_cast<volatile int*>(uintptr_t{1} << 52) = 1;
  } else {
    return false;
  }
  return true;
}
