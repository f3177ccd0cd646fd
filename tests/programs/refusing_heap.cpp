// A platform heap that refuses every request from the one that HEAP_REFUSE_FROM
// counts (from 0), so that the heap can run out at a chosen point.
#include "platform/platform.h"

#include <malloc.h>
#include <stdlib.h>

namespace platform {

void* Heap_Allocate(size_t size) {
  static int requests;
  const char* from = getenv("HEAP_REFUSE_FROM");
  // NOLINTNEXTLINE(cert-err34-c): a count that is no number reads as 0, refusing all, as meant
  return requests++ < atoi(from != nullptr ? from : "0") ? malloc(size) : nullptr;
}
size_t Heap_Block_Size(void* block) {
#if defined(_WIN32)
  return _msize(block);
#else
  return malloc_usable_size(block);
#endif
}

} // namespace platform
