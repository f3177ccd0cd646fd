// textout::Integer_Field against a model built on the standard library's own
// number conversion, for every value, width and base.
#include "tests/fuzz/field_model.h"
#include "textout/textout.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  std::int32_t item;
  std::memcpy(&item, data, sizeof item);
  int width = data[4];         // every Field: 0 to 255
  int base = 2 + data[5] % 15; // every Number_Base: 2 to 16

  // Exactly the promised room, on the heap, so that a write past it is caught.
  auto buffer = std::make_unique<char[]>(textout::Max_Field_Length);
  int length = textout::Integer_Field(buffer.get(), item, width, base);

  std::string expected = fuzz::Model_Field(item, width, base);
  if (length != static_cast<int>(expected.size()) ||
      std::string(buffer.get(), static_cast<std::size_t>(length)) != expected)
    std::abort();
  return 0;
}
