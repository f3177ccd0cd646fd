// textout::Integer_Field against a model built on the standard library's own
// number conversion, for every value, width and base.
#include "textout/textout.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::string Digits(std::int64_t value, int base) {
  char text[80];
  auto [end, error] = std::to_chars(text, text + sizeof text, value, base);
  if (error != std::errc()) std::abort();
  std::string digits(text, end);
  std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) {
    return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return digits;
}

// The image is the decimal number, or base#digits# in another base, with the
// sign in front of it all, right-justified in the width and never cut.
std::string Model_Field(std::int32_t item, int width, int base) {
  std::int64_t magnitude = item < 0 ? -static_cast<std::int64_t>(item) : item;
  std::string image = Digits(magnitude, base);
  if (base != 10) image = std::to_string(base) + "#" + image + "#";
  if (item < 0) image = "-" + image;
  if (static_cast<int>(image.size()) < width) image.insert(0, width - image.size(), ' ');
  return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  std::int32_t item;
  std::memcpy(&item, data, sizeof item);
  int width = data[4];         // every Field: 0 to 255
  int base = 2 + data[5] % 15; // every Number_Base: 2 to 16

  // Exactly the promised room, on the heap, so that a write past it is caught.
  auto buffer = std::make_unique<char[]>(textout::Max_Field_Length);
  int length = textout::Integer_Field(buffer.get(), item, width, base);

  std::string expected = Model_Field(item, width, base);
  if (length != static_cast<int>(expected.size()) ||
      std::string(buffer.get(), static_cast<std::size_t>(length)) != expected)
    std::abort();
  return 0;
}
