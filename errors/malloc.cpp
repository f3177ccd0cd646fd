#include "errors/errors.h"
#include "platform/platform.h"

namespace errors {
uint32_t Available_Memory;
}

namespace {

// A size near the 32-bit top must not wrap round to a small request and slip
// past the limit: the sum stops at the top.
uint32_t Saturating_Plus_Reserve(uint32_t size) {
  using errors::Heap_Reserve;
  return size > errors::No_Limit - Heap_Reserve ? errors::No_Limit : size + Heap_Reserve;
}

} // namespace

void* __quil_malloc(uint32_t size) {
  using namespace errors;
  if (size == UINT32_MAX) {
    Note_Heap_Refusal(size);
    Raise_With_Text(STORAGE_ERROR, "object too large");
  }
  uint32_t request = size == 0 ? 1 : size;

  if (Saturating_Plus_Reserve(request) >= Available_Memory) {
    if (Available_Memory == 0) {
      const char* limit = platform::Environment_Value("QUIL_MEMORY_LIMIT");
      Available_Memory = limit == nullptr ? No_Limit : Memory_Allowance(limit);
    }
    if (Saturating_Plus_Reserve(size) >= Available_Memory) {
      Note_Heap_Refusal(size);
      Raise_With_Text(STORAGE_ERROR, "heap memory limit exceeded");
    }
  }

  void* block = platform::Heap_Allocate(request);
  if (block == nullptr) {
    Note_Heap_Refusal(size);
    Raise_With_Text(STORAGE_ERROR, "heap exhausted");
  }
  Available_Memory -= static_cast<uint32_t>(platform::Heap_Block_Size(block));
  return block;
}
