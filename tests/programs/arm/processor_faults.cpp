// 32-bit Arm.
#include "tests/programs/processor_faults.h"
#include "textout/textout.h"

#include <stdint.h>
#include <string.h>

namespace {

volatile int zero = 0;
volatile int seven = 7;
volatile int minus_one = -1;
volatile int most_negative = INT32_MIN;
volatile int64_t zero_64 = 0;
volatile int64_t seven_64 = 7;

} // namespace

bool programs::Processor_Fault(const char* name) {
  if (strcmp(name, "divide") == 0) {
    // No instruction divides on armv7-a: the compiler calls the run-time
    // ABI's helper, which finds the divisor of 0, as a program's own division
    // does.
    textout::Put(seven / zero);
  } else if (strcmp(name, "divide_64") == 0) {
    // A 64-bit division has a helper of its own.
    textout::Put(static_cast<int32_t>(seven_64 / zero_64));
  } else if (strcmp(name, "divide_overflow") == 0) {
    // The helper's quotient that does not fit is the dividend.
    textout::Put(most_negative / minus_one);
  } else if (strcmp(name, "misaligned") == 0) {
    // An exclusive load must be aligned to its size, whatever the system's
    // alignment control says of plain loads, and the kernel cannot do it in
    // parts for the program as it does a plain load's.
    alignas(8) static char bytes[16];
    int32_t value;
    asm volatile("ldrex %0, [%1]" : "=r"(value) : "r"(bytes + 1) : "memory");
    textout::Put(value);
  } else if (strcmp(name, "privileged") == 0) {
    uint32_t control;
    asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(control)); // the system's own register
    textout::Put(static_cast<int32_t>(control));
  } else if (strcmp(name, "illegal") == 0) {
    asm volatile("udf #0");
  } else if (strcmp(name, "breakpoint") == 0) {
    asm volatile("bkpt #0");
  } else {
    return false;
  }
  return true;
}
