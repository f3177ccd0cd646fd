#include "errors/errors.h"

namespace errors {

namespace {
constexpr std::uint32_t kibibyte = 1024;
// The largest value whose allowance still fits in 32 bits.
constexpr std::uint32_t largest_limit = (No_Limit - Heap_Reserve) / kibibyte;

bool Is_Space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
} // namespace

// The digits are read as atoi reads them. atoi's own result is undefined once
// it overflows, so the value is only followed as far as it matters: any
// negative value allows nothing beyond the reserve, and any value whose
// allowance does not fit in 32 bits is no limit at all.
std::uint32_t Memory_Allowance(const char* text) {
  const char* p = text;
  while (Is_Space(*p))
    ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value <= largest_limit) value = value * 10 + static_cast<std::uint32_t>(*p - '0');
  if (negative) return Heap_Reserve;
  if (value > largest_limit) return No_Limit;
  return value * kibibyte + Heap_Reserve;
}

} // namespace errors
