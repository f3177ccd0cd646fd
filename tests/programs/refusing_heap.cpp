// A platform heap that refuses every request from the one that HEAP_REFUSE_FROM
// counts (from 0), so that the heap can run out at a chosen point.
#include "platform/platform.h"

#include <cstdlib>
#include <malloc.h>

namespace platform {

void* Heap_Allocate(std::size_t size) {
  static int requests;
  const char* from = std::getenv("HEAP_REFUSE_FROM");
  // NOLINTNEXTLINE(cert-err34-c): a count that is no number reads as 0, refusing all, as meant
  return requests++ < std::atoi(from != nullptr ? from : "0") ? std::malloc(size) : nullptr;
}
std::size_t Heap_Block_Size(void* block) {
#if defined(_WIN32)
  return _msize(block);
#else
  return malloc_usable_size(block);
#endif
}

} // namespace platform
