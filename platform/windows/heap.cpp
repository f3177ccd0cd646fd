/*
 * Takes heap blocks from the runtime library's malloc.
 */
#include "platform/platform.h"

#include <malloc.h>
#include <stdlib.h>

namespace platform {

void* Heap_Allocate(size_t size) {
  return malloc(size);
}
// block must come from that heap and not be freed yet.
size_t Heap_Block_Size(void* block) {
  return _msize(block);
}

} // namespace platform
