#include "platform/platform.h"

#include <cstdlib>
#include <malloc.h>

namespace platform {

void* Heap_Allocate(std::size_t size) {
  return std::malloc(size);
}
std::size_t Heap_Block_Size(void* block) {
  return malloc_usable_size(block);
}

} // namespace platform
