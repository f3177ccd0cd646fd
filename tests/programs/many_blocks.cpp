// The demonstration's place taken by a run that asks the allocator for one
// block after another, far more than the platform heap's own store holds,
// fills each with its number, and writes how many it holds, until it has
// enough or the memory limit refuses one. A block that overlapped another
// would show as a changed byte.
#include "errors/errors.h"
#include "textout/textout.h"

namespace {

constexpr uint32_t block_size = 1024;
constexpr int most_blocks = 1000;
unsigned char* blocks[most_blocks];

bool Holds(int index) {
  auto mark = static_cast<unsigned char>(index);
  return blocks[index][0] == mark && blocks[index][block_size - 1] == mark;
}

} // namespace

void quendorpelmavistrok() {
  for (int taken = 0; taken < most_blocks; ++taken) {
    blocks[taken] = static_cast<unsigned char*>(__quil_malloc(block_size));
    for (uint32_t i = 0; i < block_size; ++i)
      blocks[taken][i] = static_cast<unsigned char>(taken);
    for (int earlier = 0; earlier <= taken; ++earlier)
      if (!Holds(earlier))
        errors::Raise_At(errors::PROGRAM_ERROR, "many_blocks", 0, "blocks overlap");
    textout::Put(taken + 1);
  }
}
