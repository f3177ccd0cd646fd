// errors::Memory_Allowance, the reading of QUIL_MEMORY_LIMIT, against the C
// library's own reading of a decimal number, for any bytes.
#include "errors/errors.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::uint32_t reserve = 4096;
constexpr std::uint32_t no_limit = 0xFFFFFFFF;

// strtoll skips the same white space, takes the same sign and digits, and reads
// no digits as 0, as atoi does; unlike atoi it says when the number does not
// fit, and which way.
std::uint32_t Model_Allowance(const char* text) {
  errno = 0;
  long long value = std::strtoll(text, nullptr, 10);
  bool too_large = errno == ERANGE && value == LLONG_MAX;
  bool too_small = errno == ERANGE && value == LLONG_MIN;
  if (too_small || value < 0) return reserve;
  if (too_large || value >= 4194300) return no_limit;
  return static_cast<std::uint32_t>(value) * 1024 + reserve;
}

} // namespace

// The input is the variable's value; an environment value ends at its first
// NUL, and so does this one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = std::make_unique<char[]>(size + 1);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  if (errors::Memory_Allowance(text.get()) != Model_Allowance(text.get())) std::abort();
  return 0;
}
