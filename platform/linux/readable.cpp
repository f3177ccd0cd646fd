#include "platform/linux/faults.h"

#include <csetjmp>

namespace platform {

namespace {
std::jmp_buf probe;
volatile bool probing;
} // namespace

// The read is left to the processor, not checked by a sanitizer: it may fault,
// and the fault is the answer.
__attribute__((no_sanitize("address"))) bool Readable(const void* address) {
  // NOLINTNEXTLINE(cert-err52-cpp): the fault handler jumps back here
  if (setjmp(probe) != 0) {
    probing = false;
    return false;
  }
  probing = true;
  (void)*static_cast<const volatile char*>(address);
  probing = false;
  return true;
}

void Resume_Probe() {
  // NOLINTNEXTLINE(cert-err52-cpp): back to the probe above, off the fault's frame
  if (probing) std::longjmp(probe, 1);
}

} // namespace platform
