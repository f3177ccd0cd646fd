#include "errors/errors.h"

namespace errors {

namespace {
constexpr uint32_t kibibyte = 1024;
// The largest value whose allowance still fits in 32 bits.
constexpr uint32_t largest_limit = (No_Limit - Heap_Reserve) / kibibyte;
} // namespace

// Any negative value allows nothing beyond the reserve, and any value whose
// allowance does not fit in 32 bits is no limit at all.
uint32_t Memory_Allowance(const char* text) {
  Leading_Number value = Read_Leading_Number(text);
  if (value.negative) return Heap_Reserve;
  if (value.magnitude > largest_limit) return No_Limit;
  return value.magnitude * kibibyte + Heap_Reserve;
}

} // namespace errors
