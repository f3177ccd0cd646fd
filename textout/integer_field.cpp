#include "textout/textout.h"

namespace textout {

int Integer_Field(char* buffer, int32_t item, Field width, Number_Base base) {
  // The image is built backwards from the end of a scratch area, then moved
  // to the right of the field.
  char image[40];
  char* start = image + sizeof image;
  uint32_t magnitude = item < 0 ? 0u - static_cast<uint32_t>(item) : static_cast<uint32_t>(item);
  const auto radix = static_cast<uint32_t>(base);
  if (base != 10) *--start = '#';
  do {
    *--start = "0123456789ABCDEF"[magnitude % radix];
    magnitude /= radix;
  } while (magnitude != 0);
  if (base != 10) {
    *--start = '#';
    for (int rest = base; rest > 0; rest /= 10)
      *--start = static_cast<char>('0' + rest % 10);
  }
  if (item < 0) *--start = '-';

  int length = static_cast<int>(image + sizeof image - start);
  int blanks = width > length ? width - length : 0;
  for (int i = 0; i < blanks; ++i)
    buffer[i] = ' ';
  for (int i = 0; i < length; ++i)
    buffer[blanks + i] = start[i];
  return blanks + length;
}

} // namespace textout
