#include "platform/linux/processor.h"

namespace platform {

// An instruction of a higher exception level raises the same exception as an
// undefined one, and Linux reports both alike (SIGILL, ILL_ILLOPC).
bool Is_Privileged_Instruction(int, const siginfo_t*, const void*) {
  return false;
}

} // namespace platform
