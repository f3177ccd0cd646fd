// What a field of Put looks like, written from the rule rather than from the
// run-time's code: the standard library's own number conversion does the
// digits.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz {

inline std::string Digits(std::int64_t value, int base) {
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
inline std::string Model_Field(std::int32_t item, int width, int base) {
  std::int64_t magnitude = item < 0 ? -static_cast<std::int64_t>(item) : item;
  std::string image = Digits(magnitude, base);
  if (base != 10) image = std::to_string(base) + "#" + image + "#";
  if (item < 0) image = "-" + image;
  if (static_cast<int>(image.size()) < width) image.insert(0, width - image.size(), ' ');
  return image;
}

} // namespace fuzz
