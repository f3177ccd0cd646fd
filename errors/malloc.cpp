#include "errors/errors.h"
#include "platform/platform.h"

namespace errors {
uint32_t Available_Memory;
const char* Memory_Limit;
} // namespace errors

namespace {

// A size near the 32-bit top must not wrap round to a small request and slip
// past the limit: the sum stops at the top.
uint32_t Saturating_Plus_Reserve(uint32_t size) {
  using errors::Heap_Reserve;
  return size > errors::No_Limit - Heap_Reserve ? errors::No_Limit : size + Heap_Reserve;
}

[[noreturn]] void Refuse(uint32_t size, errors::Text why) {
  using namespace errors;
  Raise_With_Text(
      STORAGE_ERROR, why,
      {.kind = Origin::Kind::Heap, .size = size, .left = Available_Memory, .limit = Memory_Limit});
}

} // namespace

void* __quil_malloc(uint32_t size) {
  using namespace errors;
  if (size == UINT32_MAX) Refuse(size, "object too large");
  uint32_t request = size == 0 ? 1 : size;

  if (Saturating_Plus_Reserve(request) >= Available_Memory) {
    if (Available_Memory == 0) {
      Memory_Limit = platform::Environment_Value("QUIL_MEMORY_LIMIT");
      Available_Memory = Memory_Limit == nullptr ? No_Limit : Memory_Allowance(Memory_Limit);
    }
    if (Saturating_Plus_Reserve(size) >= Available_Memory)
      Refuse(size, "heap memory limit exceeded");
  }

  void* block = platform::Heap_Allocate(request);
  if (block == nullptr) Refuse(size, "heap exhausted");
  Available_Memory -= static_cast<uint32_t>(platform::Heap_Block_Size(block));
  return block;
}
