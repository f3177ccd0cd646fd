/*
 * Parses a decimal prefix so that a value too large stays at the top instead of wrapping.
 */
#include "errors/errors.h"

namespace errors {

namespace {
bool Is_Space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
} // namespace

Leading_Number Read_Leading_Number(const char* text) {
  const char* p = text;
  while (Is_Space(*p))
    ++p;
  Leading_Number number = {*p == '-', 0};
  if (*p == '-' || *p == '+') ++p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    auto digit = static_cast<uint32_t>(*p - '0');
    // The test comes before the multiplication: 4294967295 still fits, while 4294967296 has
    // 429496729 > 429496728 at its last digit and saturates.
    number.magnitude =
        number.magnitude > (UINT32_MAX - digit) / 10 ? UINT32_MAX : number.magnitude * 10 + digit;
  }
  return number;
}

} // namespace errors
