// Parts of the Linux platform on the compiler's C library: the heap, its own
// store, which holds the run's first blocks and keeps the sizes of four, and
// the C library's allocator for the rest; and the environment's reading.
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

bool In_Block_Of(const void* block, const void* first, std::size_t size) {
  auto at = reinterpret_cast<std::uintptr_t>(block),
       start = reinterpret_cast<std::uintptr_t>(first);
  return at >= start && at < start + size;
}

TEST(Linux_Heap, TheStoreKeepsFourBlocksAndTheCLibraryServesTheRest) {
  void* first = platform::Heap_Allocate(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(platform::Heap_Block_Size(first), 16u); // a block as malloc aligns it
  // A block of no bytes comes from the C library and takes none of the store.
  void* empty = platform::Heap_Allocate(0);
  EXPECT_FALSE(In_Block_Of(empty, first, 256));
  for (std::ptrdiff_t i = 1; i <= 3; ++i) {
    void* stored = platform::Heap_Allocate(1);
    EXPECT_EQ(stored, static_cast<char*>(first) + 16 * i) << i;
    EXPECT_EQ(platform::Heap_Block_Size(stored), 16u) << i;
  }
  // The fifth, with room left in the store, is the C library's.
  void* fifth = platform::Heap_Allocate(1);
  ASSERT_NE(fifth, nullptr);
  EXPECT_FALSE(In_Block_Of(fifth, first, 256));
  EXPECT_GE(platform::Heap_Block_Size(fifth), 1u);
  // The C library's blocks, which the platform never gives back, go back to it.
  std::free(empty);
  std::free(fifth);
}

TEST(Linux_Environment, AVariableIsFoundByItsWholeName) {
  char quil[] = "QUIL_MEMORY_LIMIT=5", longer[] = "QUIL_MEMORY_LIMITS=6",
       shorter[] = "QUIL_MEMORY=7";
  char* entries[] = {longer, shorter, quil, nullptr};
  char** const saved = environ;
  environ = entries;
  EXPECT_STREQ(platform::Environment_Value("QUIL_MEMORY_LIMIT"), "5");
  EXPECT_STREQ(platform::Environment_Value("QUIL_MEMORY"), "7");
  EXPECT_EQ(platform::Environment_Value("QUIL"), nullptr);
  entries[0] = nullptr;
  EXPECT_EQ(platform::Environment_Value("QUIL_MEMORY_LIMIT"), nullptr);
  // A process may have no environment at all.
  environ = nullptr;
  EXPECT_EQ(platform::Environment_Value("QUIL_MEMORY_LIMIT"), nullptr);
  environ = saved;
}

} // namespace
