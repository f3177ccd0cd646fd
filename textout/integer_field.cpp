#include "textout/textout.h"

namespace textout {

namespace {

int Digit_Count(uint32_t value, uint32_t radix) {
  int count = 1;
  while (value >= radix) {
    value /= radix;
    ++count;
  }
  return count;
}

} // namespace

// The image is measured first and then written backwards straight into its
// place at the right of the field, with no scratch area of its own: what first
// reaches a new page of the stack below Put is then the aligned push of a call,
// never a single-byte store into a local array, which would not look like a
// stack overflow (the fault table tells one by an aligned address) if the
// stack ran out just there.
int Integer_Field(char* buffer, int32_t item, Field width, Number_Base base) {
  uint32_t magnitude = item < 0 ? 0u - static_cast<uint32_t>(item) : static_cast<uint32_t>(item);
  const auto radix = static_cast<uint32_t>(base);
  int length = Digit_Count(magnitude, radix) + (item < 0 ? 1 : 0);
  if (base != 10) length += Digit_Count(radix, 10) + 2; // base#digits#
  int blanks = width > length ? width - length : 0;

  char* start = buffer + blanks + length;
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
  for (int i = 0; i < blanks; ++i)
    buffer[i] = ' ';
  return blanks + length;
}

} // namespace textout
