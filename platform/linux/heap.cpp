#include "platform/platform.h"

#include <malloc.h>
#include <stdlib.h>

// Debian's valgrind package ships this header; without it (as on musl) the
// stores below are simply not shown to memcheck.
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MALLOCLIKE_BLOCK(address, size, redzone, zeroed) ((void)(address))
#endif

namespace platform {

namespace {

// The run-time's first blocks (start-up's 10 256 bytes and the demonstration's
// cell) come from stores of the program's own: no system call sets them up,
// and a page of them costs something only once it is written. The C library's
// allocator, whose first use maps and touches pages of its own, serves only
// what does not fit.
//
// Small blocks, which are written as soon as they are made, are kept among the
// program's other variables, on pages that the run touches anyway. Of a block
// in the large store that is made ahead of need, like the secondary stack, no
// page is touched at all. The musl build on x86-64 also places the store after
// all other data (its processor.cmake), so that it shares no page with them;
// elsewhere it stands among them.
constexpr size_t alignment = 16; // as malloc aligns
alignas(alignment) char small_blocks[256];
alignas(alignment) char large_blocks[12 * 1024];

struct Store {
  char* base;
  size_t size;
  size_t used;
};
Store stores[] = {{small_blocks, sizeof small_blocks, 0}, {large_blocks, sizeof large_blocks, 0}};

// Where each stored block begins and what it holds. Stored blocks are never
// given back.
struct Stored_Block {
  const void* block;
  size_t size;
};
Stored_Block stored[4];
int stored_count;

void* From_Store(size_t size) {
  size_t rounded = (size + alignment - 1) & ~(alignment - 1);
  if (size == 0 || rounded < size || stored_count == sizeof stored / sizeof stored[0])
    return nullptr;
  for (Store& store : stores) {
    if (rounded > store.size - store.used) continue;
    char* block = store.base + store.used;
    store.used += rounded;
    stored[stored_count++] = {block, rounded};
    // Memcheck then follows the block as it follows malloc's: what is read
    // before it is written, and whether it is still reachable at the end.
    VALGRIND_MALLOCLIKE_BLOCK(block, rounded, 0, 0);
    return block;
  }
  return nullptr;
}

} // namespace

void* Heap_Allocate(size_t size) {
  void* block = From_Store(size);
  return block != nullptr ? block : malloc(size);
}

size_t Heap_Block_Size(void* block) {
  for (int i = 0; i < stored_count; ++i)
    if (stored[i].block == block) return stored[i].size;
  return malloc_usable_size(block);
}

} // namespace platform
